// The item's output size estimate: its arithmetic, the streams it counts, and lengths far beyond any real file.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

#include "SizeEstimate.h"
#include "UnitTools.h"

using profiles::TMediaInfo;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

const char* const kVideoAndSound =
    "File Name: /media/in/clip.mp4\r\nFormat Name: mov,mp4,m4a,3gp,3g2,mj2\r\nDuration: 00:01:00.50\r\n"
    "Stream #0:0(und): Video: h264, yuv420p, 320x240 [SAR 1:1 DAR 4:3], 25 fps\r\n"
    "Stream #0:1(eng): Audio: aac (LC), 44100 Hz, stereo, fltp, 128 kb/s\r\n";
const char* const kSoundOnly =
    "File Name: /media/in/tone.mp3\r\nFormat Name: mp3\r\nMetadata: title: Video: not a stream\r\n"
    "Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\r\n";
const char* const kPictureOnly =
    "File Name: /media/in/clip.avi\r\nFormat Name: avi\r\nStream #0:0: Video: mpeg4, yuv420p, 320x240\r\n";

// A job as ApplyProfile leaves it for a profile with a video and an audio entry: 768K + 128K.
struct Job {
  profiles::TProfile profile;
  profiles::TVideoCodc ventry;
  profiles::TAudioCodc aentry;
  TMediaInfo job;
  Job() {
    profile.VCodecs.push_back(std::make_unique<profiles::TVideoCodc>());
    profile.ACodecs.push_back(std::make_unique<profiles::TAudioCodc>());
    ventry.Bitrate = "1000K";
    aentry.Bitrate = "96K";
    job.Profile = &profile;
    job.InfoText = kVideoAndSound;
    job.VBitrate = "768K";
    job.ABitrate = "128K";
    job.SourceDuration = 60500000;
  }
  void Trim(bool enabled, int64_t duration) {
    job.DurationEft = std::make_unique<profiles::TDurationEft>();
    job.DurationEft->Enabled = enabled;
    job.DurationEft->Duration = duration;
  }
};

struct EstimateCase {
  const char* name;
  std::function<void(Job&)> setup;
  int64_t bytes;
  const char* vbitrate;  // VBitrate after the estimate
};

void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

const EstimateCase kEstimates[] = {
    {"bitrates_60s", [](Job&) {}, (96 + 16) * 60 * 1024, "768K"},
    {"trim_30s", [](Job& j) { j.Trim(true, 30000000); }, (96 + 16) * 30 * 1024, "768K"},
    {"trim_not_applied", [](Job& j) { j.Trim(false, 30000000); }, 0, "768K"},
    {"no_duration", [](Job& j) { j.job.SourceDuration = -1; }, 0, "768K"},
    {"defaults_replaced", [](Job& j) { j.job.VBitrate = "default"; j.job.ABitrate = "default"; },
     (1000 / 8 + 96 / 8) * 60 * 1024, "1000K"},
    {"unreadable_rates_no_video_audio_192", [](Job& j) { j.job.VBitrate = "1500"; j.job.ABitrate = "x"; },
     (192 / 8) * 60 * 1024, "1500"},
    {"negative_rate_counts_nothing", [](Job& j) { j.job.VBitrate = "-768K"; }, 16 * 60 * 1024, "-768K"},
    // A sound-only profile picked after a video profile leaves the video settings in the job.
    {"sound_only_profile_after_a_video_one", [](Job& j) { j.profile.VCodecs.clear(); }, 16 * 60 * 1024, "768K"},
    {"video_only_profile", [](Job& j) { j.profile.ACodecs.clear(); }, 96 * 60 * 1024, "768K"},
    {"source_without_video", [](Job& j) { j.job.InfoText = kSoundOnly; }, 16 * 60 * 1024, "768K"},
    {"source_without_sound", [](Job& j) { j.job.InfoText = kPictureOnly; }, 96 * 60 * 1024, "768K"},
    {"not_probed_counts_both", [](Job& j) { j.job.InfoText.clear(); }, (96 + 16) * 60 * 1024, "768K"},
    // A damaged header's duration (about 9e18 µs) or trim: a huge size, and the largest one where the product
    // would pass 64 bits, never a wrapped negative one.
    {"declared_9e18_us", [](Job& j) { j.job.SourceDuration = 9000000000000000000LL; },
     (96 + 16) * 9000000000000LL * 1024, "768K"},
    {"declared_9e18_us_8000K", [](Job& j) { j.job.SourceDuration = 9000000000000000000LL; j.job.VBitrate = "8000K"; },
     kMax, "8000K"},
    {"longest_trim_8000K", [](Job& j) { j.Trim(true, kMax); j.job.VBitrate = "8000K"; }, kMax, "8000K"},
    {"largest_rates_longest_source",
     [](Job& j) { j.job.VBitrate = "2147483647K"; j.job.ABitrate = "2147483647K"; j.job.SourceDuration = kMax; },
     kMax, "2147483647K"},
    {"largest_rates_one_second",
     [](Job& j) { j.job.VBitrate = "2147483647K"; j.job.ABitrate = "2147483647K"; j.job.SourceDuration = 1000000; },
     (2147483647LL / 8) * 2 * 1024, "2147483647K"},
};

class SizeEstimateRules : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(SizeEstimateRules, Estimates) {
  Job j;
  GetParam().setup(j);
  const int64_t bytes = queue::EstimateOutputSize(j.job, &j.ventry, &j.aentry);
  EXPECT_EQ(bytes, GetParam().bytes);
  EXPECT_EQ(j.job.VBitrate, GetParam().vbitrate);
  // The label: empty only for less than a kilobyte.
  EXPECT_EQ(profiles::TPFTools::SizeToText(bytes).empty(), bytes < 1024) << bytes;
}

INSTANTIATE_TEST_SUITE_P(Table, SizeEstimateRules, ::testing::ValuesIn(kEstimates),
                         [](const ::testing::TestParamInfo<EstimateCase>& i) { return std::string(i.param.name); });

}  // namespace
