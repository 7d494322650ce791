// Frames and rates as the target takes them, through the shipped profiles: disc frames with their 4:3 or 16:9
// flag whatever the source's pixels, sizes on the codec's grid, rate ceilings from the entry or the H.264 level at
// the output size, the frame size as a ceiling, and the frame turned for a portrait clip on an iPad.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ConvertRunner.h"
#include "Fixtures.h"
#include "ShippedCatalogue.h"
#include "UnitPfDataService.h"

namespace {

using shipped::Catalogue;

using shipped::ProfileById;

// As the parameter panel takes another video entry of the profile.
void UseVideoEntry(profiles::TMediaInfo& job, const std::string& name) {
  for (auto& v : job.Profile->VCodecs) {
    if (v->Name == name) profiles::TakeVideoEntry(job, *v);
  }
}

struct Case {
  const char* name;
  const char* source;   // fixture file name
  const char* args;     // ffmpeg arguments that make it (1 s)
  const char* profile;  // unique id in the catalogue
  const char* entry;    // video entry, "" for the profile's default
  int grid;             // the size must be a multiple of this (0: exactly width x height)
  int width, height;
  const char* dar;      // display_aspect_ratio; "~16:9" within 3 %
  double fps;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

#define SRC(size, rate, extra)                                                                  \
  "-f lavfi -i testsrc2=size=" size ":rate=" rate ":duration=1 -f lavfi -i sine=frequency=440:" \
  "duration=1:sample_rate=48000 -ac 2 " extra " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest"

const Case kCases[] = {
    {"anamorphic_pal_into_dvd", "geo_pal_16x9.mp4", SRC("720x576", "25", "-vf setsar=64/45"), "dvd", "", 0, 720, 576,
     "16:9", 25},
    {"anamorphic_ntsc_into_dvd", "geo_ntsc_16x9.mp4", SRC("720x480", "30000/1001", "-vf setsar=32/27"), "dvd",
     "NTSC", 0, 720, 480, "16:9", 30000.0 / 1001},
    {"pal_4x3_into_mpeg2_is_not_5x4", "geo_pal_4x3.mp4", SRC("720x576", "25", "-vf setsar=16/15"), "mpg-mpeg2", "",
     0, 720, 576, "4:3", 25},
    {"wide_into_svcd", "geo_wide.mp4", SRC("640x360", "25", ""), "svcd", "", 0, 480, 576, "16:9", 25},
    {"wide_into_rm", "geo_wide.mp4", SRC("640x360", "25", ""), "rm-rv10", "", 16, 320, 176, "~16:9", 0},
    {"wide_into_rm_rv20", "geo_wide.mp4", SRC("640x360", "25", ""), "rm-rv20", "", 4, 348, 196, "~16:9", 0},
    {"50p_into_ipod_mpeg4", "geo_50p.mp4", SRC("640x360", "50", ""), "ipod-mpeg4-mp4", "", 0, 320, 180, "16:9",
     25},
    {"5994_into_ipod_mpeg4", "geo_5994.mp4", SRC("640x360", "60000/1001", ""), "ipod-mpeg4-mp4", "", 0, 320, 180,
     "16:9", 30000.0 / 1001},
    {"720p60_kept_at_level_4_1", "geo_720p60.mp4", SRC("1280x720", "60", ""), "ipad-h264-1080p", "", 0, 1280, 720,
     "16:9", 60},
    {"720p60_halved_at_level_3_1", "geo_720p60.mp4", SRC("1280x720", "60", ""), "ipad-h264-mp4", "", 0, 1024, 576,
     "16:9", 30},
    {"portrait_turns_the_ipad_frame", "geo_portrait.mp4", SRC("720x1280", "30", ""), "ipad-h264-mp4", "", 0, 576,
     1024, "9:16", 30},
};

class FrameGeometry : public ::testing::TestWithParam<Case> {};

TEST_P(FrameGeometry, OutputFrameAndRate) {
  const Case& c = GetParam();
  profiles::TProfile* profile = ProfileById(c.profile);
  ASSERT_NE(profile, nullptr) << c.profile;
  const std::string source = fixtures::Make(c.source, c.args);
  profiles::TMediaInfo job;
  ASSERT_TRUE(convert::ProbeInto(job, source));
  profiles::ApplyProfile(job, *profile);
  if (*c.entry) UseVideoEntry(job, c.entry);
  const std::string dir = fixtures::TempDir("geo_");
  convert::Result r = convert::Run(job, dir);
  ASSERT_EQ(r.created, queue::TCreateTaskResult::Created) << r.createError;
  ASSERT_TRUE(r.finished) << r.message;

  const int w = std::atoi(fixtures::Probe(r.output, "v:0", "width").c_str());
  const int h = std::atoi(fixtures::Probe(r.output, "v:0", "height").c_str());
  if (c.grid) {
    EXPECT_EQ(w % c.grid, 0) << w;
    EXPECT_EQ(h % c.grid, 0) << h;
  }
  EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h), std::to_string(c.width) + "x" + std::to_string(c.height));
  const std::string dar = fixtures::Probe(r.output, "v:0", "display_aspect_ratio");
  if (c.dar[0] == '~') {
    std::string sar = fixtures::Probe(r.output, "v:0", "sample_aspect_ratio");
    const size_t colon = sar.find(':');
    if (colon != std::string::npos) sar[colon] = '/';
    const double pixel = convert::Ratio(sar) > 0 ? convert::Ratio(sar) : 1.0;
    EXPECT_NEAR(w * pixel / h, 16.0 / 9, 16.0 / 9 * 0.03) << w << "x" << h << " sar " << sar;
  } else {
    EXPECT_EQ(dar, c.dar);
  }
  if (c.fps > 0) {
    EXPECT_NEAR(convert::Ratio(fixtures::Probe(r.output, "v:0", "avg_frame_rate")), c.fps, 0.01);
  }
  EXPECT_NEAR(std::atof(fixtures::Probe(r.output, "format", "duration").c_str()), 1.0, 0.35);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Shipped, FrameGeometry, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The anamorphic PAL picture fills the 16:9 DVD frame: no bars at the top, bottom or sides.
TEST(FrameGeometryPixels, AnamorphicDvdFrameHasNoBars) {
  profiles::TProfile* profile = ProfileById("dvd");
  ASSERT_NE(profile, nullptr);
  const std::string source = fixtures::Make("geo_pal_16x9_white.mp4",
                                            "-f lavfi -i color=c=white:size=720x576:rate=25:duration=1 "
                                            "-vf setsar=64/45 -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  profiles::TMediaInfo job;
  ASSERT_TRUE(convert::ProbeInto(job, source));
  profiles::ApplyProfile(job, *profile);
  const std::string dir = fixtures::TempDir("geo_px_");
  convert::Result r = convert::Run(job, dir);
  ASSERT_TRUE(r.finished) << r.createError << r.message;
  std::string gray;
  ASSERT_EQ(fixtures::Run("ffmpeg -v error -i " + fixtures::Quote(r.output) +
                              " -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null",
                          &gray),
            0);
  ASSERT_EQ(gray.size(), 720u * 576u);
  for (int y : {2, 288, 573})
    for (int x : {2, 360, 717})
      EXPECT_GT(static_cast<unsigned char>(gray[y * 720 + x]), 200) << x << "," << y;
  std::filesystem::remove_all(dir);
}

}  // namespace
