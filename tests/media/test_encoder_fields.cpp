// Interlaced sources: pictures made of two fields become whole pictures for progressive targets, and keep their
// fields where the format is interlaced itself and nothing changes their lines or times.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Fixtures.h"
#include "support_encoder.h"

using enctest::EncoderRun;
using fixtures::Probe;

namespace {

// Moving pictures woven from the fields of a 50 fps source: 25 pictures a second, the given field first.
std::string Interlaced(const std::string& name, const char* size, bool topFirst, const char* codecArgs) {
  std::ostringstream a;
  a << "-f lavfi -i \"testsrc2=s=" << size << ":r=50:d=1,tinterlace="
    << (topFirst ? "interleave_top,fieldorder=tff" : "interleave_bottom,fieldorder=bff") << "\" " << codecArgs;
  return fixtures::Make(name, a.str());
}

struct Idet {
  int tff = 0, bff = 0, progressive = 0;
};

// ffmpeg's interlace detection over every picture of the file (multi-frame counts).
Idet Detect(const std::string& file) {
  std::string out;
  fixtures::Run("ffmpeg -nostdin -hide_banner -i " + fixtures::Quote(file) + " -map 0:v:0 -vf idet -f null - 2>&1",
                &out);
  Idet d;
  const size_t at = out.find("Multi frame detection:");
  if (at != std::string::npos)
    std::sscanf(out.c_str() + at, "Multi frame detection: TFF: %d BFF: %d Progressive: %d", &d.tff, &d.bff,
                &d.progressive);
  return d;
}

int InterlacedFrames(const std::string& file) {
  std::string out;
  fixtures::Run("ffprobe -v error -select_streams v:0 -show_entries frame=interlaced_frame -of csv=p=0 " +
                    fixtures::Quote(file),
                &out);
  int n = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) n += std::atoi(line.c_str()) == 1;
  return n;
}

}  // namespace

TEST(EncoderFields, InterlacedSourcesBecomeWholePicturesForProgressiveTargets) {
  const std::string dir = fixtures::TempDir("enc_fields_");
  struct Case {
    const char* name;
    std::string input;
    const char* size;
  };
  const Case cases[] = {
      {"1080i50 H.264, top field first",
       Interlaced("fl_1080i_tff.mp4", "1920x1080", true,
                  "-c:v libx264 -preset ultrafast -flags +ildct+ilme -field_order tt -pix_fmt yuv420p"),
       "1920x1080"},
      {"576i H.264 in Matroska, bottom field first",
       Interlaced("fl_576i_bff.mkv", "720x576", false,
                  "-c:v libx264 -preset ultrafast -flags +ildct+ilme -x264opts bff=1 -field_order bb -pix_fmt yuv420p"),
       "720x576"},
      // The stream does not say; each picture's flags do.
      {"576i MPEG-4 in AVI, order only in the pictures",
       Interlaced("fl_576i_mpeg4.avi", "720x576", true, "-c:v mpeg4 -q:v 2 -flags +ildct+ilme -top 1"), "720x576"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Idet source = Detect(c.input);
    ASSERT_GE(source.tff + source.bff, 20) << "the fixture is not combed";
    const std::string output = dir + "/out.mp4";
    std::filesystem::remove(output);
    media::TOutputOptions oo = enctest::IpadH264(output, c.size);
    oo.FrameRate.clear();
    oo.MaxFrameRate = "30";
    oo.H264Level = "4.1";
    EncoderRun r;
    ASSERT_EQ(r.Add(c.input, oo), 0);
    ASSERT_TRUE(r.RunAll());
    ASSERT_TRUE(r.EndOf(0)->finished) << r.EndOf(0)->message;
    EXPECT_EQ(Probe(output, "v:0", "width") + "x" + Probe(output, "v:0", "height"), c.size);
    EXPECT_EQ(Probe(output, "v:0", "r_frame_rate"), "25/1");
    EXPECT_EQ(enctest::CountFrames(output), 25);  // one picture for each picture, not one per field
    const Idet out = Detect(output);
    EXPECT_GE(out.progressive, 22);
    EXPECT_LE(out.tff + out.bff, 2);
  }
}

TEST(EncoderFields, DiscFormatAtTheSourcesSizeAndRateKeepsTheFields) {
  const std::string dir = fixtures::TempDir("enc_fields_dvd_");
  // A PAL picture, top field first, into the DVD frame of the same size.
  const std::string input =
      Interlaced("fl_576i_dvd.mpg", "720x576", true, "-c:v mpeg2video -b:v 8M -flags +ildct+ilme -top 1");
  const std::string output = dir + "/out.vob";
  media::TOutputOptions oo = enctest::Out(output);
  oo.Target = 3;
  oo.NormType = 1;
  oo.FixedFrameSize = true;
  EncoderRun r;
  ASSERT_EQ(r.Add(input, oo), 0);
  ASSERT_TRUE(r.RunAll());
  ASSERT_TRUE(r.EndOf(0)->finished) << r.EndOf(0)->message;
  EXPECT_EQ(Probe(output, "v:0", "codec_name"), "mpeg2video");
  EXPECT_EQ(Probe(output, "v:0", "width") + "x" + Probe(output, "v:0", "height"), "720x576");
  EXPECT_EQ(Probe(output, "v:0", "field_order"), "tt");
  EXPECT_EQ(InterlacedFrames(output), 25);
  EXPECT_GE(Detect(output).tff, 20);
}
