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
    // x264 alone takes about 1.5 threads per core; the decoder's automatic count (cores + 1) and a scaler on
    // every core on top of that oversubscribe the machine. On 7 cores 4 decoder threads and 1 scaler thread
    // were faster than the automatic counts and took 17 MB less; a scaler thread per 1080p of picture keeps
    // big sources from waiting for it.
    t.decoder = std::clamp((cpus + 1) / 2, 2, 16);
    t.filter = static_cast<int>(std::clamp<int64_t>(pixels / (1920 * 1080), 1, std::max(1, cpus / 4)));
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
