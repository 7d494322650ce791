// MPEG-4 Part 2 for a device with a peak rate: no second of the output holds more bits than the device takes, the
// average stays near the chosen rate, and the picture is at least as good as the command line's at that rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "support_encoder.h"

using enctest::EncoderRun;
using fixtures::Probe;

namespace {

// Busy pictures: moving pattern under fresh noise in every picture, 3 s at 25 fps.
std::string Busy() {
  return fixtures::Make("dr_busy.mp4",
                        "-f lavfi -i \"testsrc2=s=640x480:r=25:d=3,noise=alls=20:allf=t+u\" -c:v libx264 -preset "
                        "ultrafast -crf 16");
}

// The video packets' sizes in bits, in presentation order.
std::vector<int64_t> PacketBits(const std::string& file) {
  std::string out;
  fixtures::Run("ffprobe -v error -select_streams v:0 -show_entries packet=pts,size -of csv=p=0 " +
                    fixtures::Quote(file),
                &out);
  std::vector<std::pair<int64_t, int64_t>> packets;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (comma != std::string::npos)
      packets.emplace_back(std::atoll(line.c_str()), std::atoll(line.c_str() + comma + 1) * 8);
  }
  std::sort(packets.begin(), packets.end());
  std::vector<int64_t> bits;
  for (const auto& p : packets) bits.push_back(p.second);
  return bits;
}

// The most bits in any run of `perSecond` pictures (any one second).
int64_t PeakSecond(const std::vector<int64_t>& bits, size_t perSecond) {
  int64_t best = 0, sum = 0;
  for (size_t i = 0; i < bits.size(); ++i) {
    sum += bits[i];
    if (i >= perSecond) sum -= bits[i - perSecond];
    best = std::max(best, sum);
  }
  return best;
}

double Psnr(const std::string& file, const std::string& reference) {
  std::string out;
  fixtures::Run("ffmpeg -nostdin -hide_banner -i " + fixtures::Quote(file) + " -i " + fixtures::Quote(reference) +
                    " -lavfi \"[0:v][1:v]psnr\" -f null - 2>&1",
                &out);
  const size_t at = out.find("average:");
  return at == std::string::npos ? 0 : std::atof(out.c_str() + at + 8);
}

}  // namespace

TEST(EncoderDeviceRate, Mpeg4PeaksStayWithinTheDevicesLimit) {
  const std::string dir = fixtures::TempDir("enc_devrate_");
  const std::string input = Busy();
  for (int kbit : {2500, 1500}) {
    SCOPED_TRACE(kbit);
    const std::string output = dir + "/out" + std::to_string(kbit) + ".mp4";
    media::TOutputOptions oo = enctest::Out(output);
    oo.VideoCodec = "mpeg4";
    oo.FrameSize = "640x480";
    oo.VideoBitrate = kbit * 1000;
    oo.VideoPeakRate = 2500000;  // what the iPad's MPEG-4 decoder takes
    oo.MaxFrameRate = "30";
    EncoderRun r;
    ASSERT_EQ(r.Add(input, oo), 0);
    ASSERT_TRUE(r.RunAll());
    ASSERT_TRUE(r.EndOf(0)->finished) << r.EndOf(0)->message;
    EXPECT_EQ(Probe(output, "v:0", "codec_name"), "mpeg4");
    EXPECT_EQ(Probe(output, "v:0", "profile"), "Simple Profile");
    const std::vector<int64_t> bits = PacketBits(output);
    ASSERT_EQ(bits.size(), 75u);
    EXPECT_LE(PeakSecond(bits, 25), 2500000);
    int64_t total = 0;
    for (int64_t b : bits) total += b;
    const double average = total / 3.0;
    EXPECT_LE(average, std::min(kbit * 1000, 2187500) * 1.08);
    EXPECT_GE(average, std::min(kbit * 1000, 2187500) * 0.85);
    if (kbit == 1500) {
      // The command line at the same rate writes more and shows less.
      const std::string cli = dir + "/cli.mp4";
      ASSERT_EQ(fixtures::Run("ffmpeg -nostdin -v error -y -i " + fixtures::Quote(input) +
                              " -c:v mpeg4 -b:v 1500k -an " + fixtures::Quote(cli)),
                0);
      int64_t cliTotal = 0;
      for (int64_t b : PacketBits(cli)) cliTotal += b;
      EXPECT_LE(total, cliTotal);
      EXPECT_GE(Psnr(output, input), Psnr(cli, input));
    }
  }
}
