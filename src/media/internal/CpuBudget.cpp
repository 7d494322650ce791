#include "internal/CpuBudget.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace media {
namespace cpu {

int UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  if (n <= 0) n = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  return std::max(1, n);
}

TTaskThreads TaskThreads(int cpus, int encoderThreads, int64_t pixels) {
  cpus = std::max(1, cpus);
  TTaskThreads t;
  if (encoderThreads > 0) {
    // Tasks that share the cores keep them busy already: threads inside the filters then cost more than they
    // give (a 720p source scaled on 6 threads takes 3 % more of the machine), except for sources big enough that
    // scaling on one thread would hold the task back.
    t.decoder = std::max(2, encoderThreads / 2);
    t.filter = static_cast<int>(std::clamp<int64_t>(pixels / (1920 * 1080 / 2), 1, std::min(8, encoderThreads)));
  } else {
    // x264 alone takes about 1.5 threads per core; a scaler on every core on top of that oversubscribes the
    // machine. Measured on 7 cores of a quiet machine (medians of 5 interleaved runs, iPad 1024x576): a decoder
    // thread per core against 4 was 3 % faster for a grainy 720p source, 5 % for 4K, the same for clean 720p
    // and 1080p (14 MB more for 720p, 93 MB for 4K); more than 8 was not measured. The scaler runs beside the
    // decoder in the reading thread: one thread per 1080p of picture, up to 3 (4K on 7 cores: 3 threads 5 %
    // faster than 1, 2 the same as 3; 1080p: 2 the same as 1).
    t.decoder = std::clamp(cpus, 2, 8);
    t.filter = static_cast<int>(std::clamp<int64_t>(pixels / (1920 * 1080), 1, std::clamp(cpus / 2, 1, 3)));
  }
  t.decoder = std::min(t.decoder, cpus);
  t.filter = std::min(t.filter, cpus);
  return t;
}

int ProbeThreads(int cpus, int files) {
  return std::max(1, std::min({files, 16, std::max(1, cpus) + 2}));
}

int PlayerDecoderThreads(int cpus) { return std::clamp(cpus, 1, 4); }

}  // namespace cpu
}  // namespace media
