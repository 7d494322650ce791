// A queue of compressed packets between the reading thread and one decoding thread.
// Besides packets it carries two markers: Flush (a seek happened; a new timeline begins) and End (no more
// packets until the next Flush). Every call is thread-safe; Pop blocks until something comes or Abort is called.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "internal/AvCommon.h"

namespace media {
namespace player {

class TPacketQueue {
 public:
  enum class TItem { Packet, Flush, End, Aborted };

  // Takes the packet's data (the packet is left empty). durationUs is its length in media time (0 if unknown).
  void Put(AVPacket* pkt, int64_t durationUs);
  void PutEnd();
  // Drops every queued packet and marker, then queues a Flush marker carrying the new timeline number.
  void Flush(int serial);
  // Makes every Pop (now and later) return Aborted.
  void Abort();

  // onLow runs (on the popping thread, without the queue's lock) when a Pop leaves exactly `count` packets: the
  // reader, which waits once the queues are full, is woken to refill them in one go. Set before any Pop.
  void SetLowMark(int count, std::function<void()> onLow);

  // Blocks for the next item. For Packet, the packet is moved into out; for Flush, *serial is the new timeline.
  TItem Pop(AVPacket* out, int* serial);

  // What is queued, for the reader's "enough buffered" test.
  int Count() const;
  int64_t Bytes() const;
  int64_t DurationUs() const;
  // True once an End marker has been queued (and no Flush after it).
  bool Ended() const;

 private:
  struct Entry {
    TItem kind = TItem::Packet;
    av::PacketPtr pkt;
    int64_t durationUs = 0;
    int serial = 0;
  };
  void ClearLocked();

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Entry> entries_;
  int count_ = 0;
  int64_t bytes_ = 0;
  int64_t durationUs_ = 0;
  bool ended_ = false;
  bool aborted_ = false;
  int lowMark_ = -1;
  std::function<void()> onLow_;
};

}  // namespace player
}  // namespace media
