/*
 * Stores a media position together with the steady-clock instant at which it held, so a read only
 * adds the time passed since and nothing has to tick. One mutex guards that pair, its validity,
 * the paused flag and the timeline number.
 */
#include "player/MediaClock.h"

#include <chrono>

namespace media {
namespace player {

int64_t TMediaClock::NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void TMediaClock::Reset(int serial) {
  std::lock_guard<std::mutex> lock(mutex_);
  serial_ = serial;
  valid_ = false;
  pts_ = 0;
  stamp_ = NowUs();
}

void TMediaClock::Set(int64_t pts, int serial) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (serial != serial_) return;
  pts_ = pts;
  stamp_ = NowUs();
  valid_ = true;
}

bool TMediaClock::SetIfInvalid(int64_t pts, int serial) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (serial != serial_ || valid_) return false;
  pts_ = pts;
  stamp_ = NowUs();
  valid_ = true;
  return true;
}

int64_t TMediaClock::GetLocked(int64_t now) const {
  if (!valid_) return 0;
  return paused_ ? pts_ : pts_ + (now - stamp_);
}

int64_t TMediaClock::Get(bool* valid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (valid) *valid = valid_;
  return GetLocked(NowUs());
}

void TMediaClock::SetPaused(bool paused) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (paused == paused_) return;
  const int64_t now = NowUs();
  // The position is worked out under the old state before the flag changes. With pts_ 2000000
  // stamped 500000 us ago, pausing stores 2500000; resuming renews stamp_, so the pause itself is
  // not counted.
  pts_ = GetLocked(now);
  stamp_ = now;
  paused_ = paused;
}

int TMediaClock::Serial() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return serial_;
}

}  // namespace player
}  // namespace media
