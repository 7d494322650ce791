// Runs the tasks of one conversion run a few at a time. A task's encoder, its open files and its codecs exist only
// while it converts: the others wait without holding anything, so a run of any length costs what N tasks cost.
// Plain logic, no Qt; all calls and events on the thread that owns the dispatcher, except OnVideoOutputHook.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllocatorPolicy.h"
#include "FFEncoder.h"
#include "MediaTypes.h"

namespace queue {

// How many tasks convert at once by default: what converts a batch fastest on this machine without passing the
// memory budget (x264 already runs many threads per task). cores and memoryBytes of 0 mean this machine's.
int DefaultJobs(int cores = 0, int64_t memoryBytes = 0);
// Threads for each task's video encoder when `together` tasks run at once (cores 0: this process's cores).
int EncoderThreadsFor(int together, int cores = 0);
// The memory a run may take, and what one task is counted at: an HD x264 task, whose threads (and so its picture
// buffers) grow with the cores.
int64_t RunMemoryBudget(int64_t memoryBytes);
int64_t TaskMemoryCost(int cores);

// The time left of one task from its progress rate, none until the rate has had a few seconds to settle.
class TTimeLeft {
 public:
  static constexpr double kSettleSeconds = 3.0;
  // A pause is no progress: the rate is measured again from the next report.
  void Restart() { BaseTime = -1; }
  // now in seconds of a steady clock; reached and total in microseconds of output time.
  void Report(double now, int64_t reached, int64_t total);
  // Whole seconds left, or -1 while unknown.
  int64_t SecondsLeft() const;

 private:
  double BaseTime = -1, LastTime = -1;
  int64_t BaseReached = 0, LastReached = 0, Total = 0;
};

class TBatchRunner {
 public:
  explicit TBatchRunner(media::IDispatcher& dispatcher);
  ~TBatchRunner();  // stops and waits; no event is delivered from then on
  TBatchRunner(const TBatchRunner&) = delete;
  TBatchRunner& operator=(const TBatchRunner&) = delete;

  // Creates the task numbered task (its input and output) on a fresh encoder when its turn comes. False when it
  // cannot be created: reason says why, and the task ends at once through OnTerminate with error true.
  using TCreate = std::function<bool(int task, media::TFFEncoder& encoder, std::string& reason)>;

  // Starts a run of tasks 0..count-1, in that order, at most jobs at a time. False while a run is under way.
  bool Start(int count, int jobs, TCreate create);
  // A paused run holds its converting tasks where they are and starts no waiting one.
  void Pause();
  void Resume();
  bool Paused() const { return IsPaused; }
  // Ends the waiting tasks and tells the converting ones to stop; with wait, returns once the run has reported
  // its end, processing the dispatcher meanwhile.
  void Stop(bool wait = true);
  bool Working() const { return IsWorking; }
  bool Stopping() const { return IsStopping; }
  // Tasks not yet started, converting now.
  int WaitingCount() const;
  int ConvertingCount() const;
  bool IsWaiting(int task) const;

  media::TThreadPriority ThreadPriority = media::TThreadPriority::Normal;
  int ProgressInterval = 500;

  // The encoder's events, by task number: progress, each task's end, and after the last one (-1, true, false, "").
  std::function<void(int, int64_t, int64_t)> OnProgress;
  std::function<void(int, bool, bool, const std::string&)> OnTerminate;
  // What a task that ran to its end could not give; just before its OnTerminate.
  std::function<void(int, const media::TShortfall&)> OnShortfall;
  // A waiting task got its encoder and starts converting.
  std::function<void(int)> OnTaskStarted;
  // Worker threads, without a lock of ours: each task's encoder makes its calls one at a time, but calls of
  // different tasks may overlap, so a handler keeps each task's state apart. Read when a run starts.
  std::function<void(int, media::THookPicture&, int64_t)> OnVideoOutputHook;

 private:
  struct TSlot {
    std::unique_ptr<media::TFFEncoder> Encoder;
    int Task = -1;
  };
  struct TAlive {
    bool Alive = true;
  };

  void Fill();
  bool StartOn(TSlot& slot, int task);
  void SlotEnded(size_t slot);
  void EndTask(int task, bool finished, bool error, const std::string& message);
  void MaybeEndRun();
  void Post(std::function<void()> fn);

  media::IDispatcher& Dispatcher;
  std::shared_ptr<TAlive> Alive = std::make_shared<TAlive>();
  TCreate Create;
  std::vector<TSlot> Slots;
  std::vector<int> Waiting;  // front first
  size_t NextWaiting = 0;
  bool IsWorking = false;
  bool IsPaused = false;
  bool IsStopping = false;
  bool EndPosted = false;
  std::unique_ptr<TConvertingAllocator> RunAllocator;  // while a run is under way
  int Filling = 0;
  int PendingEnds = 0;  // ends posted but not yet delivered
  std::function<void(int, media::THookPicture&, int64_t)> RunHook;  // copied at the start, read by workers
};

}  // namespace queue
