// Pause and stop of one running task, shared by its threads, and the bounded queue between its stages.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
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

// A bounded FIFO between two threads. Close() wakes both sides; after it Push fails and Pop fails.
template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : capacity_(capacity ? capacity : 1) {}

  bool Push(T&& item) {
    std::unique_lock<std::mutex> lock(m_);
    notFull_.wait(lock, [this] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    notEmpty_.notify_one();
    return true;
  }
  bool Pop(T& item) {
    std::unique_lock<std::mutex> lock(m_);
    notEmpty_.wait(lock, [this] { return closed_ || !items_.empty(); });
    if (closed_) return false;
    item = std::move(items_.front());
    items_.pop_front();
    notFull_.notify_one();
    return true;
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
  const size_t capacity_;
  std::mutex m_;
  std::condition_variable notFull_, notEmpty_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace enc
}  // namespace media
