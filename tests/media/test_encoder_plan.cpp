// The plan of an output is what the conversion then writes: one path decides both.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Fixtures.h"
#include "encoder/OutputPlan.h"
#include "support_encoder.h"

using enctest::EncoderRun;
using fixtures::Probe;

namespace {

// One set of options and the plan it must lead to. The lambdas in the table capture nothing, which
// lets them convert to the plain function pointer.
struct PlanCase {
  const char* name;
  const char* ext;
  void (*set)(media::TOutputOptions&);
  const char* frame;    // WxH
  const char* picture;  // WxH+X+Y inside the frame
  const char* sar;
  const char* rate;
  const char* vcodec;   // as ffprobe names it
};

// All cases convert the same 4:3 clip. At 720 rows it is 960 wide, which leaves (1280 - 960) / 2 =
// 160 columns of black on each side in the first case.
const PlanCase kPlanCases[] = {
    // iPad H.264 within level 3.1's box, the picture kept undistorted inside black bars.
    {"ipad_keep", "mp4",
     [](media::TOutputOptions& oo) {
       oo.H264Level = "3.1";
       oo.Zoom = "keep";
       oo.FixedFrameSize = true;
       oo.FrameSize = "1280x720";
       oo.MaxFrameRate = "30";
       oo.FrameRate = "";
     },
     "1280x720", "960x720+160+0", "1:1", "25/1", "h264"},
    // MPEG-4 in AVI with a display aspect and a crop: the pixels take the aspect, timestamps pass through.
    {"avi_aspect_crop", "avi",
     [](media::TOutputOptions& oo) {
       oo.VideoCodec = "mpeg4";
       oo.VideoPreset = "";
       oo.FrameRate = "";
       oo.FrameSize = "352x288";
       // The pixel shape is the display aspect divided by the frame's own shape: 16/9 * 288/352 =
       // 16/11. In the same way the 4:3 DVD frame below has 4/3 * 576/720 = 16/15.
       oo.FrameAspectRatio = "16:9";
       oo.CropTop = oo.CropBottom = 24;
       oo.AudioCodec = "mp2";
       oo.AudioSampleRate = 22050;
       oo.AudioChannels = 1;
     },
     "352x288", "352x288+0+0", "16:11", "25/1", "mpeg4"},
    // The DVD target chooses muxer, codecs, size, rate and audio; the 4:3 picture fills the PAL frame.
    {"dvd_target", "dvd",
     [](media::TOutputOptions& oo) {
       oo.Target = 3;
       oo.NormType = 1;
       // The empty strings and the -1 values below wipe the iPad settings the options started
       // with, so that they can't override the target's.
       oo.VideoCodec = oo.VideoPreset = oo.FrameRate = oo.FrameSize = oo.AudioCodec = "";
       oo.AudioSampleRate = oo.AudioChannels = oo.AudioBitrate = oo.VideoBitrate = -1;
     },
     "720x576", "720x576+0+0", "16:15", "25/1", "mpeg2video"},
};

TEST(EncoderPlan, ConversionWritesWhatThePlanSays) {
  media::enc::SourceInfo src;
  std::string error;
  ASSERT_TRUE(media::enc::DescribeSourceFile(enctest::Clip2s(), &src, &error)) << error;
  const std::string dir = fixtures::TempDir("enc_plan_");
  for (const PlanCase& c : kPlanCases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir + "/" + c.name + "." + c.ext;
    media::TOutputOptions oo = enctest::IpadH264(file);
    // Must come after the iPad defaults, which it changes, and before both the plan and the
    // conversion, which have to see the same options.
    c.set(oo);
    media::enc::OutputPlan plan;
    ASSERT_TRUE(media::enc::PlanOutput(src, file, oo, &plan, &error)) << error;
    ASSERT_TRUE(plan.hasVideo && plan.hasAudio);
    EncoderRun r;
    ASSERT_GE(r.Add(enctest::Clip2s(), oo), 0);
    ASSERT_TRUE(r.RunAll());
    ASSERT_TRUE(r.EndOf(0) && r.EndOf(0)->finished);

    const media::enc::VideoPlan& v = plan.video;
    // The plan is held against the table's literals here and the file against the plan further
    // down. Comparing only plan and file would let a mistake common to both pass.
    EXPECT_EQ(std::to_string(v.width) + "x" + std::to_string(v.height), c.frame);
    EXPECT_EQ(std::to_string(v.picW) + "x" + std::to_string(v.picH) + "+" + std::to_string(v.picX) + "+" +
                  std::to_string(v.picY),
              c.picture);
    EXPECT_EQ(Probe(file, "v:0", "codec_name"), c.vcodec);
    EXPECT_EQ(std::to_string(v.sarNum) + ":" + std::to_string(v.sarDen), c.sar);
    EXPECT_EQ(std::to_string(v.rateNum) + "/" + std::to_string(v.rateDen), c.rate);
    EXPECT_EQ(Probe(file, "v:0", "width"), std::to_string(v.width));
    EXPECT_EQ(Probe(file, "v:0", "height"), std::to_string(v.height));
    EXPECT_EQ(Probe(file, "v:0", "pix_fmt"), v.pixFmt);
    EXPECT_EQ(Probe(file, "v:0", "sample_aspect_ratio"), std::to_string(v.sarNum) + ":" + std::to_string(v.sarDen));
    EXPECT_EQ(Probe(file, "v:0", "r_frame_rate"), std::to_string(v.rateNum) + "/" + std::to_string(v.rateDen));
    // The table has no sound values, so sound is checked only for agreement between plan and file.
    EXPECT_EQ(Probe(file, "a:0", "sample_rate"), std::to_string(plan.audio.sampleRate));
    EXPECT_EQ(Probe(file, "a:0", "channels"), std::to_string(plan.audio.channels));
    const std::string text = media::enc::DescribeOutput(plan);
    // The line break at the end makes the whole chain match, not just the beginning of a longer
    // one.
    EXPECT_NE(text.find("video.chain " + v.chain + "\n"), std::string::npos);
    std::remove(file.c_str());
  }
  // A failed ASSERT leaves the test before this point, so the directory and that case's output
  // then stay on disk.
  std::filesystem::remove_all(dir);
}

}  // namespace
