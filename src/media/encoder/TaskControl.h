// Pause and stop of one running task, shared by its threads, and the bounded queue between its stages.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace media {
namespace enc {

class TaskControl {
 public:
  void SetPaused(bool paused) {
    {
      std::lock_guard<std::mutex> lock(m_);
      paused_ = paused;
    }
    cv_.notify_all();
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
  }
  bool Stopping() const { return stop_.load(); }
  // Blocks while paused (no busy wait). False once the task is told to stop: a stop ends a pause.
  bool Gate() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return !paused_ || stop_; });
    return !stop_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool paused_ = false;
  std::atomic<bool> stop_{false};
};

// A bounded FIFO between two threads. A side that has to wait sleeps until the other has done half a queue's
// worth (the producer until it is half empty, the consumer until it is half full, or the input ended): one
// wake-up per half queue rather than per item, which for small items (sound) was most of the task's switches.
// Close() wakes both sides; after it Push fails and Pop fails. After EndInput() Pop takes what is left, then fails.
template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity)
      : capacity_(capacity ? capacity : 1), low_(capacity_ / 2), high_((capacity_ + 1) / 2) {}

  // Items go straight to this consumer, on the producer's thread, instead of waiting in the queue.
  void HandOver(std::function<bool(T&&)> consumer) { direct_ = std::move(consumer); }

  bool Push(T&& item) {
    if (direct_) return direct_(std::move(item));
    std::unique_lock<std::mutex> lock(m_);
    if (!closed_ && items_.size() >= capacity_) {
      producerWaits_ = true;
      notFull_.wait(lock, [this] { return closed_ || items_.size() <= low_; });
      producerWaits_ = false;
    }
    if (closed_) return false;
    items_.push_back(std::move(item));
    if (consumerWaits_ && items_.size() >= high_) notEmpty_.notify_one();
    return true;
  }
  bool Pop(T& item) {
    std::unique_lock<std::mutex> lock(m_);
    if (!closed_ && !ended_ && items_.empty()) {
      consumerWaits_ = true;
      notEmpty_.wait(lock, [this] { return closed_ || ended_ || items_.size() >= high_; });
      consumerWaits_ = false;
    }
    if (closed_ || items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    if (producerWaits_ && items_.size() <= low_) notFull_.notify_one();
    return true;
  }
  // The producer has pushed its last item.
  void EndInput() {
    {
      std::lock_guard<std::mutex> lock(m_);
      ended_ = true;
    }
    notEmpty_.notify_all();
  }
  void Close() {
    {
      std::lock_guard<std::mutex> lock(m_);
      closed_ = true;
      items_.clear();
    }
    notFull_.notify_all();
    notEmpty_.notify_all();
  }

 private:
  const size_t capacity_, low_, high_;
  std::mutex m_;
  std::condition_variable notFull_, notEmpty_;
  std::deque<T> items_;
  std::function<bool(T&&)> direct_;
  bool closed_ = false, ended_ = false;
  bool producerWaits_ = false, consumerWaits_ = false;
};

}  // namespace enc
}  // namespace media
