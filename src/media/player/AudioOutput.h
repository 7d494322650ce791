// The sound output of one player: a small queue of decoded samples that the SDL device's callback pulls from.
// The callback pads with silence when the queue runs dry, applies volume and mute as it copies, and stamps the
// clock with the media time of the sample being heard, which makes sound the master clock.
// Without a device (none can be opened) the output paces itself on the clock and discards what it gets, so that
// sound-only media still advance in real time.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "player/MediaClock.h"

namespace media {
namespace player {

// Initialises SDL's audio part once for the process; later calls return the first result. Thread-safe.
bool EnsureSdlAudio(std::string* why);

class TAudioOutput {
 public:
  TAudioOutput(TMediaClock& clock, const std::atomic<int>& volume, const std::atomic<bool>& mute);
  ~TAudioOutput();
  TAudioOutput(const TAudioOutput&) = delete;
  TAudioOutput& operator=(const TAudioOutput&) = delete;

  // Opens a device for about this rate and channel count, starting paused. False (and *why) when none can be
  // opened; the output then works without a device. Rate() and Channels() are what Push expects either way.
  bool Open(int rate, int channels, std::string* why);
  void Close();
  bool HasDevice() const { return device_ != 0; }
  int Rate() const { return rate_; }
  int Channels() const { return channels_; }

  // Queues interleaved signed 16-bit samples that begin at media time pts on timeline serial. Blocks while
  // enough is queued (or, without a device, until the clock reaches pts). False when cancelled() became true.
  bool Push(const uint8_t* data, int bytes, int64_t pts, int serial, const std::function<bool()>& cancelled);
  // A new timeline: queued samples of older ones are dropped. With hold, the new samples wait (silence plays)
  // until Release(serial), or at most a second: so sound does not run ahead while the first picture decodes.
  void Flush(int serial, bool hold);
  void Release(int serial);
  void SetPaused(bool paused);
  // Every queued sample has gone to the device.
  bool Drained() const;
  // Wakes a blocked Push so that it checks cancelled() again.
  void Wake();

 private:
  static void Callback(void* self, uint8_t* stream, int len);
  void Fill(uint8_t* stream, int len);
  // Whether new samples still wait for Release; ends the hold once it has lasted too long. Under mutex_.
  bool HoldingLocked();

  struct Chunk {
    std::vector<uint8_t> data;
    size_t offset = 0;
    int64_t pts = 0;
    int serial = 0;
  };

  TMediaClock& clock_;
  const std::atomic<int>& volume_;
  const std::atomic<bool>& mute_;
  uint32_t device_ = 0;
  int rate_ = 44100;
  int channels_ = 2;
  int64_t bytesPerSec_ = 44100 * 4;
  int64_t deviceBufferBytes_ = 0;
  int64_t maxQueuedBytes_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::deque<Chunk> chunks_;
  int64_t queuedBytes_ = 0;
  int serial_ = 0;
  bool held_ = false;
  int64_t heldSince_ = 0;
};

}  // namespace player
}  // namespace media
