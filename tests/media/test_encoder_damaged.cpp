// Damaged inputs of the kind phones, cameras and broken downloads make: every conversion ends, with a valid file
// or a clear error; stop and pause act while the output repeats pictures; the output never goes through a link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Fixtures.h"
#include "support_encoder.h"

namespace fs = std::filesystem;
using enctest::EncoderRun;

namespace {

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& file, const std::string& data) {
  std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// 3 s of picture and sound whose video timestamps jump by 900,000 s after 1.6 s.
std::string TimestampJump() {
  return fixtures::Make("dmg_jump.mkv",
                        "-f lavfi -i testsrc=size=320x240:rate=25:d=3 -f lavfi -i sine=d=3 "
                        "-vf \"setpts='if(gte(N,40),PTS+900000/TB,PTS)'\" -c:v libx264 -preset ultrafast "
                        "-c:a aac -shortest");
}

// 2 s of picture with a gap of 9 s after the first second: below the jump threshold, so the output repeats the
// picture before the gap for all of it.
std::string NineSecondGap() {
  return fixtures::Make("dmg_gap9.mkv",
                        "-f lavfi -i testsrc=size=320x240:rate=25:d=2 "
                        "-vf \"setpts='if(gte(N,25),PTS+9/TB,PTS)'\" -c:v libx264 -preset ultrafast");
}

// An flv whose metadata declares a length of 9e12 s (9e18 µs).
std::string HugeDuration(const std::string& dir) {
  std::string base = fixtures::Make("dmg_base.flv",
                                    "-f lavfi -i testsrc=size=320x240:rate=25:d=3 -f lavfi -i sine=d=3 "
                                    "-c:v flv1 -c:a mp3 -ar 44100");
  std::string data = ReadAll(base);
  size_t at = data.find("duration");
  if (at == std::string::npos || data[at + 8] != 0) return "";
  const double v = 9e12;
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) data[at + 9 + i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xff);
  std::string out = dir + "/huge_duration.flv";
  WriteAll(out, data);
  return out;
}

// An mp4 whose movie and track time scales are all 0 (the demuxer then counts in whole seconds).
std::string ZeroTimescale(const std::string& dir) {
  std::string base = fixtures::Make("dmg_base.mp4",
                                    "-f lavfi -i testsrc=size=320x240:rate=25:d=5 -f lavfi -i sine=d=5 "
                                    "-c:v libx264 -preset ultrafast -c:a aac");
  std::string data = ReadAll(base);
  for (const char* box : {"mvhd", "mdhd"}) {
    for (size_t at = data.find(box); at != std::string::npos; at = data.find(box, at + 4)) {
      const size_t field = at + 8 + (data[at + 4] == 0 ? 8 : 16);
      for (int i = 0; i < 4; ++i) data[field + i] = 0;
    }
  }
  std::string out = dir + "/zero_timescale.mp4";
  WriteAll(out, data);
  return out;
}

struct Case {
  const char* name;
  std::function<std::string(const std::string&)> make;
  bool converts;         // a valid file, else a clear error
  double minSeconds;     // output length when it converts
  double maxSeconds;
  const char* errorHas;  // words the error must hold when it does not convert
};

}  // namespace

TEST(EncoderDamaged, EveryInputEndsWithAValidFileOrAClearError) {
  const std::string dir = fixtures::TempDir("enc_dmg_");
  const std::vector<Case> cases = {
      {"timestamp jump", [](const std::string&) { return TimestampJump(); }, true, 2.5, 3.5, ""},
      {"declared 9e18 us", HugeDuration, true, 2.5, 3.5, ""},
      {"zero time scale", ZeroTimescale, true, 0.1, 6.0, ""},
      {"empty file",
       [](const std::string& d) {
         WriteAll(d + "/empty.mp4", "");
         return d + "/empty.mp4";
       },
       false, 0, 0, "is empty"},
      {"text file",
       [](const std::string& d) {
         WriteAll(d + "/notes.mp4", "These are my holiday notes, not a video.\n");
         return d + "/notes.mp4";
       },
       false, 0, 0, "is not a media file"},
      {"truncated mp4",
       [](const std::string& d) {
         std::string data = ReadAll(enctest::Clip2s());
         WriteAll(d + "/cut.mp4", data.substr(0, data.size() / 3));
         return d + "/cut.mp4";
       },
       false, 0, 0, "damaged or incomplete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = c.make(dir);
    ASSERT_FALSE(input.empty());
    const std::string output = dir + "/" + std::string(c.name).replace(std::string(c.name).find(' '), 1, "_") + ".mp4";
    EncoderRun r;
    media::TInputOptions io;
    int task = r.encoder.AddTask(input, io);
    if (!c.converts) {
      // Either the open or the run fails, with words that tell the user what is wrong.
      std::string error;
      if (task < 0) {
        error = r.encoder.LastErrMsg();
      } else if (!r.encoder.SetOutputFile(task, output, enctest::IpadH264(output))) {
        error = r.encoder.LastErrMsg();
      } else {
        ASSERT_TRUE(r.RunAll(120000));
        ASSERT_NE(r.EndOf(task), nullptr);
        EXPECT_TRUE(r.EndOf(task)->error);
        error = r.EndOf(task)->message;
      }
      EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
      EXPECT_NE(error.find(input), std::string::npos) << error;
      EXPECT_FALSE(fs::exists(output));
      continue;
    }
    ASSERT_GE(task, 0) << r.encoder.LastErrMsg();
    ASSERT_TRUE(r.encoder.SetOutputFile(task, output, enctest::IpadH264(output))) << r.encoder.LastErrMsg();
    ASSERT_TRUE(r.RunAll(120000)) << "the conversion did not end";
    ASSERT_NE(r.EndOf(task), nullptr);
    EXPECT_TRUE(r.EndOf(task)->finished);
    EXPECT_FALSE(r.EndOf(task)->error) << r.EndOf(task)->message;
    EXPECT_EQ(fixtures::Probe(output, "v:0", "codec_name"), "h264");
    const double length = enctest::DurationOf(output);
    EXPECT_GE(length, c.minSeconds);
    EXPECT_LE(length, c.maxSeconds);
    // The progress total follows the data, not a length the file only declares.
    const auto& p = r.progress[task];
    ASSERT_FALSE(p.empty());
    EXPECT_LE(p.back().second, 60LL * 1000000) << "total " << p.back().second;
    EXPECT_GE(p.back().first * 10, p.back().second * 9) << "the last report is not near the end";
  }
}

TEST(EncoderDamaged, PauseAndStopActWhileTheOutputRepeatsAPicture) {
  const std::string dir = fixtures::TempDir("enc_dmg_ctl_");
  EncoderRun r;
  r.encoder.ProgressInterval = 50;
  const std::string output = dir + "/gap.mp4";
  ASSERT_EQ(r.Add(NineSecondGap(), enctest::IpadH264(output, "1280x720")), 0);
  ASSERT_TRUE(r.encoder.StartTask(1));
  // Past the first second the output repeats the last picture before the gap.
  ASSERT_TRUE(r.WaitFor([&] { return r.LastReached(0) > 1500000 || r.runEnded; }));
  ASSERT_FALSE(r.runEnded) << "converted before it could be paused";
  r.encoder.Pause();
  r.WaitFor([] { return false; }, 500);  // reports already on their way
  const int64_t at = r.LastReached(0);
  r.WaitFor([] { return false; }, 800);
  EXPECT_EQ(r.LastReached(0), at) << "the output went on while paused";
  ASSERT_FALSE(r.runEnded);
  r.encoder.Resume();
  ASSERT_TRUE(r.WaitFor([&] { return r.LastReached(0) > at || r.runEnded; }));
  r.encoder.Stop(true);
  ASSERT_TRUE(r.runEnded);
  ASSERT_NE(r.EndOf(0), nullptr);
  EXPECT_FALSE(r.EndOf(0)->error) << r.EndOf(0)->message;
  EXPECT_EQ(fixtures::Probe(media::TemporaryOutputName(output), "v:0", "codec_name"), "h264");
}

TEST(EncoderDamaged, AnOutputNameTakenByALinkIsLeftUntouched) {
  const std::string dir = fixtures::TempDir("enc_dmg_link_");
  fs::create_directory(dir + "/out");
  const std::string target = dir + "/elsewhere.mp4";
  const std::string link = dir + "/out/clip.mp4";
  fs::create_symlink(target, link);  // leads nowhere yet

  EncoderRun r;
  media::TInputOptions io;
  int task = r.encoder.AddTask(enctest::Clip2s(), io);
  ASSERT_GE(task, 0);
  EXPECT_FALSE(r.encoder.SetOutputFile(task, link, enctest::IpadH264(link)));
  EXPECT_NE(r.encoder.LastErrMsg().find("already exists"), std::string::npos) << r.encoder.LastErrMsg();
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(link));
}
