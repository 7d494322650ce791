// The cost of a watermark: the same iPad H.264 conversion with and without a hook that lays a 240x40 text
// picture with alpha over every output picture (as the item list does), one task and four at once.
// Usage: bench_watermark_bench [runs] [WxH]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "FFEncoder.h"
#include "MediaTypes.h"

namespace {

// Takes its own copy, since sorting reorders it. An even count gives the mean of the two middle
// values: 1.02, 1.04, 1.06 and 1.10 give 1.05. The list must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

media::TOutputOptions Ipad(const std::string& file, const std::string& size) {
  media::TOutputOptions oo;
  oo.FileName = file;
  oo.VideoCodec = "libx264";
  oo.VideoPreset = "libx264-default";
  oo.MaxFrameRate = "30";
  oo.FrameSize = size;
  oo.Zoom = "keep";
  oo.VideoBitrate = 1500000;
  oo.AudioCodec = "aac";
  oo.AudioBitrate = 128000;
  oo.AudioSampleRate = 44100;
  oo.AudioChannels = 2;
  oo.AudioVolume = 256;
  // Set for the plain runs as well, so the two kinds of run differ only in whether a handler is
  // assigned and blends.
  oo.VideoOutputHook = true;
  return oo;
}

// Converts the input as the given number of tasks and returns the wall time in seconds. It leaves
// no output behind, and ends the whole process if a task cannot be added.
double Run(const std::string& input, int tasks, bool watermark, const std::string& size, const std::string& dir) {
  media::TQueueDispatcher dispatcher;
  media::TFFEncoder enc(dispatcher);
  bool ended = false;
  enc.OnTerminate = [&](int i, bool finished, bool error, const std::string& msg) {
    // A negative index ends the wait below; any other index is the result of one task, and its
    // failure is printed without stopping the run.
    if (i < 0) ended = true;
    else if (!finished || error) std::cerr << "task " << i << " failed: " << msg << "\n";
  };
  // A white text with a soft edge, as Qt draws it.
  std::vector<uint8_t> text(240 * 40 * 4, 0);
  for (int y = 8; y < 32; ++y)
    for (int x = 4; x < 236; ++x) {
      uint8_t* p = &text[(y * 240 + x) * 4];
      p[0] = p[1] = p[2] = 255;
      // Stripes 6 pixels wide alternate between opaque and partly clear: x from 6 to 11 gets 255,
      // x from 12 to 17 gets 96. Pixels outside the loops keep alpha 0.
      p[3] = ((x / 6) % 2) ? 255 : 96;
    }
  if (watermark)
    enc.OnVideoOutputHook = [&](int, media::THookPicture& pic, int64_t n) {
      // The handler only reads the text buffer, which lives until the wait for the end is over.
      // For a 1024x576 picture the position comes to 512 and 57.
      if (n > 1) pic.BlendRgba(text.data(), 240 * 4, 240, 40, pic.Width() / 2, pic.Height() / 10);
    };
  std::vector<std::string> outs;
  for (int i = 0; i < tasks; ++i) {
    outs.push_back(dir + "/wm_" + std::to_string(i) + (watermark ? "_w" : "_p") + ".mp4");
    std::remove(outs.back().c_str());
    media::TInputOptions io;
    int t = enc.AddTask(input, io);
    if (t < 0 || !enc.SetOutputFile(t, outs.back(), Ipad(outs.back(), size))) {
      std::cerr << enc.LastErrMsg() << "\n";
      std::exit(1);
    }
  }
  // The clock starts once the tasks are set up, so adding them does not count.
  const auto t0 = std::chrono::steady_clock::now();
  enc.StartTask(tasks);
  while (!ended) dispatcher.waitAndProcess(100);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  enc.ClearTasks();
  for (const auto& o : outs) std::remove(o.c_str());
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is no number reads as 0 and becomes 1, so the median has at least one ratio.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string size = argc > 2 ? argv[2] : "1024x576";
  char tmpl[] = "/tmp/wm_bench_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string input = dir + "/src.mp4";
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:d=6 -f lavfi -i sine=d=6 "
                           "-c:v libx264 -preset ultrafast -c:a aac " + input;
  if (std::system(make.c_str()) != 0) return 1;
  for (int tasks : {1, 4}) {
    std::vector<double> ratios;
    for (int r = 0; r < runs; ++r) {
      // Each plain run is followed at once by its marked run, and the ratio is taken per pair, so
      // a slow change in the machine's load touches both sides alike.
      const double plain = Run(input, tasks, false, size, dir);
      const double marked = Run(input, tasks, true, size, dir);
      ratios.push_back(marked / plain);
      std::printf("%d task(s): plain %.2f s, watermarked %.2f s\n", tasks, plain, marked);
    }
    std::printf("%d task(s): watermarked over plain, median of %d: %.3f (goal <= 1.10)\n", tasks, runs,
                Median(ratios));
  }
  // The folder must be empty for rmdir, so the source clip goes first.
  std::remove(input.c_str());
  rmdir(dir.c_str());
  return 0;
}
