// Wall time of the iPad H.264 conversion through TFFEncoder against the ffmpeg command line with the same options
// (the x264 options string in both outputs is compared): one 720p source, one 1080p source, a watermark's cost, four
// at once against four ffmpeg processes at once, and a batch of eight with the default number of tasks at a time
// against ffmpeg one file after another. The last lines sum up every ratio.
//   bench_encoder_bench [runs=5] [size=1024x576] [ours|ffmpeg]
// A third argument runs only that side, `runs` times, with no comparison (for profiling one side alone); `four`
// runs only our four at once (FOUR_SOURCE=file converts that file instead).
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
#include "BatchRunner.h"
#include "BenchTools.h"
#include "FFOptions.h"
#include "MediaTypes.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {


double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }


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
                  const std::string& size, bool watermark = false) {
  media::TQueueDispatcher dispatcher;
  media::TFFEncoder enc(dispatcher);
  // TASK_THREADS=n gives each task's video encoder n threads (the item list gives each a share of the cores).
  if (const char* t = std::getenv("TASK_THREADS")) enc.TaskThreads = std::atoi(t);
  else if (parallel > 1) enc.TaskThreads = queue::EncoderThreadsFor(std::min<int>(parallel, outputs.size()));
  // A white text with a soft edge, 240x40, laid over every picture from the second on, as the item list does.
  std::vector<uint8_t> text(240 * 40 * 4, 0);
  for (int y = 8; y < 32; ++y)
    for (int x = 4; x < 236; ++x) {
      uint8_t* p = &text[(y * 240 + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = ((x / 6) % 2) ? 255 : 96;
    }
  if (watermark)
    enc.OnVideoOutputHook = [&text](int, media::THookPicture& pic, int64_t n) {
      if (n > 1) pic.BlendRgba(text.data(), 240 * 4, 240, 40, pic.Width() / 2, pic.Height() / 10);
    };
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
    fs::remove(out);  // outputs are created exclusively
    media::TInputOptions io;
    io.FileName = input;
    int idx = enc.AddTask(input, io);
    auto oo = IpadOptions(out, size);
    oo.VideoOutputHook = watermark;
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
  if (bench::Shell(FfmpegCommand(input, output, size)) != 0) {
    std::cerr << "ffmpeg failed\n";
    std::exit(1);
  }
  return Seconds(t0, Clock::now());
}

// A 25 fps test picture with a tone, made once and kept in dir for later runs; empty when ffmpeg fails.
std::string MakeClip(const fs::path& dir, const std::string& size, int seconds, const std::string& bitrate) {
  const std::string clip = (dir / ("clip_" + size + "_" + std::to_string(seconds) + "s.mp4")).string();
  if (fs::exists(clip)) return clip;
  std::cout << "making the " << seconds << " s " << size << " clip...\n";
  const std::string tmp = clip + ".part.mp4", s = std::to_string(seconds);
  if (bench::Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25:duration=" + s +
                   " -f lavfi -i sine=frequency=440:duration=" + s + ":sample_rate=48000 -ac 2 -c:v libx264 "
                   "-preset fast -b:v " + bitrate + " -pix_fmt yuv420p -c:a aac -b:a 192k -shortest '" + tmp + "'") != 0)
    return "";
  fs::rename(tmp, clip);
  return clip;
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
  // The allocator set up as the program and video-convert have it.
  media::TQueueDispatcher setupDispatcher;
  queue::TBatchRunner setup(setupDispatcher);
  fs::path dir = fs::temp_directory_path() / "encoder_bench";
  fs::create_directories(dir);
  const std::string clip = MakeClip(dir, "1280x720", 20, "4M");
  if (clip.empty()) return 1;
  std::string ours = (dir / "ours.mp4").string(), theirs = (dir / "ffmpeg.mp4").string();
  if (argc > 3 && std::string(argv[3]) == "four") {
    std::vector<std::string> four;
    for (int i = 0; i < 4; ++i) four.push_back((dir / ("four_" + std::to_string(i) + ".mp4")).string());
    const std::string src = std::getenv("FOUR_SOURCE") ? std::getenv("FOUR_SOURCE") : clip;
    for (int i = 0; i < runs; ++i) std::printf("four at once: %.2f s\n", RunEncoder(src, four, 4, size));
    for (const auto& o : four) fs::remove(o);
    return 0;
  }
  if (argc > 3) {
    std::string only = argv[3];
    bool mine = only == "ours";
    if (!mine && only != "ffmpeg") {
      std::cerr << "the third argument is ours or ffmpeg\n";
      return 2;
    }
    for (int i = 0; i < runs; ++i) {
      int who = mine ? RUSAGE_SELF : RUSAGE_CHILDREN;
      double c0 = bench::CpuSeconds(who);
      double t = mine ? RunEncoder(clip, {ours}, 1, size) : RunFfmpeg(clip, theirs, size);
      std::printf("run %d: %s %.2f s (cpu %.1f s)\n", i + 1, mine ? "TFFEncoder" : "ffmpeg", t,
                  bench::CpuSeconds(who) - c0);
    }
    return 0;
  }

  std::vector<double> ratios, tOurs, tTheirs, cpuRatios;
  for (int i = 0; i < runs; ++i) {
    // Alternate which goes first so neither always meets a warm or a busy machine.
    double a, b, ca, cb;
    auto ours1 = [&] {
      double c0 = bench::CpuSeconds(RUSAGE_SELF);
      a = RunEncoder(clip, {ours}, 1, size);
      ca = bench::CpuSeconds(RUSAGE_SELF) - c0;
    };
    auto theirs1 = [&] {
      double c0 = bench::CpuSeconds(RUSAGE_CHILDREN);
      b = RunFfmpeg(clip, theirs, size);
      cb = bench::CpuSeconds(RUSAGE_CHILDREN) - c0;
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

  // A 1080p source into the same frame.
  const std::string clip1080 = MakeClip(dir, "1920x1080", 10, "8M");
  if (clip1080.empty()) return 1;
  // Each comparison alternates which side goes first: the first run after a quieter spell meets a colder machine.
  std::vector<double> r1080, rMark;
  for (int i = 0; i < runs; ++i) {
    double a, b, plain, marked;
    if (i % 2 == 0) {
      a = RunEncoder(clip1080, {ours}, 1, size);
      b = RunFfmpeg(clip1080, theirs, size);
      plain = RunEncoder(clip, {ours}, 1, size);
      marked = RunEncoder(clip, {ours}, 1, size, true);
    } else {
      b = RunFfmpeg(clip1080, theirs, size);
      a = RunEncoder(clip1080, {ours}, 1, size);
      marked = RunEncoder(clip, {ours}, 1, size, true);
      plain = RunEncoder(clip, {ours}, 1, size);
    }
    r1080.push_back(a / b);
    rMark.push_back(marked / plain);
  }
  std::vector<std::string> four, fourTheirs, eight;
  for (int i = 0; i < 4; ++i) four.push_back((dir / ("four_" + std::to_string(i) + ".mp4")).string());
  for (int i = 0; i < 4; ++i) fourTheirs.push_back((dir / ("four_ffmpeg_" + std::to_string(i) + ".mp4")).string());
  for (int i = 0; i < 8; ++i) eight.push_back((dir / ("eight_" + std::to_string(i) + ".mp4")).string());
  const int jobs = queue::DefaultJobs();
  std::vector<double> rFour, rFourMark, rEight;
  auto fourFfmpeg = [&] {
    std::string all = "(";
    for (const auto& o : fourTheirs) all += FfmpegCommand(clip, o, size) + " & ";
    all += "wait)";
    auto t0 = Clock::now();
    if (bench::Shell(all) != 0) std::exit(1);
    return Seconds(t0, Clock::now());
  };
  for (int i = 0; i < std::max(2, runs); ++i) {
    double together, togetherMarked, theirsTogether;
    if (i % 2 == 0) {
      together = RunEncoder(clip, four, 4, size);
      togetherMarked = RunEncoder(clip, four, 4, size, true);
      theirsTogether = fourFfmpeg();
    } else {
      theirsTogether = fourFfmpeg();
      togetherMarked = RunEncoder(clip, four, 4, size, true);
      together = RunEncoder(clip, four, 4, size);
    }
    rFour.push_back(together / theirsTogether);
    rFourMark.push_back(togetherMarked / together);
    std::printf("four at once: ours %.2f s (watermarked %.2f s), four ffmpeg processes %.2f s\n", together,
                togetherMarked, theirsTogether);
  }
  for (int i = 0; i < std::max(1, runs / 2); ++i) {
    double batch = 0, theirsBatch = 0;
    auto oursBatch = [&] { batch = RunEncoder(clip, eight, jobs, size); };
    auto ffmpegBatch = [&] {
      auto t0 = Clock::now();
      for (const auto& o : eight)
        if (bench::Shell(FfmpegCommand(clip, o, size)) != 0) std::exit(1);
      theirsBatch = Seconds(t0, Clock::now());
    };
    if (i % 2 == 0) {
      oursBatch();
      ffmpegBatch();
    } else {
      ffmpegBatch();
      oursBatch();
    }
    rEight.push_back(batch / theirsBatch);
  }
  std::printf("\nratios, ours over theirs (medians; lower is better)\n");
  std::printf("  one 720p conversion                          %.3f  (goal <= 0.90)\n", Median(ratios));
  std::printf("  one 1080p source                             %.3f  (goal <= 0.90)\n", Median(r1080));
  std::printf("  watermarked over plain, one task             %.3f  (goal <= 1.10)\n", Median(rMark));
  std::printf("  watermarked over plain, four at once         %.3f  (goal <= 1.10)\n", Median(rFourMark));
  std::printf("  four at once over four ffmpeg processes      %.3f  (goal <= 0.90)\n", Median(rFour));
  std::printf("  eight, %d at a time, over ffmpeg one by one   %.3f  (goal <= 0.60)\n", jobs, Median(rEight));
  std::printf("  (adding files against ffprobe: bench_add_bench)\n");
  for (const auto& o : four) fs::remove(o);
  for (const auto& o : fourTheirs) fs::remove(o);
  for (const auto& o : eight) fs::remove(o);
  return 0;
}
