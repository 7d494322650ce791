// What today's iPads need of a file: the index first, and colour properties true for the picture.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "support_encoder.h"

using enctest::EncoderRun;
using fixtures::Probe;

namespace {

void Convert(const std::string& input, const media::TOutputOptions& oo, EncoderRun* run = nullptr) {
  EncoderRun own;
  EncoderRun& r = run ? *run : own;
  ASSERT_EQ(r.Add(input, oo), 0);
  ASSERT_TRUE(r.RunAll());
  const enctest::End* e = r.EndOf(0);
  ASSERT_NE(e, nullptr);
  ASSERT_FALSE(e->error) << e->message;
  ASSERT_TRUE(e->finished);
}

// The top-level boxes of an ISO media file, in file order.
std::vector<std::string> TopBoxes(const std::string& file) {
  std::vector<std::string> boxes;
  std::ifstream in(file, std::ios::binary);
  for (;;) {
    unsigned char h[16];
    if (!in.read(reinterpret_cast<char*>(h), 8)) break;
    uint64_t size = (uint64_t(h[0]) << 24) | (uint64_t(h[1]) << 16) | (uint64_t(h[2]) << 8) | h[3];
    boxes.emplace_back(reinterpret_cast<char*>(h + 4), 4);
    uint64_t header = 8;
    if (size == 1) {
      if (!in.read(reinterpret_cast<char*>(h + 8), 8)) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | h[i];
      header = 16;
    }
    if (size == 0 || size < header) break;
    in.seekg(static_cast<std::streamoff>(size - header), std::ios::cur);
  }
  return boxes;
}

int IndexOf(const std::vector<std::string>& v, const std::string& s) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == s) return static_cast<int>(i);
  return -1;
}

TEST(IpadOutput, IndexBeforeTheMediaInEveryAppleContainer) {
  const std::string dir = fixtures::TempDir("ipad_faststart");
  for (const char* ext : {"mp4", "m4v", "mov"}) {
    SCOPED_TRACE(ext);
    const std::string out = dir + "/fast." + ext;
    Convert(enctest::Clip2s(), enctest::IpadH264(out));
    const auto boxes = TopBoxes(out);
    ASSERT_GE(IndexOf(boxes, "moov"), 0);
    ASSERT_GE(IndexOf(boxes, "mdat"), 0);
    EXPECT_LT(IndexOf(boxes, "moov"), IndexOf(boxes, "mdat"));
    EXPECT_EQ(Probe(out, "v:0", "codec_name"), "h264");
    EXPECT_NEAR(std::stod(Probe(out, "format", "duration")), 2.0, 0.15);
  }
}

// The second pass reads the file it made, not whatever has its name by then.
TEST(IpadOutput, FastStartReadsItsOwnFileNotANameSwappedForALink) {
  const std::string dir = fixtures::TempDir("ipad_swap");
  // While converting, the output is written under its temporary name.
  const std::string out = dir + "/swap.mp4", part = out + ".part", moved = dir + "/moved.mp4",
                    decoy = dir + "/decoy.bin";
  { std::ofstream(decoy) << "not a video"; }
  EncoderRun r;
  bool swapped = false;
  r.encoder.OnVideoOutputHook = [&](int, media::THookPicture&, int64_t n) {
    if (n != 1) return;
    swapped = std::rename(part.c_str(), moved.c_str()) == 0 && ::symlink(decoy.c_str(), part.c_str()) == 0;
  };
  media::TOutputOptions oo = enctest::IpadH264(out);
  oo.VideoOutputHook = true;
  ASSERT_EQ(r.Add(enctest::Clip2s(), oo), 0);
  ASSERT_TRUE(r.RunAll());
  ASSERT_TRUE(swapped);
  // The task fails: what it wrote is no longer at its temporary name.
  const enctest::End* e = r.EndOf(0);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->error);
  // The link never takes the final name.
  struct stat sb {};
  EXPECT_NE(::lstat(out.c_str(), &sb), 0);
  std::ifstream d(decoy);
  std::string text((std::istreambuf_iterator<char>(d)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "not a video");
  const auto boxes = TopBoxes(moved);
  EXPECT_LT(IndexOf(boxes, "moov"), IndexOf(boxes, "mdat"));
  EXPECT_EQ(fixtures::Probe(moved, "v:0", "codec_name"), "h264");
  EXPECT_NEAR(std::stod(Probe(moved, "format", "duration")), 2.0, 0.15);
}

}  // namespace

namespace {

// A colourful SDR picture in BT.709, and HDR clips made from it (HEVC Main 10, BT.2020) as phones write them.
std::string SdrClip() {
  return fixtures::Make("ipad_sdr709.mp4",
                        "-f lavfi -i testsrc2=size=640x360:rate=25:duration=1 -pix_fmt yuv420p -c:v libx264 "
                        "-preset ultrafast -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv");
}

std::string HdrClip(bool pq) {
  const std::string sdr = SdrClip();
  const std::string trc = pq ? "smpte2084" : "arib-std-b67";
  // PQ with HDR10 side data that tells the truth: the picture peaks at SDR white.
  // Lossless, so that the picture's colours reach the test as they were made.
  const std::string x265 = pq ? "log-level=error:lossless=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)"
                                "WP(15635,16450)L(1000000,50):max-cll=100,50"
                              : "log-level=error:lossless=1";
  return fixtures::Make(pq ? "ipad_pq.mp4" : "ipad_hlg.mp4",
                        "-i " + fixtures::Quote(sdr) + " -vf zscale=t=" + trc +
                            ":p=bt2020:m=bt2020nc:r=tv:npl=100,format=yuv420p10le -c:v libx265 -preset ultrafast "
                            "-x265-params " + fixtures::Quote(x265) + " -color_primaries bt2020 -color_trc " + trc +
                            " -colorspace bt2020nc -tag:v hvc1 -an");
}

// Mean saturation of the first frame as 8-bit values (signalstats SATAVG).
double Saturation(const std::string& file) {
  std::string out;
  fixtures::Run("ffmpeg -hide_banner -loglevel error -i " + fixtures::Quote(file) +
                    " -frames:v 1 -vf format=yuv420p,signalstats,metadata=print:key=lavfi.signalstats.SATAVG:file=- -f null -",
                &out);
  const size_t at = out.find("SATAVG=");
  return at == std::string::npos ? -1 : std::stod(out.substr(at + 7));
}

std::string Colour(const std::string& file) {
  return Probe(file, "v:0", "color_primaries") + "/" + Probe(file, "v:0", "color_transfer") + "/" +
         Probe(file, "v:0", "color_space") + "/" + Probe(file, "v:0", "color_range");
}

std::string FirstFrameSideData(const std::string& file) {
  std::string out;
  fixtures::Run("ffprobe -v error -select_streams v:0 -read_intervals %+#1 -show_entries frame_side_data "
                "-of flat " + fixtures::Quote(file),
                &out);
  return out;
}

media::TOutputOptions Hevc(const std::string& file) {
  media::TOutputOptions oo = enctest::Out(file);
  oo.VideoCodec = "libx265";
  oo.VideoTag = "hvc1";
  oo.VideoBitrate = 800000;
  oo.ExtOptions = "preset=ultrafast\nx265-params=log-level=error";
  oo.DisableAudio = true;
  return oo;
}

TEST(IpadColour, HdrIntoSdrIsToneMappedAndLooksAsItsOriginal) {
  const std::string dir = fixtures::TempDir("ipad_tonemap");
  const double reference = Saturation(SdrClip());
  ASSERT_GT(reference, 50);
  for (bool pq : {false, true}) {
    SCOPED_TRACE(pq ? "PQ" : "HLG");
    const std::string src = HdrClip(pq);
    ASSERT_LT(Saturation(src), reference * 0.5);  // shown untouched, the picture is washed out
    const std::string out = dir + (pq ? "/pq.mp4" : "/hlg.mp4");
    media::TOutputOptions oo = enctest::IpadH264(out, "640x360");
    oo.VideoBitrate = 3000000;
    Convert(src, oo);
    EXPECT_EQ(Probe(out, "v:0", "pix_fmt"), "yuv420p");
    EXPECT_EQ(Colour(out), "bt709/bt709/bt709/tv");
    EXPECT_NEAR(Saturation(out), reference, reference * 0.10);
  }
}

TEST(IpadColour, HdrIntoHevcStaysHdr) {
  const std::string dir = fixtures::TempDir("ipad_hdrkept");
  for (bool pq : {false, true}) {
    SCOPED_TRACE(pq ? "PQ" : "HLG");
    const std::string out = dir + (pq ? "/pq.mp4" : "/hlg.mp4");
    Convert(HdrClip(pq), Hevc(out));
    EXPECT_EQ(Probe(out, "v:0", "codec_tag_string"), "hvc1");
    EXPECT_EQ(Probe(out, "v:0", "profile"), "Main 10");
    EXPECT_EQ(Probe(out, "v:0", "pix_fmt"), "yuv420p10le");
    EXPECT_EQ(Colour(out), std::string("bt2020/") + (pq ? "smpte2084" : "arib-std-b67") + "/bt2020nc/tv");
    const std::string sd = FirstFrameSideData(out);
    if (pq) {
      EXPECT_NE(sd.find("max_luminance=\"1000000/10000\""), std::string::npos) << sd;
      EXPECT_NE(sd.find("max_content=100"), std::string::npos) << sd;
      EXPECT_NE(sd.find("red_x=\"34000/50000\""), std::string::npos) << sd;
    } else {
      EXPECT_EQ(sd.find("Mastering display"), std::string::npos) << sd;
    }
  }
}

// SDR keeps its values and says what they are: the source's tags, or what an untagged picture of its size is.
TEST(IpadColour, SdrOutputsAreTaggedAsTheirSource) {
  const std::string dir = fixtures::TempDir("ipad_sdrtags");
  struct Case {
    std::string src, size, want;
  };
  const Case cases[] = {
      {SdrClip(), "640x360", "bt709/bt709/bt709/tv"},
      {enctest::Clip2s(), "320x240", "smpte170m/smpte170m/smpte170m/tv"},  // untagged SD
      {fixtures::Picture(), "320x240", "bt709/iec61966-2-1/smpte170m/tv"},  // sRGB coded with the scaler's matrix
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    const std::string out = dir + "/sdr" + std::to_string(n++) + ".mp4";
    Convert(c.src, enctest::IpadH264(out, c.size));
    EXPECT_EQ(Colour(out), c.want);
  }
}

}  // namespace
