// What today's iPads need of a file: the index first, and colour properties true for the picture.
#include <gtest/gtest.h>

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
  const std::string out = dir + "/swap.mp4", moved = dir + "/moved.mp4", decoy = dir + "/decoy.bin";
  { std::ofstream(decoy) << "not a video"; }
  EncoderRun r;
  bool swapped = false;
  r.encoder.OnVideoOutputHook = [&](int, media::THookPicture&, int64_t n) {
    if (n != 1) return;
    swapped = std::rename(out.c_str(), moved.c_str()) == 0 && ::symlink(decoy.c_str(), out.c_str()) == 0;
  };
  media::TOutputOptions oo = enctest::IpadH264(out);
  oo.VideoOutputHook = true;
  Convert(enctest::Clip2s(), oo, &r);
  ASSERT_TRUE(swapped);
  std::ifstream d(decoy);
  std::string text((std::istreambuf_iterator<char>(d)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "not a video");
  const auto boxes = TopBoxes(moved);
  EXPECT_LT(IndexOf(boxes, "moov"), IndexOf(boxes, "mdat"));
  EXPECT_EQ(fixtures::Probe(moved, "v:0", "codec_name"), "h264");
  EXPECT_NEAR(std::stod(Probe(moved, "format", "duration")), 2.0, 0.15);
}

}  // namespace
