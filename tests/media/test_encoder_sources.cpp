// Whatever the source, each encoder gets what it takes; and the output hook draws into the output.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Fixtures.h"
#include "support_encoder.h"

using enctest::EncoderRun;
using fixtures::Probe;

namespace {

// Runs real encodes and then inspects the files they wrote. Convert queues a single task, runs the
// encoder to its end and requires that the task finished without error; the tests then probe the
// output for format, size, length or pixel colours. The source and output options are the only
// things that vary, and each test writes into its own temporary directory. The hook test drives an
// EncoderRun itself, because it must set a callback before the run and follow two tasks at once.
void Convert(const std::string& input, const media::TOutputOptions& oo) {
  EncoderRun r;
  ASSERT_EQ(r.Add(input, oo), 0);
  ASSERT_TRUE(r.RunAll());
  ASSERT_FALSE(r.EndOf(0)->error) << r.EndOf(0)->message;
  ASSERT_TRUE(r.EndOf(0)->finished);
}

struct Rgb {
  int r, g, b;
};

// Expects packed rows of 3 bytes per pixel with no padding: at width 320, pixel (30, 30) starts at
// byte (30 * 320 + 30) * 3 = 28890. Nothing is bounds-checked, so callers first make sure that the
// buffer is not empty.
Rgb PixelAt(const std::vector<uint8_t>& px, int w, int x, int y) {
  size_t i = (static_cast<size_t>(y) * w + x) * 3;
  return {px[i], px[i + 1], px[i + 2]};
}

}  // namespace

TEST(EncoderSources, TenBit422BecomesEightBit420ForTheIpad) {
  std::string dir = fixtures::TempDir("enc_10b_");
  auto oo = enctest::IpadH264(dir + "/o.mp4");
  Convert(enctest::TenBit422(), oo);
  EXPECT_EQ(Probe(oo.FileName, "v:0", "pix_fmt"), "yuv420p");
  EXPECT_EQ(Probe(oo.FileName, "v:0", "profile"), "High");
}

TEST(EncoderSources, Surround96kBecomesStereoAac) {
  std::string dir = fixtures::TempDir("enc_51_");
  // The rate is part of the file name, so the second pass cannot be judged by the first pass's
  // output.
  for (int rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    auto oo = enctest::IpadH264(dir + "/o" + std::to_string(rate) + ".mp4");
    oo.AudioSampleRate = rate;
    Convert(enctest::Surround96k(), oo);
    EXPECT_EQ(Probe(oo.FileName, "a:0", "codec_name"), "aac");
    EXPECT_EQ(Probe(oo.FileName, "a:0", "channels"), "2");
    EXPECT_EQ(Probe(oo.FileName, "a:0", "sample_rate"), std::to_string(rate));
  }
}

TEST(EncoderSources, EncoderRateLimitsAreRespected) {
  // mp3 cannot take 96 kHz or six channels: the nearest it takes is used.
  std::string dir = fixtures::TempDir("enc_mp3_");
  auto oo = enctest::Out(dir + "/o.mp3");
  oo.AudioCodec = "libmp3lame";
  oo.AudioSampleRate = 96000;
  oo.AudioChannels = 6;
  Convert(enctest::Surround96k(), oo);
  EXPECT_EQ(Probe(oo.FileName, "a:0", "sample_rate"), "48000");
  EXPECT_EQ(Probe(oo.FileName, "a:0", "channels"), "2");
  EXPECT_EQ(Probe(oo.FileName, "v:0", "codec_name"), "");  // a sound file gets no picture stream
}

TEST(EncoderSources, StillPictureBecomesAShortVideo) {
  std::string dir = fixtures::TempDir("enc_png_");
  auto oo = enctest::IpadH264(dir + "/p.mp4");
  Convert(fixtures::Picture(), oo);
  EXPECT_NEAR(enctest::DurationOf(oo.FileName), 5.0, 0.1);
  // 150 pictures over 5 s means the still is repeated at 30 per second; no Duration is set for
  // this task.
  EXPECT_EQ(enctest::CountFrames(oo.FileName), 150);

  auto shortOne = enctest::IpadH264(dir + "/q.mp4");
  // In microseconds: 2000000 is the 2.0 s checked below.
  shortOne.Duration = 2000000;
  Convert(fixtures::Picture(), shortOne);
  EXPECT_NEAR(enctest::DurationOf(shortOne.FileName), 2.0, 0.1);
}

TEST(EncoderSources, AnimatedGifKeepsItsLength) {
  std::string dir = fixtures::TempDir("enc_gif_");
  auto oo = enctest::IpadH264(dir + "/g.mp4", "160x120");
  Convert(enctest::AnimatedGif(), oo);
  EXPECT_EQ(Probe(oo.FileName, "v:0", "pix_fmt"), "yuv420p");
  EXPECT_NEAR(enctest::DurationOf(oo.FileName), 1.0, 0.15);
  EXPECT_NEAR(enctest::CountFrames(oo.FileName), 30, 3);
}

TEST(EncoderSources, RotatedSourceComesOutUpright) {
  std::string dir = fixtures::TempDir("enc_rot_");
  auto oo = enctest::IpadH264(dir + "/r.mp4", "");
  Convert(enctest::Rotated(), oo);
  EXPECT_EQ(Probe(oo.FileName, "v:0", "width"), "240");
  EXPECT_EQ(Probe(oo.FileName, "v:0", "height"), "320");
  // ffmpeg's own automatic rotation is the reference for which way is up.
  std::string ref = dir + "/ref.mp4";
  ASSERT_EQ(fixtures::Run("ffmpeg -nostdin -v error -y -i " + fixtures::Quote(enctest::Rotated()) +
                          " -c:v libx264 -crf 10 " + ref),
            0);
  int w, h, rw, rh;
  auto ours = enctest::FrameRgb(oo.FileName, 5, &w, &h);
  auto theirs = enctest::FrameRgb(ref, 5, &rw, &rh);
  ASSERT_FALSE(ours.empty());
  // Both sizes must agree before any pixel is compared, since PixelAt indexes the reference
  // picture with our width.
  ASSERT_EQ(w, rw);
  ASSERT_EQ(h, rh);
  // Samples the middle column, 40 rows from the top and 40 from the bottom of the 320 rows. The
  // tolerance of 40 absorbs the differences between two separate lossy encodes.
  for (int y : {40, 280}) {
    Rgb a = PixelAt(ours, w, 120, y), b = PixelAt(theirs, w, 120, y);
    EXPECT_NEAR(a.r, b.r, 40) << "y " << y;
    EXPECT_NEAR(a.b, b.b, 40) << "y " << y;
  }
  // And the picture is not the same colour top and bottom (it really is turned).
  EXPECT_GT(std::abs(PixelAt(ours, w, 120, 40).r - PixelAt(ours, w, 120, 280).r), 100);
}

TEST(EncoderSources, HookDrawsIntoTheOutput) {
  std::string dir = fixtures::TempDir("enc_hook_");
  EncoderRun r;
  std::vector<int64_t> frames;
  int sizeW = 0, sizeH = 0;
  // The lambda writes to locals by reference, so they have to outlive RunAll. An ASSERT in here
  // leaves only the lambda, not the test.
  r.encoder.OnVideoOutputHook = [&](int task, media::THookPicture& pic, int64_t frame) {
    EXPECT_EQ(task, 0);
    frames.push_back(frame);
    sizeW = pic.Width();
    sizeH = pic.Height();
    uint8_t* px = pic.Pixels();
    ASSERT_NE(px, nullptr);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // Rows are stepped by Stride, which may be larger than Width * 3. Pure green has the same
        // bytes in RGB and BGR order, so the check does not depend on the channel order.
        uint8_t* p = px + y * pic.Stride() + x * 3;
        p[0] = 0;
        p[1] = 255;
        p[2] = 0;
      }
  };
  auto oo = enctest::IpadH264(dir + "/h.mp4", "320x240");
  oo.VideoOutputHook = true;
  auto plain = enctest::IpadH264(dir + "/plain.mp4", "320x240");  // a task that asks for no hook
  ASSERT_EQ(r.Add(enctest::Clip2s(), oo), 0);
  // Add returns the task's index. If the hook ran for this task too, the task check inside it
  // would fail and the frame count would exceed 60.
  ASSERT_EQ(r.Add(enctest::Clip2s(), plain), 1);
  ASSERT_TRUE(r.RunAll());
  ASSERT_TRUE(r.EndOf(0)->finished) << r.EndOf(0)->message;
  ASSERT_TRUE(r.EndOf(1)->finished) << r.EndOf(1)->message;
  EXPECT_EQ(sizeW, 320);
  EXPECT_EQ(sizeH, 240);
  ASSERT_EQ(frames.size(), 60u);  // 2 s at 30 fps, counted from 1
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], static_cast<int64_t>(i + 1));

  int w, h;
  auto px = enctest::FrameRgb(oo.FileName, 20, &w, &h);
  ASSERT_FALSE(px.empty());
  // Pixel (30, 30) lies well inside the 64x64 square, away from edges that chroma subsampling and
  // compression blur. The thresholds leave room for lossy colour.
  Rgb in = PixelAt(px, w, 30, 30);
  EXPECT_GT(in.g, 200);
  EXPECT_LT(in.r, 60);
  EXPECT_LT(in.b, 60);
  auto plainPx = enctest::FrameRgb(plain.FileName, 20, &w, &h);
  ASSERT_FALSE(plainPx.empty());
  Rgb out = PixelAt(plainPx, w, 30, 30);
  EXPECT_FALSE(out.g > 200 && out.r < 60 && out.b < 60);
}

TEST(EncoderSources, OddSourceSizeKeptAsItIsBecomesEven) {
  std::string odd = fixtures::Make("odd_321x241.mkv",
                                   "-f lavfi -i testsrc=size=321x241:rate=25:duration=1 -c:v ffv1 -pix_fmt yuv444p");
  std::string dir = fixtures::TempDir("enc_odd_");
  auto oo = enctest::IpadH264(dir + "/o.mp4", "321x241");
  Convert(odd, oo);
  // 4:2:0 chroma covers 2x2 pixel blocks, so both sides are rounded down to even: 321 to 320 and
  // 241 to 240.
  EXPECT_EQ(Probe(oo.FileName, "v:0", "width") + "x" + Probe(oo.FileName, "v:0", "height"), "320x240");
}

TEST(EncoderSources, Mp3InAviWithItsCoarseClockConverts) {
  std::string dir = fixtures::TempDir("enc_avi_");
  auto oo = enctest::IpadH264(dir + "/o.mp4");
  Convert(fixtures::AviPal(), oo);
  EXPECT_EQ(Probe(oo.FileName, "a:0", "codec_name"), "aac");
  EXPECT_NEAR(std::atof(Probe(oo.FileName, "format", "duration").c_str()), 2.0, 0.2);
}
