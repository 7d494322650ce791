// Time of the item list's probe (open, read the info, decode and scale the thumbnail) per kind of file on one
// thread, so a change to the probe shows where it helps; then all the files PROBE_COPIES times over on as many
// threads as the list uses, without the window.
//   bench_probe_bench [runs=40] FILE...
//   PROBE_COPIES=50 bench_probe_bench 40 FILE...
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BatchRunner.h"
#include "FFDecoder.h"
#include "FFOptions.h"
#include "ItemProbe.h"

namespace {
double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_probe_bench runs FILE...\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  // The allocator as the program has it while it adds files.
  media::TQueueDispatcher dispatcher;
  queue::TBatchRunner runner(dispatcher);
  const queue::TProbingAllocator probing;
  std::vector<std::string> files(argv + 2, argv + argc);
  for (const std::string& file : files) {
    queue::ProbeFile(file, 62, 41);  // warm the caches
    auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    for (int r = 0; r < runs; ++r) ok = queue::ProbeFile(file, 62, 41).Opened && ok;
    const double all = MsSince(t0) / runs;
    // The opening alone (format, stream information, info text).
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < runs; ++r) {
      media::TFFDecoder d;
      d.SetMaxPictureSize(62, 41);
      ok = d.LoadFile(file) && ok;
    }
    std::printf("%-40s %7.2f ms, of which opening %7.2f ms%s\n", file.c_str(), all, MsSince(t0) / runs,
                ok ? "" : "  (failed)");
  }
  if (const char* c = std::getenv("PROBE_COPIES")) {
    std::vector<std::string> all;
    for (int i = 0; i < std::atoi(c); ++i) all.insert(all.end(), files.begin(), files.end());
    const unsigned threads = std::min(16u, std::max(1u, std::thread::hardware_concurrency()) + 2);
    std::atomic<size_t> next{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
      pool.emplace_back([&] {
        for (size_t k; (k = next++) < all.size();) queue::ProbeFile(all[k], 62, 41);
      });
    for (std::thread& t : pool) t.join();
    std::printf("%zu files on %u threads: %.0f ms\n", all.size(), threads, MsSince(t0));
  }
  return 0;
}
