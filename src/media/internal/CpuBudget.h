// How many threads each part of the work may take, from the CPUs this process may run on (its affinity, which a
// container, a cgroup or taskset narrows), never from the machine's total.
#pragma once
#include <cstdint>

namespace media {
namespace cpu {

// The CPUs the process may use now (at least 1).
int UsableCpus();

struct TTaskThreads {
  int decoder = 1;  // the video decoder's threads
  int filter = 1;   // the video filters' (scaler's) threads
};

// Threads for one task's decoder and filters. encoderThreads > 0: tasks run together and this one's encoder was
// given that many threads; 0: the task runs alone and its encoder picks its own. pixels: the source picture's.
TTaskThreads TaskThreads(int cpus, int encoderThreads, int64_t pixels);

// Threads that probe files (mostly waiting for the disk and the demuxer) and the player's decoder.
int ProbeThreads(int cpus, int files);
int PlayerDecoderThreads(int cpus);

}  // namespace cpu
}  // namespace media
