// The playback clock: media time in microseconds that runs on the system clock between corrections.
// The sound output corrects it with the time of the sample being heard (sound is the master); without sound
// nothing corrects it and it is the system clock. Every call is thread-safe.
#pragma once
#include <cstdint>
#include <mutex>

namespace media {
namespace player {

class TMediaClock {
 public:
  // Monotonic system time in microseconds.
  static int64_t NowUs();

  // Invalidates the clock for a new timeline (open or seek); Set calls of older timelines are ignored after it.
  void Reset(int serial);
  // The media time now is pts; ignored when serial is not the clock's timeline.
  void Set(int64_t pts, int serial);
  // As Set, but only when nothing has set the clock on this timeline yet. True when it set it.
  bool SetIfInvalid(int64_t pts, int serial);
  // The media time now; *valid false (and 0) while nothing has set it since the last Reset.
  int64_t Get(bool* valid = nullptr) const;
  // A paused clock stands still; resuming continues from where it stood.
  void SetPaused(bool paused);
  int Serial() const;

 private:
  int64_t GetLocked(int64_t now) const;

  mutable std::mutex mutex_;
  int serial_ = 0;
  bool valid_ = false;
  bool paused_ = false;
  int64_t pts_ = 0;    // media time at stamp_
  int64_t stamp_ = 0;  // system time of the last Set (or of the pause change)
};

}  // namespace player
}  // namespace media
