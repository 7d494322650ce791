// What a run reports of each file against what the file holds: a source cut short, a picture stream that cannot
// be decoded, a sound track without channels, a run killed or robbed of its output folder, a very long name.
// The command-line converter runs in a child process, as a user runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "StaleParts.h"

namespace fs = std::filesystem;

namespace {

const std::string kTool = TEST_APP_DIR "video-convert";

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A copy of src with its bytes changed by edit, under name in dir.
std::string Edited(const std::string& src, const std::string& dir, const std::string& name,
                   void (*edit)(std::string&)) {
  std::string bytes = ReadAll(src);
  edit(bytes);
  const std::string path = dir + "/" + name;
  WriteAll(path, bytes);
  return path;
}

// The converter started in a child process: its stdout and stderr go to files of the run's folder.
struct TChild {
  pid_t Pid = -1;
  std::string Out, Err;

  TChild(const std::vector<std::string>& args, const std::string& logDir) : Out(logDir + "/out.txt"),
                                                                           Err(logDir + "/err.txt") {
    Pid = fork();
    if (Pid == 0) {
      const int out = open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = open("/dev/null", O_RDONLY);
      dup2(out, 1);
      dup2(err, 2);
      dup2(in, 0);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(kTool.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(kTool.c_str(), argv.data());
      _exit(127);
    }
  }
  // The exit code, or 128 + the signal that ended it.
  int Wait() {
    int status = 0;
    waitpid(Pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

struct TResult {
  int Rc = -1;
  std::string Out, Err;
};

TResult Convert(const std::string& profile, const std::string& outDir, const std::string& file) {
  const std::string logs = fixtures::TempDir("results_logs_");
  TChild c({"--profile", profile, "--out", outDir, file}, logs);
  TResult r;
  r.Rc = c.Wait();
  r.Out = ReadAll(c.Out);
  r.Err = ReadAll(c.Err);
  return r;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  return names;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

double Seconds(const std::string& file) { return std::atof(fixtures::Probe(file, "format", "duration").c_str()); }

// 20 s with sound, index first (a download cut short still tells its whole length).
std::string FastStart20s() {
  return fixtures::Make("results_faststart_20s.mp4",
                        "-f lavfi -i testsrc=size=320x240:rate=25:duration=20 -f lavfi -i sine=duration=20 "
                        "-c:v libx264 -preset ultrafast -g 25 -c:a aac -movflags +faststart");
}

// Motion JPEG pictures in an avi that names them H.264: no picture decodes, the sound does.
std::string MjpegAvi() {
  return fixtures::Make("results_mjpeg_pcm.avi",
                        "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                        "-c:v mjpeg -c:a pcm_s16le");
}

// MPEG-4 Part 2 and PCM sound in an avi: the sound's format header can be edited.
std::string Mpeg4PcmAvi() {
  return fixtures::Make("results_mpeg4_pcm.avi",
                        "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                        "-c:v mpeg4 -c:a pcm_s16le");
}

// A longer picture that keeps a conversion busy for a while, even on a fast machine.
std::string Busy() {
  return fixtures::Make("results_busy_640x360_40s.mp4",
                        "-f lavfi -i testsrc=size=640x360:rate=25:duration=40 -f lavfi -i sine=duration=40 "
                        "-c:v libx264 -preset ultrafast -c:a aac");
}

void CutInHalf(std::string& b) { b.resize(b.size() / 2); }
void RenameMjpegToH264(std::string& b) {
  for (size_t i = 0; (i = b.find("MJPG", i)) != std::string::npos;) b.replace(i, 4, "H264");
}
// The second stream format header of the avi is the sound's WAVEFORMATEX: channels after the format tag.
void ZeroChannels(std::string& b) {
  const size_t first = b.find("strf");
  const size_t second = b.find("strf", first + 4);
  ASSERT_NE(second, std::string::npos);
  b[second + 10] = 0;
  b[second + 11] = 0;
}

// Waits until the run writes file's temporary name, then holds the child still.
bool StopWhileWriting(pid_t pid, const std::string& dir) {
  for (int i = 0; i < 6000; ++i) {
    for (const std::string& n : FilesIn(dir))
      if (std::error_code ec; EndsWith(n, ".part") && fs::file_size(dir + "/" + n, ec) > 0 && !ec) {
        kill(pid, SIGSTOP);
        // Still unfinished while the child is held.
        for (const std::string& m : FilesIn(dir))
          if (EndsWith(m, ".part")) return true;
        kill(pid, SIGCONT);
        return false;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

// Each source against what the run says of it and what the output holds.
TEST(RunResults, WhatEachFileHoldsIsWhatTheRunSays) {
  const std::string dir = fixtures::TempDir("results_src_");
  const std::string half = Edited(FastStart20s(), dir, "half.mp4", CutInHalf);
  const std::string noPicture = Edited(MjpegAvi(), dir, "nopicture.avi", RenameMjpegToH264);
  const std::string noChannels = Edited(Mpeg4PcmAvi(), dir, "nochannels.avi", ZeroChannels);
  struct TCase {
    const char* name;
    std::string file;
    const char* profile;
    int rc;                // 0 whole, 1 failed, 3 partial
    const char* stderrHas;
    const char* videoCodec;  // of the output, "" when it has no picture; null when there is no output
    const char* audioCodec;
    double minSeconds, maxSeconds;
  };
  const TCase cases[] = {
      {"cut in half", half, "iPad-MP4", 3, "源文件不完整：只转换了 ", "h264", "aac", 6, 13},
      {"undecodable picture", noPicture, "iPad-MP4", 1, "could not be decoded: the output would hold only sound",
       nullptr, nullptr, 0, 0},
      {"undecodable picture, sound-only profile", noPicture, "MP3", 0, "finished", "", "mp3", 1.8, 2.3},
      {"sound track without channels", noChannels, "iPad-MP4", 3, "源音频声道数为 0，无法转换：输出只有画面", "h264", "",
       1.8, 2.3},
      {"whole source", fixtures::VideoWithSound(), "iPad-MP4", 0, "finished", "h264", "aac", 1.8, 2.3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = fixtures::TempDir("results_out_");
    const TResult r = Convert(c.profile, out, c.file);
    EXPECT_EQ(r.Rc, c.rc) << r.Err;
    EXPECT_NE(r.Err.find(c.stderrHas), std::string::npos) << r.Err;
    const std::vector<std::string> files = FilesIn(out);
    if (!c.videoCodec) {
      EXPECT_TRUE(files.empty()) << "a failed file leaves nothing, not even its temporary file";
      continue;
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_FALSE(EndsWith(files[0], ".part"));
    const std::string output = out + "/" + files[0];
    EXPECT_NE(r.Out.find(output), std::string::npos) << "the output's path on stdout";
    EXPECT_EQ(fixtures::Probe(output, "v:0", "codec_name"), c.videoCodec);
    EXPECT_EQ(fixtures::Probe(output, "a:0", "codec_name"), c.audioCodec);
    const double s = Seconds(output);
    EXPECT_GE(s, c.minSeconds);
    EXPECT_LE(s, c.maxSeconds);
    if (c.rc == 3) {
      EXPECT_NE(r.Err.find("partial -> " + output), std::string::npos) << r.Err;
    }
  }
  // The exit codes are in the usage.
  std::string usage;
  EXPECT_EQ(fixtures::Run(fixtures::Quote(kTool) + " --help", &usage), 0);
  EXPECT_NE(usage.find("3 when every file converted but at least one holds less than its source"), std::string::npos)
      << usage;
  // The fact names what was converted of what: about 9 of 20 seconds.
  const std::string out = fixtures::TempDir("results_out_");
  const TResult r = Convert("iPad-MP4", out, half);
  EXPECT_NE(r.Err.find("秒（共 20 秒）"), std::string::npos) << r.Err;
}

// A run killed outright leaves no file under a final name: what it was writing keeps its temporary name. A run whose
// output folder is deleted while it writes fails that file and says why.
TEST(RunResults, KilledRunsAndDeletedFoldersLeaveNothingThatLooksFinished) {
  for (const bool kill9 : {true, false}) {
    SCOPED_TRACE(kill9 ? "SIGKILL" : "folder deleted");
    const std::string out = fixtures::TempDir("results_kill_") + "/out";
    fs::create_directories(out);
    const std::string logs = fixtures::TempDir("results_kill_logs_");
    TChild c({"--profile", "iPad-720P", "--jobs", "1", "--out", out, Busy()}, logs);
    ASSERT_TRUE(StopWhileWriting(c.Pid, out)) << "the conversion ended before it could be caught writing";
    if (kill9) {
      kill(c.Pid, SIGKILL);
      EXPECT_EQ(c.Wait(), 128 + SIGKILL);
      const std::vector<std::string> files = FilesIn(out);
      ASSERT_FALSE(files.empty());
      for (const std::string& f : files) EXPECT_TRUE(EndsWith(f, ".part")) << f;
    } else {
      fs::remove_all(out);
      kill(c.Pid, SIGCONT);
      EXPECT_EQ(c.Wait(), 1);
      const std::string err = ReadAll(c.Err);
      EXPECT_NE(err.find("was deleted during the conversion"), std::string::npos) << err;
      EXPECT_EQ(ReadAll(c.Out), "") << "no path of a file that is not there";
    }
  }
}

// The temporary files a killed run left go when a later run starts; those still being written, or written since
// this process started, stay.
TEST(RunResults, StaleTemporaryFilesAreRemoved) {
  const std::string dir = fixtures::TempDir("results_stale_");
  const std::string stale = dir + "/a.mp4_(new)_abcd.mp4.part", open = dir + "/b.mp4_(new)_abcd.mp4.part",
                    fresh = dir + "/c.mp4_(new)_abcd.mp4.part", other = dir + "/d.mp4";
  for (const std::string& f : {stale, open, other}) {
    WriteAll(f, "x");
    struct utimbuf old {};
    old.actime = old.modtime = std::time(nullptr) - 3600;
    ASSERT_EQ(utime(f.c_str(), &old), 0);
  }
  const int held = ::open(open.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  // Written after this process started: a run of this process may be writing it.
  WriteAll(fresh, "x");
  const std::vector<std::string> removed = queue::RemoveStalePartFiles(dir);
  ::close(held);
  EXPECT_EQ(removed, std::vector<std::string>{stale});
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(open));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(other));
}

// A source whose name takes 250 bytes converts: the output's name gives way, UTF-8 whole, its ending kept.
TEST(RunResults, AVeryLongNameConverts) {
  const std::string dir = fixtures::TempDir("results_long_");
  std::string name;
  for (int i = 0; i < 80; ++i) name += "视";  // 3 bytes each
  name += "abcdef.mp4";
  ASSERT_EQ(name.size(), 250u);
  const std::string source = dir + "/" + name;
  fs::copy_file(fixtures::VideoWithSound(), source);
  const std::string out = fixtures::TempDir("results_long_out_");
  const TResult r = Convert("iPad-MP4", out, source);
  ASSERT_EQ(r.Rc, 0) << r.Err;
  const std::vector<std::string> files = FilesIn(out);
  ASSERT_EQ(files.size(), 1u);
  const std::string& made = files[0];
  EXPECT_LE(made.size() + 5, 255u) << "its temporary name fits too";
  EXPECT_TRUE(EndsWith(made, ".mp4"));
  EXPECT_NE(made.find("_(new)_"), std::string::npos);
  EXPECT_EQ(made.compare(0, 30, name, 0, 30), 0) << "it starts as the source's name";
  // Whole characters only: the name reads back as UTF-8.
  for (size_t i = 0; i < made.size();) {
    const unsigned char c = static_cast<unsigned char>(made[i]);
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    for (size_t k = 1; k < len; ++k) ASSERT_EQ(static_cast<unsigned char>(made[i + k]) & 0xC0, 0x80) << made;
    i += len;
  }
  EXPECT_EQ(fixtures::Probe(out + "/" + made, "v:0", "codec_name"), "h264");
  EXPECT_NEAR(Seconds(out + "/" + made), 2.0, 0.2);
}
