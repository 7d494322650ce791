// Wall time of the iPad H.264 conversion through TFFEncoder against the ffmpeg command line with the same options,
// and of four tasks at once against the same four one after another.
//   bench_encoder_bench [runs=5] [size=1024x576] [ours|ffmpeg]
// A third argument runs only that side, `runs` times, with no comparison (for profiling one side alone).
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <string>
#include <vector>

#include "FFEncoder.h"
#include "FFOptions.h"
#include "MediaTypes.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int Shell(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// CPU seconds (user + system) used so far by this process, or by its finished children.
double CpuSeconds(int who) {
  struct rusage ru {};
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

media::TOutputOptions IpadOptions(const std::string& file, const std::string& size) {
  media::TOutputOptions oo;
  oo.FileName = file;
  oo.VideoCodec = "libx264";
  oo.VideoPreset = "libx264-default";
  oo.FrameRate = "30";
  oo.FrameSize = size;
  oo.VideoBitrate = 1500000;
  oo.AudioCodec = "aac";
  oo.AudioBitrate = 128000;
  oo.AudioSampleRate = 44100;
  oo.AudioChannels = 2;
  oo.AudioVolume = 256;
  return oo;
}

// Converts every (input, output) pair with at most `parallel` tasks at once; returns the wall time.
double RunEncoder(const std::string& input, const std::vector<std::string>& outputs, int parallel,
                  const std::string& size) {
  media::TQueueDispatcher dispatcher;
  media::TFFEncoder enc(dispatcher);
  bool ended = false;
  int failures = 0;
  enc.OnTerminate = [&](int i, bool finished, bool error, const std::string& msg) {
    if (i < 0) ended = true;
    else if (!finished || error) {
      ++failures;
      std::cerr << "task " << i << " failed: " << msg << "\n";
    }
  };
  auto t0 = Clock::now();
  for (const auto& out : outputs) {
    media::TInputOptions io;
    io.FileName = input;
    int idx = enc.AddTask(input, io);
    auto oo = IpadOptions(out, size);
    if (idx < 0 || !enc.SetOutputFile(idx, out, oo)) {
      std::cerr << "task setup failed: " << enc.LastErrMsg() << "\n";
      std::exit(1);
    }
  }
  enc.StartTask(parallel);
  while (!ended) dispatcher.waitAndProcess(100);
  auto t1 = Clock::now();
  enc.ClearTasks();
  if (failures) std::exit(1);
  return Seconds(t0, t1);
}

std::string FfmpegCommand(const std::string& input, const std::string& output, const std::string& size) {
  return "ffmpeg -nostdin -v error -y -i '" + input +
         "' -c:v libx264 -coder 1 -flags +loop -cmp +chroma -partitions i8x8,i4x4,p8x8,b8x8 -me_method hex "
         "-subq 7 -me_range 16 -g 250 -keyint_min 25 -sc_threshold 40 -i_qfactor 0.71 -b_strategy 1 -qcomp 0.6 "
         "-qmin 10 -qmax 51 -qdiff 4 -bf 3 -refs 3 -direct-pred spatial -trellis 1 -mixed-refs 1 -weightb 1 "
         "-8x8dct 1 -fast-pskip 1 -wpredp 2 -b:v 1500k -r 30 -s " +
         size + " -pix_fmt yuv420p -c:a aac -b:a 128k -ar 44100 -ac 2 '" + output + "'";
}

double RunFfmpeg(const std::string& input, const std::string& output, const std::string& size) {
  auto t0 = Clock::now();
  if (Shell(FfmpegCommand(input, output, size)) != 0) {
    std::cerr << "ffmpeg failed\n";
    std::exit(1);
  }
  return Seconds(t0, Clock::now());
}

// The options string libx264 writes into its first SEI ("x264 - core ... - options: ..."), or empty.
std::string X264Options(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t at = data.find("x264 - core");
  if (at == std::string::npos) return "";
  size_t opt = data.find("options: ", at);
  if (opt == std::string::npos) return "";
  size_t end = data.find('\0', opt);
  return data.substr(opt, end == std::string::npos ? std::string::npos : end - opt);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string size = argc > 2 ? argv[2] : "1024x576";
  fs::path dir = fs::temp_directory_path() / "encoder_bench";
  fs::create_directories(dir);
  std::string clip = (dir / "clip_1280x720_20s.mp4").string();
  if (!fs::exists(clip)) {
    std::cout << "making the 20 s 1280x720 clip...\n";
    std::string tmp = clip + ".part.mp4";
    if (Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=20 -f lavfi -i "
              "sine=frequency=440:duration=20:sample_rate=48000 -ac 2 -c:v libx264 -preset fast -b:v 4M "
              "-pix_fmt yuv420p -c:a aac -b:a 192k -shortest '" + tmp + "'") != 0)
      return 1;
    fs::rename(tmp, clip);
  }
  std::string ours = (dir / "ours.mp4").string(), theirs = (dir / "ffmpeg.mp4").string();
  if (argc > 3) {
    std::string only = argv[3];
    bool mine = only == "ours";
    if (!mine && only != "ffmpeg") {
      std::cerr << "the third argument is ours or ffmpeg\n";
      return 2;
    }
    for (int i = 0; i < runs; ++i) {
      int who = mine ? RUSAGE_SELF : RUSAGE_CHILDREN;
      double c0 = CpuSeconds(who);
      double t = mine ? RunEncoder(clip, {ours}, 1, size) : RunFfmpeg(clip, theirs, size);
      std::printf("run %d: %s %.2f s (cpu %.1f s)\n", i + 1, mine ? "TFFEncoder" : "ffmpeg", t,
                  CpuSeconds(who) - c0);
    }
    return 0;
  }

  std::vector<double> ratios, tOurs, tTheirs, cpuRatios;
  for (int i = 0; i < runs; ++i) {
    // Alternate which goes first so neither always meets a warm or a busy machine.
    double a, b, ca, cb;
    auto ours1 = [&] {
      double c0 = CpuSeconds(RUSAGE_SELF);
      a = RunEncoder(clip, {ours}, 1, size);
      ca = CpuSeconds(RUSAGE_SELF) - c0;
    };
    auto theirs1 = [&] {
      double c0 = CpuSeconds(RUSAGE_CHILDREN);
      b = RunFfmpeg(clip, theirs, size);
      cb = CpuSeconds(RUSAGE_CHILDREN) - c0;
    };
    if (i % 2 == 0) {
      ours1();
      theirs1();
    } else {
      theirs1();
      ours1();
    }
    tOurs.push_back(a);
    tTheirs.push_back(b);
    ratios.push_back(a / b);
    cpuRatios.push_back(ca / cb);
    std::printf("run %d: TFFEncoder %.2f s (cpu %.1f s), ffmpeg %.2f s (cpu %.1f s), wall ratio %.3f\n", i + 1, a,
                ca, b, cb, a / b);
  }
  std::printf("median: TFFEncoder %.2f s, ffmpeg %.2f s, wall ratio ours/ffmpeg %.3f, cpu ratio %.3f\n",
              Median(tOurs), Median(tTheirs), Median(ratios), Median(cpuRatios));
  std::printf("sizes: ours %ju bytes, ffmpeg %ju bytes\n", static_cast<uintmax_t>(fs::file_size(ours)),
              static_cast<uintmax_t>(fs::file_size(theirs)));
  std::string oursX264 = X264Options(ours), theirsX264 = X264Options(theirs);
  std::printf("x264 options: %s\n", oursX264.empty() ? "not found" : oursX264 == theirsX264 ? "the same" : "DIFFERENT");
  if (oursX264 != theirsX264) std::printf("  ours:   %s\n  ffmpeg: %s\n", oursX264.c_str(), theirsX264.c_str());

  std::vector<std::string> four;
  for (int i = 0; i < 4; ++i) four.push_back((dir / ("four_" + std::to_string(i) + ".mp4")).string());
  double together = RunEncoder(clip, four, 4, size);
  double oneByOne = RunEncoder(clip, four, 1, size);
  std::printf("4 tasks: at once %.2f s, one after another %.2f s, ratio %.3f\n", together, oneByOne,
              together / oneByOne);
  return 0;
}
