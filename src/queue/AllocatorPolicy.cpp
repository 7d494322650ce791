/*
 * Keeps two counts of living guard objects under one mutex and derives the malloc settings from
 * both after each change, so overlapping runs and adds may begin and end in any order.
 */
#include "AllocatorPolicy.h"

#include <malloc.h>

#include <mutex>

namespace queue {
namespace {

std::mutex PolicyMutex;
int RunsConverting = 0;
int AddsProbing = 0;

// With PolicyMutex held.
void ApplyLocked() {
  // While a run and an add overlap, the else branch applies; once the run ends, the add still
  // probing gets the large thresholds.
  if (AddsProbing > 0 && RunsConverting == 0) {
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  } else {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  }
  mallopt(M_ARENA_MAX, 8);
}

void Count(int& counter, int change) {
  std::lock_guard<std::mutex> lock(PolicyMutex);
  counter += change;
  ApplyLocked();
}

}  // namespace

void ReleaseFreeMemory() { malloc_trim(0); }

void ApplyAllocatorPolicy() {
  std::lock_guard<std::mutex> lock(PolicyMutex);
  ApplyLocked();
}

TConvertingAllocator::TConvertingAllocator() { Count(RunsConverting, +1); }
TConvertingAllocator::~TConvertingAllocator() { Count(RunsConverting, -1); }

TProbingAllocator::TProbingAllocator() { Count(AddsProbing, +1); }
TProbingAllocator::~TProbingAllocator() { Count(AddsProbing, -1); }

}  // namespace queue
