#pragma once
#include <cstdint>

namespace profiles {

// The trim of one job.
class TDurationEft {
 public:
  bool Enabled = false;
  int64_t StartTime = 0;  // µs, media time
  int32_t SelStart = 0;   // seek-bar steps, for showing the trim again
  int64_t Duration = 0;   // µs
  int32_t SelEnd = 0;
};

}  // namespace profiles
