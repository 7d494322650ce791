// What a conversion keeps of the source besides one picture and one sound: the source's sample rate, depth and
// channels where the profile keeps them, chapters, cover art, every sound track, subtitles. Shipped profiles,
// fixtures made at test time, outputs checked with ffprobe.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ConvertRunner.h"
#include "Fixtures.h"
#include "UnitPfDataService.h"

namespace {

profiles::TPfDataService* Catalogue() {
  static std::unique_ptr<profiles::TPfDataService> svc = [] {
    auto s = std::make_unique<profiles::TPfDataService>();
    s->BaseDir = TEST_APP_DIR;
    try {
      s->LoadCatalogue("Profile/", "general.xml");
    } catch (const std::exception&) {
      s->General.reset();
    }
    return s;
  }();
  return svc->General ? svc.get() : nullptr;
}

profiles::TProfile* FindProfile(const std::string& name) {
  profiles::TPfDataService* svc = Catalogue();
  if (!svc) return nullptr;
  for (const auto& cat : svc->General->Categories)
    for (const auto& p : cat.second->Profiles)
      if (p->Name == name) return p.get();
  return nullptr;
}

// The job as the item has it after the probe and the profile, the entries' bitrates filled in.
bool MakeJob(const std::string& profile, const std::string& source, profiles::TMediaInfo& job) {
  profiles::TProfile* p = FindProfile(profile);
  if (!p) return false;
  if (!convert::ProbeInto(job, source)) return false;
  profiles::ApplyProfile(job, *p);
  if (job.VBitrate == "default" && job.VideoCodc) job.VBitrate = job.VideoCodc->Bitrate;
  if (job.ABitrate == "default" && job.AudioCodc) job.ABitrate = job.AudioCodc->Bitrate;
  return true;
}

std::string Out(const std::string& cmd) {
  std::string out;
  fixtures::Run(cmd, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string Streams(const std::string& file, const std::string& entries) {
  return Out("ffprobe -v error -show_entries " + entries + " -of compact=p=0:nk=1 " + fixtures::Quote(file));
}

// The decoded samples of the first sound track, as 32-bit integers.
std::string SamplesMd5(const std::string& file) {
  return Out("ffmpeg -nostdin -v error -i " + fixtures::Quote(file) + " -map 0:a:0 -c:a pcm_s32le -f md5 -");
}

// 1 s of 96 kHz 24-bit mono FLAC with a cover and a title.
std::string HiResFlac() {
  return fixtures::Make("hires96_cover.flac",
                        "-f lavfi -i sine=f=440:r=96000:d=1 -f lavfi -i color=red:s=64x64:d=1 -map 0:a -map 1:v "
                        "-c:a flac -sample_fmt s32 -bits_per_raw_sample 24 -c:v mjpeg -frames:v 1 "
                        "-disposition:v attached_pic -metadata title=Song");
}

struct LosslessCase {
  const char* profile;
  const char* codec;
  const char* sampleFmt;
};

void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.profile; }

class Lossless : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(Lossless, KeepsRateDepthAndChannelsBitForBit) {
  ASSERT_TRUE(Catalogue());
  const LosslessCase& c = GetParam();
  const std::string src = HiResFlac();
  profiles::TMediaInfo job;
  ASSERT_TRUE(MakeJob(c.profile, src, job));
  EXPECT_EQ(job.SampleRate, "原始");
  EXPECT_EQ(job.Channels, "ignore_me");
  const std::string dir = fixtures::TempDir("lossless");
  convert::Result r = convert::Run(job, dir);
  ASSERT_TRUE(r.finished) << r.createError << r.message;
  EXPECT_EQ(Streams(r.output, "stream=codec_name,sample_rate,channels,sample_fmt,bits_per_raw_sample -select_streams a"),
            std::string(c.codec) + "|" + c.sampleFmt + "|96000|1|24");
  EXPECT_EQ(SamplesMd5(r.output), SamplesMd5(src));
}

INSTANTIATE_TEST_SUITE_P(Profiles, Lossless,
                         ::testing::Values(LosslessCase{"ALAC", "alac", "s32p"}, LosslessCase{"FLAC", "flac", "s32"},
                                           LosslessCase{"WAV", "pcm_s24le", "s32"}),
                         [](const auto& info) { return std::string(info.param.profile); });

// A lossy entry keeps 44.1 or 48 kHz where it offers it, and takes the nearest it offers otherwise.
TEST(SampleRate, KeptWhereTheEntryOffersIt) {
  ASSERT_TRUE(Catalogue());
  const std::string dir = fixtures::TempDir("rates");
  const struct {
    int in, out;
  } cases[] = {{48000, 48000}, {44100, 44100}, {22050, 44100}, {96000, 48000}};
  for (const auto& c : cases) {
    const std::string rate = std::to_string(c.in);
    const std::string src = fixtures::Make("tone_" + rate + ".m4a", "-f lavfi -i sine=f=440:r=" + rate +
                                                                    ":d=1 -ac 2 -c:a aac");
    profiles::TMediaInfo job;
    ASSERT_TRUE(MakeJob("M4A", src, job));
    convert::Result r = convert::Run(job, dir);
    ASSERT_TRUE(r.finished) << rate << " " << r.createError << r.message;
    EXPECT_EQ(fixtures::Probe(r.output, "a:0", "sample_rate"), std::to_string(c.out)) << rate;
  }
}

}  // namespace
