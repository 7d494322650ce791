// CPU cost of the preview player: plays a 1280x720 clip into a 220x157 surface for 10 seconds and compares the
// process CPU time per second of media with ffmpeg decoding and scaling the same clip at real time. Then the
// answer to the seek bar: the time from each of a series of seeks (as a click on the bar asks for) to the report
// of its target, which is when the thumb and the time text show the new place.
// Runs pinned to 2 cores by default (--cores N to change); SDL_AUDIODRIVER=dummy is set unless already set.
//
//   bench_player_bench [--cores N] [--seconds S] [--seeks N] [--clip FILE]
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "BenchTools.h"
#include "FFPlayer.h"
#include "MediaTypes.h"

using namespace media;

namespace {

// Copies every picture, as the panel does.
class TCopyingSurface : public IVideoSurface {
 public:
  void Present(const TBitmap& picture, int, int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    copy_ = picture.Pixels;
    width_ = picture.Width;
    height_ = picture.Height;
    count_++;
  }
  void Clear() override {}
  int Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  int count_ = 0;
  int width_ = 0;
  int height_ = 0;

 private:
  std::mutex mutex_;
  std::vector<uint8_t> copy_;
};


bool PinToCores(int cores) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return false;
  cpu_set_t want;
  CPU_ZERO(&want);
  int taken = 0;
  for (int c = 0; c < CPU_SETSIZE && taken < cores; c++)
    if (CPU_ISSET(c, &allowed)) {
      CPU_SET(c, &want);
      taken++;
    }
  return taken == cores && sched_setaffinity(0, sizeof(want), &want) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int cores = 2;
  double seconds = 10;
  int seeks = 20;
  std::string clip = (std::filesystem::temp_directory_path() / "player_bench_1280x720_12s.mp4").string();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--cores")) cores = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seeks")) seeks = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--clip")) clip = argv[i + 1];
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (cores > 0 && !PinToCores(cores)) std::printf("could not pin to %d cores; running unpinned\n", cores);

  if (!std::filesystem::exists(clip)) {
    // Noise keeps the bit rate of a real film (about 3 Mbit/s at 720p), which is what decoding costs follow.
    std::string cmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=12 "
        "-f lavfi -i sine=frequency=440:duration=12 -vf noise=alls=12:allf=t -c:v libx264 -preset veryfast "
        "-b:v 3M -pix_fmt yuv420p -c:a aac -ac 2 -b:a 128k '" + clip + "'";
    std::printf("making %s\n", clip.c_str());
    if (bench::Shell(cmd) != 0) {
      std::fprintf(stderr, "ffmpeg could not make the clip\n");
      return 1;
    }
  }

  TQueueDispatcher dispatcher;
  TFFPlayer player(dispatcher);
  if (!player.LoadAVLib("LibAV")) {
    std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
    return 1;
  }
  TCopyingSurface surface;
  int positions = 0;
  player.OnFileOpen = [](int64_t, int, int, int& sw, int& sh) {
    sw = 220;
    sh = 157;
  };
  player.OnPosition = [&](int64_t) { positions++; };

  const double cpu0 = bench::CpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  if (!player.Open(clip, &surface)) {
    std::fprintf(stderr, "open failed: %s\n", player.LastErrMsg().c_str());
    return 1;
  }
  const double openSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  double firstPictureSec = -1;
  const auto until = wall0 + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until && player.State() != psEnd) {
    dispatcher.waitAndProcess(5);
    if (firstPictureSec < 0 && surface.Count() > 0)
      firstPictureSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double media = player.Position() / 1e6;
  TPlayerStats stats = player.Stats();
  const double cpuPlayer = bench::CpuSeconds() - cpu0;

  // Seeks spread over the clip in a scrambled order, one after the other's report, while playing.
  std::vector<double> answers;
  int lost = 0;
  int64_t reported = -1;
  player.OnPosition = [&](int64_t pos) {
    positions++;
    reported = pos;
  };
  const int64_t duration = player.Duration();
  for (int i = 0; i < seeks && duration > 0; i++) {
    const int64_t target = duration * ((i * 7) % 20 + 1) / 22;
    reported = -1;
    const auto t0 = std::chrono::steady_clock::now();
    player.Seek(target);
    while (reported != target && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5))
      dispatcher.waitAndProcess(1);
    if (reported != target) lost++;
    else answers.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1000);
  }
  player.Stop(true);

  // ffmpeg: decode sound and picture, scale the picture to the same 220x124 RGB at real time, write nothing.
  const double child0 = bench::CpuSeconds(RUSAGE_CHILDREN);
  char limit[32];
  std::snprintf(limit, sizeof limit, "%.3f", media > 0 ? media : seconds);
  std::string ref = "ffmpeg -nostdin -hide_banner -loglevel error -re -t " + std::string(limit) + " -threads 4 -i '" +
                    clip + "' -vf scale=220:124:flags=bilinear,format=rgb24 -c:a pcm_s16le -f null -";
  const auto ref0 = std::chrono::steady_clock::now();
  int rc = bench::Shell(ref);
  const double refWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - ref0).count();
  const double cpuRef = bench::CpuSeconds(RUSAGE_CHILDREN) - child0;

  const double expected = media * 25;
  std::printf("cores %d, clip %s\n", cores, clip.c_str());
  std::printf("player: %.2f s media in %.2f s wall; pictures presented %lld of ~%.0f (late %lld, dropped %lld); "
              "last picture %dx%d; %d position events\n",
              media, wall, static_cast<long long>(stats.Presented), expected, static_cast<long long>(stats.Late),
              static_cast<long long>(stats.Dropped), surface.width_, surface.height_, positions);
  std::printf("open %.3f s, first picture after %.3f s\n", openSec, firstPictureSec);
  std::printf("player CPU: %.3f s = %.3f s per media second (%.1f%% of one core)\n", cpuPlayer,
              media > 0 ? cpuPlayer / media : 0.0, media > 0 ? 100 * cpuPlayer / media : 0.0);
  if (rc == 0)
    std::printf("ffmpeg -re decode+scale CPU: %.3f s in %.2f s wall = %.3f s per media second; player/ffmpeg %.2f\n",
                cpuRef, refWall, media > 0 ? cpuRef / media : 0.0, cpuRef > 0 ? cpuPlayer / cpuRef : 0.0);
  else
    std::printf("ffmpeg reference run failed (exit %d)\n", rc);
  if (!answers.empty()) {
    std::sort(answers.begin(), answers.end());
    std::printf("seek answer (seek to the report of its target) over %zu seeks: median %.0f ms, max %.0f ms; "
                "%d without an answer in 5 s\n",
                answers.size(), answers[answers.size() / 2], answers.back(), lost);
  }
  const bool realTime = media >= 0.95 * std::min(wall, 12.0) - 0.3 && stats.Dropped * 20 <= stats.Presented;
  std::printf("%s\n", realTime ? "keeps up in real time" : "DOES NOT keep up in real time");
  return realTime && lost == 0 ? 0 : 2;
}
