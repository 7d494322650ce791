// The output keeps the source's timeline: a pause without pictures stays a pause, sound stamped a little late or
// overlapping itself neither stops the conversion nor moves the sound away from its picture, and a rate halved by
// the rate stage (before the scaler) takes every second picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "FFLogger.h"
#include "Fixtures.h"
#include "encoder/OutputPlan.h"
#include "support_encoder.h"

using enctest::EncoderRun;

namespace {

// What the option builder gives an iPad H.264 profile: the source rate under a ceiling of 30.
media::TOutputOptions Ipad(const std::string& file, const std::string& size) {
  media::TOutputOptions oo = enctest::IpadH264(file, size);
  oo.FrameRate.clear();
  oo.MaxFrameRate = "30";
  return oo;
}

// Black pictures with one white picture (the flash) at flashAt, and silence with a 100 ms beep at the same time.
std::string FlashAndBeep(double seconds, double flashAt, const std::string& size, double soundSeconds = 0) {
  std::ostringstream a;
  a << "-f lavfi -i \"color=c=black:s=" << size << ":r=25:d=" << seconds
    << ",drawbox=c=white:t=fill:enable='eq(n," << std::lround(flashAt * 25) << ")'\" -f lavfi -i \"sine=f=1000:d="
    << (soundSeconds > 0 ? soundSeconds : seconds) << ":sample_rate=48000,volume=enable='not(between(t," << flashAt
    << "," << flashAt + 0.1
    << "))':volume=0\" -ac 2 ";
  return a.str();
}

// A screen recording of a still screen: no pictures from `from` to `to`, the sound goes on.
std::string StillPause(const std::string& name, double seconds, double from, double to, double flashAt,
                       const std::string& size) {
  std::ostringstream a;
  a << FlashAndBeep(seconds, flashAt, size) << "-vf \"select='not(between(t," << from << "," << to
    << "))'\" -fps_mode passthrough -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac";
  return fixtures::Make(name, a.str());
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A DVD-style program stream with AC-3 sound whose 20th sound packet is stamped 32 ms late.
std::string LateSoundVob(const std::string& dir) {
  std::string data = ReadAll(fixtures::Make("tl_dvd.vob", FlashAndBeep(4, 3, "320x240") +
                                                                "-c:v mpeg2video -b:v 1M -c:a ac3 -f vob"));
  int seen = 0;
  for (size_t at = data.find("\x00\x00\x01\xbd", 0, 4); at != std::string::npos && at + 14 < data.size();
       at = data.find("\x00\x00\x01\xbd", at + 4, 4)) {
    auto b = [&](size_t i) { return static_cast<uint8_t>(data[at + i]); };
    if (!(b(7) & 0x80) || seen++ != 20) continue;
    int64_t pts = (int64_t((b(9) >> 1) & 7) << 30) | (int64_t(b(10)) << 22) | (int64_t(b(11) >> 1) << 15) |
                  (int64_t(b(12)) << 7) | (b(13) >> 1);
    pts += 2880;  // 32 ms at 90 kHz
    data[at + 9] = static_cast<char>((b(9) & 0xf1) | (((pts >> 30) & 7) << 1));
    data[at + 10] = static_cast<char>((pts >> 22) & 0xff);
    data[at + 11] = static_cast<char>((((pts >> 15) & 0x7f) << 1) | 1);
    data[at + 12] = static_cast<char>((pts >> 7) & 0xff);
    data[at + 13] = static_cast<char>(((pts & 0x7f) << 1) | 1);
    break;
  }
  if (seen <= 20) return "";
  const std::string out = dir + "/late_sound.vob";
  std::ofstream(out, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  return out;
}

// Two 2 s MPEG-TS pieces joined end to end; the first one's sound runs 69 ms into the second.
std::string JoinedTs(const std::string& dir) {
  const std::string piece =
      FlashAndBeep(2, 1, "320x240", 2.069) + "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a mp2 -f mpegts";
  const std::string a = fixtures::Make("tl_piece_a.ts", piece);
  const std::string b = fixtures::Make("tl_piece_b.ts", piece + " -output_ts_offset 2");
  const std::string out = dir + "/joined.ts";
  std::ofstream(out, std::ios::binary) << ReadAll(a) << ReadAll(b);
  return out;
}

// Start times of the white pictures and of the beeps in a file.
std::vector<double> Flashes(const std::string& file) {
  std::string out;
  fixtures::Run("ffprobe -v error -f lavfi -i " + fixtures::Quote("movie=" + file + ",signalstats") +
                    " -show_entries frame=pts_time:frame_tags=lavfi.signalstats.YAVG -of csv=p=0 2>/dev/null",
                &out);
  std::vector<double> times;
  std::istringstream lines(out);
  bool white = false;
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const bool now = std::atof(line.c_str() + comma + 1) > 128;
    if (now && !white) times.push_back(std::atof(line.c_str()));
    white = now;
  }
  return times;
}

std::vector<double> Beeps(const std::string& file) {
  std::string out;
  fixtures::Run("ffmpeg -nostdin -hide_banner -i " + fixtures::Quote(file) +
                    " -map 0:a:0 -af silencedetect=n=-30dB:d=0.05 -f null - 2>&1",
                &out);
  std::vector<double> times;
  const double end = std::atof(fixtures::Probe(file, "a:0", "duration").c_str());
  for (size_t at = out.find("silence_end: "); at != std::string::npos; at = out.find("silence_end: ", at + 1)) {
    const double t = std::atof(out.c_str() + at + 13);
    if (t < end - 0.15) times.push_back(t);  // the silence that runs to the end is no beep
  }
  return times;
}

double StreamSeconds(const std::string& file, const char* stream) {
  return std::atof(fixtures::Probe(file, stream, "duration").c_str());
}

struct TimelineCase {
  const char* name;
  std::function<std::string(const std::string&)> make;
  const char* size;
  double videoSeconds, audioSeconds;
  std::vector<double> flashes;  // where each flash (and its beep) must be in the output
  bool mended;                  // the timestamps needed mending
};

}  // namespace

TEST(EncoderTimeline, PausesAndStepsBackKeepPictureAndSoundTogether) {
  const std::string dir = fixtures::TempDir("enc_tl_");
  const std::vector<TimelineCase> cases = {
      {"3 s still pause in mp4",
       [](const std::string&) { return StillPause("tl_pause3.mp4", 6, 1.5, 4.5, 5, "320x240"); }, "320x240", 6, 6,
       {5}, false},
      {"11 s still pause in mp4",
       [](const std::string&) { return StillPause("tl_pause11.mp4", 14, 1.5, 12.5, 13, "160x120"); }, "160x120", 14,
       14, {13}, false},
      {"11 s still pause in mkv",
       [](const std::string&) { return StillPause("tl_pause11.mkv", 14, 1.5, 12.5, 13, "160x120"); }, "160x120", 14,
       14, {13}, false},
      {"AC-3 packet stamped late in a VOB", LateSoundVob, "320x240", 4, 4, {3}, true},
      {"TS pieces joined with overlapping sound", JoinedTs, "320x240", 4, 4.07, {1, 3}, true},
  };
  for (const TimelineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = c.make(dir);
    ASSERT_FALSE(input.empty());
    const std::string output = dir + "/out.mp4";
    std::filesystem::remove(output);
    EncoderRun r;
    media::TFFLogger logger(r.dispatcher);
    std::vector<std::string> timestampLines;
    logger.OnLog = [&](unsigned, media::TLogLevel, const std::string& line) {
      if (line.find("Timestamps") != std::string::npos) timestampLines.push_back(line);
    };
    ASSERT_EQ(r.Add(input, Ipad(output, c.size)), 0);
    ASSERT_TRUE(r.RunAll());
    // Mended, and said so once; a pause is no fault in the timestamps.
    EXPECT_EQ(timestampLines.size(), c.mended ? 1u : 0u) << (timestampLines.empty() ? "" : timestampLines[0]);
    ASSERT_NE(r.EndOf(0), nullptr);
    ASSERT_TRUE(r.EndOf(0)->finished) << r.EndOf(0)->message;
    EXPECT_FALSE(r.EndOf(0)->error) << r.EndOf(0)->message;
    EXPECT_EQ(fixtures::Probe(output, "v:0", "codec_name"), "h264");
    EXPECT_EQ(fixtures::Probe(output, "a:0", "codec_name"), "aac");
    EXPECT_NEAR(StreamSeconds(output, "v:0"), c.videoSeconds, 0.1);
    EXPECT_NEAR(StreamSeconds(output, "a:0"), c.audioSeconds, 0.1);
    const std::vector<double> flashes = Flashes(output), beeps = Beeps(output);
    ASSERT_EQ(flashes.size(), c.flashes.size());
    ASSERT_EQ(beeps.size(), c.flashes.size());
    for (size_t i = 0; i < flashes.size(); ++i) {
      EXPECT_NEAR(flashes[i], c.flashes[i], 0.05) << "flash " << i;
      EXPECT_NEAR(beeps[i], flashes[i], 0.04) << "beep " << i << " out of step with its flash";
    }
  }
}

namespace {

// Pictures whose grey level tells their number: 16 + 3n. Lossless and without B-frames unless coded otherwise.
std::string Counter(const std::string& name, const char* rate, const char* muxer,
                    const std::string& coding = "-preset ultrafast -qp 0") {
  return fixtures::Make(name, std::string("-f lavfi -i \"color=black:s=64x48:r=") + rate +
                                  ":d=1,format=yuv420p,geq=lum='16+3*N':cb=128:cr=128\" -c:v libx264 " + coding +
                                  " -f " + muxer);
}

// The number of every picture of a file, read from its grey level.
std::vector<int> PictureNumbers(const std::string& file) {
  std::string raw;
  fixtures::Run("ffmpeg -nostdin -v error -i " + fixtures::Quote(file) +
                    " -vf scale=2:2 -f rawvideo -pix_fmt yuv420p - 2>/dev/null",
                &raw);
  std::vector<int> numbers;
  for (size_t at = 0; at + 6 <= raw.size(); at += 6)  // 2x2 luma, one Cb, one Cr
    numbers.push_back(static_cast<int>(std::lround((static_cast<uint8_t>(raw[at]) - 16) / 3.0)));
  return numbers;
}

}  // namespace

TEST(EncoderTimeline, HalvedRatesTakeEverySecondPicture) {
  const std::string dir = fixtures::TempDir("enc_tl_rate_");
  struct Rate {
    const char* name;
    std::string input;
    const char* outRate;
    size_t pictures;
    int64_t durationUs = 0;
  };
  // B-frames that no picture refers to, which the decoder may leave out where they are dropped (lossless coding
  // has none).
  const std::string bframes = "-preset veryfast -qp 4 -b_strategy 0 -sc_threshold 0 ";
  const std::string pyramid =
      Counter("tl_count_50_pyramid.mp4", "50", "mp4", bframes + "-bf 3 -x264-params b-pyramid=normal");
  const Rate cases[] = {
      {"60 fps mp4", Counter("tl_count_60.mp4", "60", "mp4"), "30/1", 30},
      {"59.94 fps mp4", Counter("tl_count_5994.mp4", "60000/1001", "mp4"), "30000/1001", 30},
      {"60 fps mkv, millisecond clock", Counter("tl_count_60.mkv", "60", "matroska"), "30/1", 30},
      {"59.94 fps MPEG-TS", Counter("tl_count_5994.ts", "60000/1001", "mpegts"), "30000/1001", 30},
      {"50 fps mp4", Counter("tl_count_50.mp4", "50", "mp4"), "25/1", 25},
      {"50 fps, B-frames in a pyramid", pyramid, "25/1", 25},
      // The picture after a dropped one is often read only after it.
      {"59.94 fps, B-frames without a pyramid",
       Counter("tl_count_5994_flat.mp4", "60000/1001", "mp4", bframes + "-bf 2 -x264-params b-pyramid=none"),
       "30000/1001", 30},
      // Cut after the picture at 0.46 s: the one at 0.48 s, for which it would be dropped, never comes.
      {"50 fps with B-frames, cut between two pictures", pyramid, "25/1", 12, 470000},
  };
  for (const Rate& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = dir + "/out.mp4";
    std::filesystem::remove(output);
    // Pictures that go are dropped before they are scaled.
    media::enc::SourceInfo src;
    media::enc::OutputPlan plan;
    std::string error;
    ASSERT_TRUE(media::enc::DescribeSourceFile(c.input, &src, &error)) << error;
    ASSERT_TRUE(media::enc::PlanOutput(src, output, Ipad(output, "160x120"), &plan, &error)) << error;
    EXPECT_LT(plan.video.chain.find("fps="), plan.video.chain.find("scale=")) << plan.video.chain;
    media::TOutputOptions oo = Ipad(output, "160x120");
    if (c.durationUs > 0) oo.Duration = c.durationUs;
    EncoderRun r;
    ASSERT_EQ(r.Add(c.input, oo), 0);
    ASSERT_TRUE(r.RunAll());
    ASSERT_NE(r.EndOf(0), nullptr);
    ASSERT_TRUE(r.EndOf(0)->finished) << r.EndOf(0)->message;
    EXPECT_EQ(fixtures::Probe(output, "v:0", "r_frame_rate"), c.outRate);
    const std::vector<int> numbers = PictureNumbers(output);
    ASSERT_EQ(numbers.size(), c.pictures);
    for (size_t k = 0; k < numbers.size(); ++k) EXPECT_EQ(numbers[k], static_cast<int>(2 * k)) << "picture " << k;
  }
}
