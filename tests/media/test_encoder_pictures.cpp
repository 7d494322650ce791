// Outputs that look right: source rates kept under the ceiling, upright undistorted portrait clips, bars only where
// the format needs the exact frame, an H.264 level's profile and box, and a crop taken from the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Fixtures.h"
#include "support_encoder.h"

using enctest::EncoderRun;

namespace {

std::string Source(const std::string& name, const std::string& args) { return fixtures::Make(name, args); }

// One clip to convert with the values ffprobe must report for the result. The text fields are
// tested by their first character, so "" skips a check while a null pointer would crash.
struct Case {
  const char* name;
  std::string input;
  media::TOutputOptions oo;
  int width, height;
  const char* rate;     // r_frame_rate
  const char* dar;      // display_aspect_ratio, "" for any
  const char* profile;  // H.264 profile, "" for any
  int level;            // 0 for any
};

// Starts from the iPad H.264 options and empties the fixed rate, so that the source's own rate
// counts up to the ceiling of 30: 25 stays 25, while 50 has to come down.
media::TOutputOptions Keep(const std::string& file, const std::string& size) {
  media::TOutputOptions oo = enctest::IpadH264(file, size);
  oo.FrameRate.clear();
  oo.MaxFrameRate = "30";
  oo.Zoom = "keep";
  oo.H264Level = "3.1";
  return oo;
}

// Reads one byte of packed RGB, three bytes to a pixel and rows without padding; c is 0 for red, 1
// for green, 2 for blue. Nothing checks the bounds, so callers keep x and y inside the frame. The
// int result lets sums of channels pass 255.
int Channel(const std::vector<uint8_t>& rgb, int w, int x, int y, int c) { return rgb[(y * w + x) * 3 + c]; }

}  // namespace

TEST(EncoderPictures, RatesSizesAndLevelsAsAnIpadPlaysThem) {
  const std::string dir = fixtures::TempDir("enc_pic_");
  const std::string p25 = Source("pic_25p.mp4", "-f lavfi -i testsrc2=size=640x360:rate=25:d=1 -c:v libx264 -preset ultrafast");
  const std::string p50 = Source("pic_50p.mp4", "-f lavfi -i testsrc2=size=640x360:rate=50:d=1 -c:v libx264 -preset ultrafast");
  const std::string big = Source("pic_1440p.mp4", "-f lavfi -i testsrc2=size=2560x1440:rate=30:d=1 -c:v libx264 -preset ultrafast");
  media::TOutputOptions dvd = enctest::Out(dir + "/disc.mpg");
  dvd.VideoCodec = "mpeg2video";
  dvd.FrameSize = "720x576";
  dvd.FrameAspectRatio = "4:3";
  dvd.Zoom = "keep";
  // Asks for exactly 720x576, which is why this case gets bars while the portrait clip, without
  // the flag, gets a smaller frame.
  dvd.FixedFrameSize = true;
  dvd.FileFormat = "vob";
  // The sizes follow from the shape of the picture: the 3:4 portrait clip in a box 576 high is 576
  // * 3 / 4 = 432 wide, and 2560x1440 is halved both ways to 1280x720.
  const Case cases[] = {
      {"25p keeps 25", p25, Keep(dir + "/p25.mp4", "1024x576"), 1024, 576, "25/1", "16:9", "Main", 31},
      {"50p is halved", p50, Keep(dir + "/p50.mp4", "1024x576"), 1024, 576, "25/1", "16:9", "Main", 31},
      {"portrait stands upright, no bars", enctest::Rotated(), Keep(dir + "/rot.mp4", "1024x576"), 432, 576, "25/1",
       "3:4", "Main", 31},
      {"2560x1440 at its own size fits level 3.1", big, Keep(dir + "/big.mp4", "2560x1440"), 1280, 720, "30/1",
       "16:9", "Main", 31},
      {"16:9 into a 4:3 disc frame", p25, dvd, 720, 576, "25/1", "4:3", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderRun r;
    const std::string out = c.oo.FileName;
    // Each case has its own run, so its only job has index 0, the one EndOf(0) asks for below.
    ASSERT_EQ(r.Add(c.input, c.oo), 0);
    ASSERT_TRUE(r.RunAll());
    ASSERT_FALSE(r.EndOf(0)->error) << r.EndOf(0)->message;
    EXPECT_EQ(fixtures::Probe(out, "v:0", "width"), std::to_string(c.width));
    EXPECT_EQ(fixtures::Probe(out, "v:0", "height"), std::to_string(c.height));
    EXPECT_EQ(fixtures::Probe(out, "v:0", "r_frame_rate"), c.rate);
    EXPECT_EQ(fixtures::Probe(out, "v:0", "pix_fmt"), "yuv420p");
    if (*c.dar) {
      EXPECT_EQ(fixtures::Probe(out, "v:0", "display_aspect_ratio"), c.dar);
    }
    if (*c.profile) {
      EXPECT_EQ(fixtures::Probe(out, "v:0", "profile"), c.profile);
    }
    // ffprobe gives an H.264 level as ten times its number, so 3.1 reads as 31.
    if (c.level) {
      EXPECT_EQ(fixtures::Probe(out, "v:0", "level"), std::to_string(c.level));
    }
  }
  // The disc frame holds the 16:9 picture between black bars: 4:3 of 576 rows leave 72 above and below.
  int w = 0, h = 0;
  // Needs the file that the last case of the loop wrote. A 16:9 picture takes three quarters of a
  // 4:3 frame's height, 432 of 576 rows, so it covers rows 72 to 503.
  std::vector<uint8_t> rgb = enctest::FrameRgb(dir + "/disc.mpg", 0, &w, &h);
  ASSERT_EQ(w, 720);
  for (int y : {10, 60, 520, 570}) EXPECT_LT(Channel(rgb, w, 360, y, 0) + Channel(rgb, w, 360, y, 1), 40) << y;
  // The whole middle row is searched because a single pixel of the test pattern may be dark by
  // chance.
  int brightest = 0;
  for (int x = 0; x < w; ++x)
    brightest = std::max(brightest, Channel(rgb, w, x, 288, 0) + Channel(rgb, w, x, 288, 1) + Channel(rgb, w, x, 288, 2));
  EXPECT_GT(brightest, 300) << "no picture between the bars";
}

TEST(EncoderPictures, ACropInPercentCutsThatShareOfTheSource) {
  const std::string dir = fixtures::TempDir("enc_crop_");
  // Top quarter white, the rest black: a 25 % top crop leaves only black.
  const std::string src = Source("pic_white_top.mp4",
                                 "-f lavfi -i color=c=black:s=320x240:d=1:r=25 -vf "
                                 "\"drawbox=x=0:y=0:w=320:h=60:color=white:t=fill\" -c:v libx264 -preset ultrafast");
  media::TOutputOptions oo = Keep(dir + "/crop.mp4", "1024x576");
  // A quarter of 240 rows is 60, exactly the height of the white box.
  oo.CropTopPct = 25;
  EncoderRun r;
  ASSERT_EQ(r.Add(src, oo), 0);
  ASSERT_TRUE(r.RunAll());
  // 320x180 fits 1024x576 exactly.
  EXPECT_EQ(fixtures::Probe(oo.FileName, "v:0", "width"), "1024");
  EXPECT_EQ(fixtures::Probe(oo.FileName, "v:0", "height"), "576");
  int w = 0, h = 0;
  std::vector<uint8_t> rgb = enctest::FrameRgb(oo.FileName, 0, &w, &h);
  // Checked before pixels are read, since row 300 must exist.
  ASSERT_EQ(h, 576);
  // The picture is enlarged 576 / 180 = 3.2 times, so row 4 shows source row 61, just below the
  // white box.
  EXPECT_LT(Channel(rgb, w, 512, 4, 0), 60) << "white rows of the source survived the crop";
  EXPECT_LT(Channel(rgb, w, 512, 300, 0), 60);
}
