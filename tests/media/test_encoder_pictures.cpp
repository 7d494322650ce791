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

media::TOutputOptions Keep(const std::string& file, const std::string& size) {
  media::TOutputOptions oo = enctest::IpadH264(file, size);
  oo.FrameRate.clear();
  oo.MaxFrameRate = "30";
  oo.Zoom = "keep";
  oo.H264Level = "3.1";
  return oo;
}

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
  dvd.FixedFrameSize = true;
  dvd.FileFormat = "vob";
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
    if (c.level) {
      EXPECT_EQ(fixtures::Probe(out, "v:0", "level"), std::to_string(c.level));
    }
  }
  // The disc frame holds the 16:9 picture between black bars: 4:3 of 576 rows leave 72 above and below.
  int w = 0, h = 0;
  std::vector<uint8_t> rgb = enctest::FrameRgb(dir + "/disc.mpg", 0, &w, &h);
  ASSERT_EQ(w, 720);
  for (int y : {10, 60, 520, 570}) EXPECT_LT(Channel(rgb, w, 360, y, 0) + Channel(rgb, w, 360, y, 1), 40) << y;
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
  oo.CropTopPct = 25;
  EncoderRun r;
  ASSERT_EQ(r.Add(src, oo), 0);
  ASSERT_TRUE(r.RunAll());
  // 320x180 fits 1024x576 exactly.
  EXPECT_EQ(fixtures::Probe(oo.FileName, "v:0", "width"), "1024");
  EXPECT_EQ(fixtures::Probe(oo.FileName, "v:0", "height"), "576");
  int w = 0, h = 0;
  std::vector<uint8_t> rgb = enctest::FrameRgb(oo.FileName, 0, &w, &h);
  ASSERT_EQ(h, 576);
  EXPECT_LT(Channel(rgb, w, 512, 4, 0), 60) << "white rows of the source survived the crop";
  EXPECT_LT(Channel(rgb, w, 512, 300, 0), 60);
}

namespace {

// Where the one light column stands in each picture of the file, in the order it shows them.
std::vector<int> LineColumns(const std::string& file, int w, int h) {
  std::string raw;
  fixtures::Run("ffmpeg -nostdin -v error -i " + fixtures::Quote(file) +
                    " -fps_mode passthrough -f rawvideo -pix_fmt gray -",
                &raw);
  std::vector<int> columns;
  const size_t size = static_cast<size_t>(w) * h;
  for (size_t at = 0; at + size <= raw.size(); at += size) {
    const unsigned char* row = reinterpret_cast<const unsigned char*>(raw.data()) + at + size_t(h / 2) * w;
    columns.push_back(static_cast<int>(std::max_element(row, row + w) - row));
  }
  return columns;
}

}  // namespace

// Halving a rate keeps every second picture, whichever of them the source's coding lets the decoder leave out.
TEST(EncoderPictures, HalvingTheRateKeepsEverySecondPictureOfAnyCoding) {
  const std::string dir = fixtures::TempDir("enc_half_");
  // Picture n has a light column at x = 3n.
  const std::string moving = "-f lavfi -i color=c=black:s=320x240:r=50:d=2 "
                             "-vf \"geq=lum='if(between(X,3*N,3*N+1),235,40)':cb=128:cr=128\" "
                             "-c:v libx264 -preset veryfast -b_strategy 0 -sc_threshold 0 ";
  const std::string pyramid = Source("half_pyramid.mp4", moving + "-bf 3 -x264-params b-pyramid=normal");
  struct Coding {
    const char* name;
    std::string file;
    int64_t durationUs;
    size_t pictures;
  } codings[] = {
      {"B-frames in a pyramid", pyramid, 0, 50},
      {"B-frames none refers to", Source("half_flat.mp4", moving + "-bf 2 -x264-params b-pyramid=none"), 0, 50},
      // Cut after the picture at 1.46 s: the one at 1.48 s, for which it would be dropped, never comes.
      {"cut short between two pictures", pyramid, 1470000, 37},
  };
  for (const Coding& c : codings) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(LineColumns(c.file, 320, 240).size(), 100u);
    media::TOutputOptions oo = Keep(dir + "/" + std::to_string(&c - codings) + ".mp4", "320x240");
    if (c.durationUs > 0) oo.Duration = c.durationUs;
    EncoderRun r;
    ASSERT_EQ(r.Add(c.file, oo), 0);
    ASSERT_TRUE(r.RunAll());
    ASSERT_FALSE(r.EndOf(0)->error) << r.EndOf(0)->message;
    EXPECT_EQ(fixtures::Probe(oo.FileName, "v:0", "r_frame_rate"), "25/1");
    const std::vector<int> columns = LineColumns(oo.FileName, 320, 240);
    ASSERT_EQ(columns.size(), c.pictures);
    for (size_t k = 0; k < columns.size(); ++k)
      EXPECT_NEAR(columns[k], 6 * static_cast<int>(k), 1) << "picture " << k;
  }
}
