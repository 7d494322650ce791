/*
 * Plays 16-bit samples through SDL and keeps the media clock in step with what is heard. Push
 * queues chunks on the caller's thread and waits while the queue is full; SDL's audio thread runs
 * Fill, which takes them out, applies the volume and stamps the clock. mutex_ guards the queue,
 * the serial and the hold, and room_ wakes waiting pushes. Flush starts a new serial, after which
 * samples of an older one are dropped. Without a device, Push paces itself by the clock instead.
 */
#include "player/AudioOutput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace media {
namespace player {

namespace {
// Longest time a hold may keep the output silent, one second, in case Release doesn't come.
constexpr int64_t kMaxHoldUs = 1000000;
}  // namespace

// The first outcome is final: after a failure later calls return the same text without trying
// again.
bool EnsureSdlAudio(std::string* why) {
  // SDL's audio part is process-wide by nature; initialise it once and share the outcome with every player.
  static std::mutex mutex;
  static bool done = false;
  static bool ok = false;
  static std::string error;
  std::lock_guard<std::mutex> lock(mutex);
  if (!done) {
    done = true;
    ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!ok) error = SDL_GetError();
  }
  if (!ok && why) *why = error;
  return ok;
}

// volume_ and mute_ refer to the caller's atomics, which therefore must outlive this object;
// changes to them take effect at the next callback.
TAudioOutput::TAudioOutput(TMediaClock& clock, const std::atomic<int>& volume, const std::atomic<bool>& mute)
    : clock_(clock), volume_(volume), mute_(mute) {}

TAudioOutput::~TAudioOutput() { Close(); }

bool TAudioOutput::Open(int rate, int channels, std::string* why) {
  Close();
  rate_ = rate > 0 ? rate : 44100;
  channels_ = std::clamp(channels, 1, 2);
  // Two bytes per sample. These values are set before SDL is tried, so rate and size figures stay
  // usable when opening fails and Push runs without a device.
  bytesPerSec_ = static_cast<int64_t>(rate_) * channels_ * 2;
  deviceBufferBytes_ = 0;
  maxQueuedBytes_ = bytesPerSec_ / 5;

  std::string initError;
  if (!EnsureSdlAudio(&initError)) {
    if (why) *why = initError;
    return false;
  }
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = rate_;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(channels_);
  // About 20 ms per callback: volume and mute changes are heard at once, the clock is stamped often.
  int samples = 256;
  while (samples * 50 < rate_) samples *= 2;
  // Doubling stops at the first power of two that covers a fiftieth of a second: for 44100 Hz, 512
  // * 50 is too small and 1024 * 50 is enough, so 1024 samples or about 23 ms.
  want.samples = static_cast<Uint16>(samples);
  want.callback = &TAudioOutput::Callback;
  want.userdata = this;
  // The device may change rate and channel count but not the sample format, so SDL converts that
  // itself and Fill can rely on signed 16-bit.
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                              SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (dev == 0) {
    if (why) *why = SDL_GetError();
    return false;
  }
  if (have.channels < 1 || have.channels > 2) {
    // The caller converts to what we report; keep to mono or stereo.
    SDL_CloseAudioDevice(dev);
    // Channel changes are not allowed this time, so SDL maps stereo to whatever the device has.
    want.channels = 2;
    dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev == 0) {
      if (why) *why = SDL_GetError();
      return false;
    }
  }
  // SDL opens a device paused; nothing is played until SetPaused(false).
  device_ = dev;
  rate_ = have.freq;
  channels_ = have.channels;
  bytesPerSec_ = static_cast<int64_t>(rate_) * channels_ * 2;
  deviceBufferBytes_ = have.size;
  // A fifth of a second, but at least two device buffers, so that one large callback cannot empty
  // the queue.
  maxQueuedBytes_ = std::max<int64_t>(bytesPerSec_ / 5, 2 * deviceBufferBytes_);
  return true;
}

// The device is closed before mutex_ is taken: closing waits for the callback, and the callback
// needs that mutex, so the other order could deadlock.
void TAudioOutput::Close() {
  if (device_) {
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  chunks_.clear();
  queuedBytes_ = 0;
}

// False means cancelled, and nothing else. Samples dropped because of a seek return true, so the
// caller simply goes on.
bool TAudioOutput::Push(const uint8_t* data, int bytes, int64_t pts, int serial,
                        const std::function<bool()>& cancelled) {
  if (bytes <= 0) return !cancelled();
  if (!device_) {
    // No device: wait until the clock reaches the samples, as if they were being heard now.
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (cancelled()) return false;
      if (serial != serial_) return true;
      if (HoldingLocked()) {
        room_.wait_for(lock, std::chrono::milliseconds(20));
        continue;
      }
      bool valid = false;
      int64_t now = clock_.Get(&valid);
      if (!valid) clock_.SetIfInvalid(pts, serial);
      int64_t ahead = pts - now;
      if (valid && ahead <= 0) return true;
      if (valid && ahead > 10000000) clock_.Set(pts, serial);  // a jump in the timestamps, not a long wait
      // The wait is kept between 1 and 20 ms, so a cancel, a new serial or a clock change is
      // noticed soon even without a wake-up.
      room_.wait_for(lock, std::chrono::microseconds(std::clamp<int64_t>(ahead, 1000, 20000)));
    }
  }
  Chunk c;
  c.data.assign(data, data + bytes);
  c.pts = pts;
  c.serial = serial;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (cancelled()) return false;
    if (serial != serial_) return true;  // a seek made these samples stale
    // Tests the fill before adding, so the queue may pass the limit by one chunk, and a chunk
    // larger than the limit still gets in.
    if (queuedBytes_ < maxQueuedBytes_) break;
    room_.wait_for(lock, std::chrono::milliseconds(20));
  }
  queuedBytes_ += bytes;
  chunks_.push_back(std::move(c));
  return true;
}

// Serial, queue and hold change under one lock, so the callback cannot see the new serial with the
// old fill count.
void TAudioOutput::Flush(int serial, bool hold) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    serial_ = serial;
    chunks_.clear();
    queuedBytes_ = 0;
    held_ = hold;
    heldSince_ = TMediaClock::NowUs();
  }
  room_.notify_all();
}

void TAudioOutput::Release(int serial) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A late release for an earlier serial must not end the hold of a newer seek.
    if (serial == serial_) held_ = false;
  }
  room_.notify_all();
}

// The caller must hold mutex_. An expired hold is cleared here for good, not just ignored once.
bool TAudioOutput::HoldingLocked() {
  if (held_ && TMediaClock::NowUs() - heldSince_ >= kMaxHoldUs) held_ = false;
  return held_;
}

void TAudioOutput::SetPaused(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

// Speaks of the queue alone; the last samples may still be in the device's buffer.
bool TAudioOutput::Drained() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queuedBytes_ == 0;
}

// Lets a waiting Push test cancelled() at once and not after its timeout.
void TAudioOutput::Wake() { room_.notify_all(); }

void TAudioOutput::Callback(void* self, uint8_t* stream, int len) {
  static_cast<TAudioOutput*>(self)->Fill(stream, len);
}

void TAudioOutput::Fill(uint8_t* stream, int len) {
  // Needed on every path: a hold, a short queue or zero volume leaves bytes untouched, and
  // SDL_MixAudioFormat adds to what is there.
  std::memset(stream, 0, static_cast<size_t>(len));  // silence for signed 16-bit
  const int volume = mute_.load() ? 0 : std::clamp(volume_.load(), 0, SDL_MIX_MAXVOLUME);
  int written = 0;
  bool heard = false;
  int64_t endPts = 0;
  int endSerial = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (HoldingLocked()) return;
    while (written < len && !chunks_.empty()) {
      Chunk& c = chunks_.front();
      size_t left = c.data.size() - c.offset;
      if (c.serial != serial_) {
        queuedBytes_ -= static_cast<int64_t>(left);
        chunks_.pop_front();
        continue;
      }
      size_t n = std::min(left, static_cast<size_t>(len - written));
      const uint8_t* src = c.data.data() + c.offset;
      if (volume == SDL_MIX_MAXVOLUME)
        std::memcpy(stream + written, src, n);
      else if (volume > 0)
        SDL_MixAudioFormat(stream + written, src, AUDIO_S16SYS, static_cast<Uint32>(n), volume);
      // Muted samples are used up like audible ones, so the clock keeps running without sound.
      c.offset += n;
      written += static_cast<int>(n);
      queuedBytes_ -= static_cast<int64_t>(n);
      // End time of the part used so far: an offset of 17640 bytes at 176400 bytes per second lies
      // 100000 µs after the chunk's pts.
      endPts = c.pts + static_cast<int64_t>(c.offset) * 1000000 / bytesPerSec_;
      endSerial = c.serial;
      heard = true;
      if (c.offset == c.data.size()) chunks_.pop_front();
    }
  }
  room_.notify_all();
  // With silence alone the clock is left as it is. Otherwise the delay is taken off: 4096 bytes in
  // the device plus 4096 just written, at 176400 bytes per second, put the heard position about 46
  // ms before endPts.
  if (heard) {
    // The buffer just filled plays after the one the device is playing now.
    clock_.Set(endPts - (deviceBufferBytes_ + written) * 1000000 / bytesPerSec_, endSerial);
  }
}

}  // namespace player
}  // namespace media
