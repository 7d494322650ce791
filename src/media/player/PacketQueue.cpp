/*
 * Hands packets and markers from one thread to another in strict order through a single deque
 * guarded by one mutex. Put, PutEnd and Flush append and wake the popping thread, which sleeps in
 * Pop while the deque is empty. The count, byte and duration totals cover packets only, so markers
 * never make the queue look fuller. Abort is final: nothing here clears aborted_.
 */
#include "player/PacketQueue.h"

namespace media {
namespace player {

void TPacketQueue::Put(AVPacket* pkt, int64_t durationUs) {
  Entry e;
  e.kind = TItem::Packet;
  e.pkt = av::MakePacket();
  if (!e.pkt) {
    // Without memory the packet is dropped, but the caller's packet is still emptied, as after a
    // successful Put.
    av_packet_unref(pkt);
    return;
  }
  av_packet_move_ref(e.pkt.get(), pkt);
  e.durationUs = durationUs > 0 ? durationUs : 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The data already belongs to e, which frees it on return.
    if (aborted_) return;
    count_++;
    bytes_ += e.pkt->size;
    durationUs_ += e.durationUs;
    entries_.push_back(std::move(e));
  }
  cv_.notify_one();
}

void TPacketQueue::PutEnd() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry e;
    e.kind = TItem::End;
    entries_.push_back(std::move(e));
    ended_ = true;
  }
  cv_.notify_one();
}

void TPacketQueue::ClearLocked() {
  entries_.clear();
  count_ = 0;
  bytes_ = 0;
  durationUs_ = 0;
  ended_ = false;
}

void TPacketQueue::Flush(int serial) {
  {
    // Clearing and queueing the marker under one lock keeps Pop from seeing an old packet after
    // the marker or a new one before it.
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLocked();
    Entry e;
    e.kind = TItem::Flush;
    e.serial = serial;
    entries_.push_back(std::move(e));
  }
  cv_.notify_one();
}

void TPacketQueue::Abort() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    aborted_ = true;
    ClearLocked();
  }
  cv_.notify_all();
}

void TPacketQueue::SetLowMark(int count, std::function<void()> onLow) {
  std::lock_guard<std::mutex> lock(mutex_);
  lowMark_ = count;
  onLow_ = std::move(onLow);
}

TPacketQueue::TItem TPacketQueue::Pop(AVPacket* out, int* serial) {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return aborted_ || !entries_.empty(); });
  if (aborted_) return TItem::Aborted;
  Entry e = std::move(entries_.front());
  entries_.pop_front();
  bool low = false;
  if (e.kind == TItem::Packet) {
    count_--;
    // The size must be read before the move below, which resets e.pkt.
    bytes_ -= e.pkt->size;
    durationUs_ -= e.durationUs;
    av_packet_move_ref(out, e.pkt.get());
    // Equality makes this fire once on the way down: with a mark of 5, the pop from 6 to 5 calls
    // onLow_, the one from 5 to 4 does not. The default mark of -1 never matches.
    low = count_ == lowMark_ && onLow_;
  } else if (e.kind == TItem::Flush && serial) {
    *serial = e.serial;
  }
  // The mutex is not recursive, so onLow_ runs unlocked and may itself call the queue.
  lock.unlock();
  if (low) onLow_();
  return e.kind;
}

int TPacketQueue::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

int64_t TPacketQueue::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

int64_t TPacketQueue::DurationUs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return durationUs_;
}

bool TPacketQueue::Ended() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

}  // namespace player
}  // namespace media
