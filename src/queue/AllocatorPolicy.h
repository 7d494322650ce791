// The process-wide malloc policy, set by what the process does at the moment: conversions, probes, or neither.
//
// Why (glibc's allocator, measured with bench_memory_bench, bench_add_bench and bench_probe_bench):
// - Conversions free picture buffers on many threads (x264 alone runs about 1.5 threads per core per task). glibc
//   raises its mmap threshold to their size on the first free and from then on keeps every freed picture in the
//   arena of the thread that freed it, a few MB per encoder thread for good: hundreds of MB after a batch. So,
//   except while only probes run, big buffers are mapped and go back to the system when freed; the codecs pool
//   their buffers, so this costs no mapping per picture. A few arenas (8) serve the codec threads as fast as one
//   each and leave far less behind.
// - Probing is the opposite: every probe opens fresh decoders, and mapping their pictures anew each time costs a
//   page fault per 4 KB, a third of the time of adding many files. While an add probes and no run converts, big
//   buffers are reused from the heap instead; the heap is trimmed once the add is over.
// - What glibc still holds after a run, a clear or an add goes back with ReleaseFreeMemory.
// Plain logic, no Qt; safe to call from any thread.
#pragma once

namespace queue {

// Hands the heap's free pages back to the system.
void ReleaseFreeMemory();

// Sets the thresholds for what the process does now; called once before the first run or probe.
void ApplyAllocatorPolicy();

// While one lives, a conversion run is under way (the big buffers go back when freed).
class TConvertingAllocator {
 public:
  TConvertingAllocator();
  ~TConvertingAllocator();
  TConvertingAllocator(const TConvertingAllocator&) = delete;
  TConvertingAllocator& operator=(const TConvertingAllocator&) = delete;
};

// While one lives and no run converts, freed picture buffers stay in the heap for the next probe instead of going
// back to the system (an add opens fresh decoders for every file). The heap is trimmed with ReleaseFreeMemory.
class TProbingAllocator {
 public:
  TProbingAllocator();
  ~TProbingAllocator();
  TProbingAllocator(const TProbingAllocator&) = delete;
  TProbingAllocator& operator=(const TProbingAllocator&) = delete;
};

}  // namespace queue
