/*
 * Runs conversion tasks on a small pool of worker threads and reports back through calls posted to
 * a dispatcher. A task is added with its input, becomes ready when an output is configured for it,
 * and is picked up by a worker once the run starts; ClearTasks ends the cycle. One mutex guards
 * the task list and the run flags, and it is released for slow work such as opening files,
 * converting and joining threads. A run that has ended still counts as working, so tasks cannot be
 * added, changed or removed until ClearTasks.
 */
#include "FFEncoder.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "FFDecoder.h"
#include "FFLogger.h"
#include "encoder/InputFile.h"
#include "encoder/LibErrors.h"
#include "encoder/OutputFile.h"
#include "encoder/Pipeline.h"
#include "encoder/TaskControl.h"

namespace media {

namespace {

int NiceOf(TThreadPriority p) {
  switch (p) {
    case TThreadPriority::Idle: return 19;
    case TThreadPriority::Lowest: return 10;
    case TThreadPriority::Lower: return 5;
    case TThreadPriority::Normal: return 0;
    case TThreadPriority::Higher: return -5;
    case TThreadPriority::Highest: return -10;
    case TThreadPriority::TimeCritical: return -20;
  }
  return 0;
}

// Threads started by this one (the reading stage, the codecs' own threads) inherit its nice value.
void ApplyPriority(TThreadPriority p) {
  const int nice = NiceOf(p);
  // Linux applies setpriority to a single thread when given its thread id, so each worker sets its
  // own priority and the calling program's other threads keep theirs.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  // Going below nice 0 normally needs a privilege; a refusal is only logged and the task still
  // runs.
  if (setpriority(PRIO_PROCESS, tid, nice) != 0 && nice != 0)
    LogMessage(llVerbose, "Thread priority " + std::to_string(nice) + " not granted; running at the default");
}

// SetOutputFile moves a task to Ready, NextTask to Running, RunOne to Done. A stopped run takes
// tasks still Ready straight to Done.
enum class TaskState { Configuring, Ready, Running, Done };

struct Task {
  // Equals the task's slot in the list and stays valid for its whole life, because slots are never
  // closed up.
  int index = 0;
  std::unique_ptr<enc::InputFile> in;
  std::unique_ptr<enc::OutputFile> out;
  enc::TaskControl ctl;
  TaskState state = TaskState::Configuring;

  ~Task() {
    // An output configured but never run leaves nothing behind.
    if (out && !out->headerWritten) out->Discard();
  }
};

// Shared with every posted call: the calls run only while the encoder lives.
struct AliveToken {
  // Held by shared pointer, so a call still queued after the encoder is gone can read it and do
  // nothing.
  std::atomic<bool> alive{true};
};

}  // namespace

struct TFFEncoder::Impl {
  TFFEncoder& owner;
  IDispatcher& dispatcher;
  std::shared_ptr<AliveToken> token = std::make_shared<AliveToken>();
  enc::LibErrors errs;

  mutable std::mutex mutex;               // guards everything below
  std::condition_variable allEnded;
  std::vector<std::unique_ptr<Task>> tasks;  // by index; removed tasks leave an empty slot
  std::vector<std::thread> workers;
  int runningWorkers = 0;
  // Stays true after the last worker has ended, until ClearTasks; runningWorkers tells whether
  // threads are still busy.
  bool working = false;
  bool paused = false;
  bool stopping = false;
  std::mutex hookMutex;  // one hook call at a time across all tasks
  // Taken from the public fields when a run starts, so worker threads never read them while the UI writes.
  TThreadPriority runPriority = TThreadPriority::Normal;
  int runInterval = 500;
  std::function<void(int, THookPicture&, int64_t)> runHook;

  std::string lastError;

  Impl(TFFEncoder& o, IDispatcher& d) : owner(o), dispatcher(d) {}

  // Call with the lock held. The constant false lets a caller record the reason and return in one
  // statement.
  bool Refuse(const char* op) {
    lastError = std::string("Cannot ") + op + " while working.";
    return false;
  }

  // Null both for an index out of range and for a removed task. Call with the lock held.
  Task* Find(int index) {
    if (index < 0 || index >= static_cast<int>(tasks.size())) return nullptr;
    return tasks[static_cast<size_t>(index)].get();
  }

  template <typename F>
  void Post(F fn) {
    std::shared_ptr<AliveToken> t = token;
    TFFEncoder* o = &owner;
    dispatcher.post([t, o, fn] {
      if (t->alive) fn(*o);
    });
  }

  // Index -1 reports the end of the whole run, not of a task.
  void PostTerminate(int index, bool finished, bool error, const std::string& msg) {
    Post([index, finished, error, msg](TFFEncoder& e) {
      if (e.OnTerminate) e.OnTerminate(index, finished, error, msg);
    });
  }

  // Picks the next task that is ready; null when none is left or the run is stopping. Under the lock.
  Task* NextTask() {
    if (stopping) return nullptr;
    for (auto& t : tasks)
      if (t && t->state == TaskState::Ready) {
        t->state = TaskState::Running;
        // Pause() reaches only tasks already running, so one picked up during a pause must take
        // the flag over here.
        t->ctl.SetPaused(paused);
        return t.get();
      }
    return nullptr;
  }

  void Worker() {
    ApplyPriority(runPriority);
    for (;;) {
      Task* t;
      {
        std::lock_guard<std::mutex> lock(mutex);
        t = NextTask();
      }
      if (!t) break;
      RunOne(*t);
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Only the last worker gets past this test, so no task is running any more and the run's end
    // is posted after every task's own report.
    if (--runningWorkers == 0) {
      // Tasks that never got to run (the run was stopped) end too, then the run itself.
      for (auto& t : tasks)
        if (t && t->state == TaskState::Ready) {
          t->state = TaskState::Done;
          // Its output was opened but never written: it goes before the end report says so.
          if (t->out && !t->out->headerWritten) t->out->Discard();
          PostTerminate(t->index, false, false, "");
        }
      PostTerminate(-1, true, false, "");
      allEnded.notify_all();
    }
  }

  // Runs without the lock, so that Pause, Resume and Stop can reach the task through its ctl
  // meanwhile.
  void RunOne(Task& t) {
    const int index = t.index;
    LogMessage(llInfo, "Task " + std::to_string(index) + ": " + t.in->fileName + " -> " + t.out->fileName);
    enc::RunHooks hooks;
    hooks.progressIntervalMs = runInterval;
    hooks.progress = [this, index](int64_t reached, int64_t total) {
      Post([index, reached, total](TFFEncoder& e) {
        if (e.OnProgress) e.OnProgress(index, reached, total);
      });
    };
    if (runHook) {
      // Called directly and not through the dispatcher, unlike the reports, because it works on
      // the picture itself.
      hooks.hook = [this, index](THookPicture& pic, int64_t frame) { runHook(index, pic, frame); };
      hooks.hookMutex = &hookMutex;
    }
    enc::RunResult r = enc::RunTask(*t.in, *t.out, t.ctl, hooks, errs);
    // The codecs and files are done with: free them now (their closing log lines come before the end report).
    std::unique_ptr<enc::OutputFile> out;
    std::unique_ptr<enc::InputFile> in;
    {
      // Only the pointers move under the lock; closing codecs and files happens after it is
      // released, so other calls are not held up.
      std::lock_guard<std::mutex> lock(mutex);
      out = std::move(t.out);
      in = std::move(t.in);
    }
    out.reset();
    in.reset();
    std::lock_guard<std::mutex> lock(mutex);
    t.state = TaskState::Done;
    // Posted before the end report, so a receiver already knows of the shortfall when the task is
    // reported finished.
    if (r.finished && r.shortfall.Any()) {
      const TShortfall fact = r.shortfall;
      Post([index, fact](TFFEncoder& e) {
        if (e.OnShortfall) e.OnShortfall(index, fact);
      });
    }
    PostTerminate(index, r.finished, r.error, r.message);
  }

  // The list is swapped out first and joined without the lock: a worker needs the mutex to finish,
  // so joining under it would deadlock. A second call finds an empty list.
  void JoinWorkers() {
    std::vector<std::thread> ws;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ws.swap(workers);
    }
    for (auto& w : ws)
      if (w.joinable()) w.join();
  }

  void StopAll() {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    paused = false;
    for (auto& t : tasks)
      if (t && t->state == TaskState::Running) t->ctl.Stop();
  }
};

// With WrittenUs 90500000, ExpectedUs 120000000 and no read error this gives "the source is
// incomplete: 90.5 s of 120.0 s converted". A sound track note follows after "; ", and with
// neither problem the text is empty.
std::string TShortfall::Text() const {
  std::string s;
  auto secs = [](int64_t us) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(us) / 1e6);
    return std::string(buf);
  };
  if (Short())
    s = std::string(ReadError ? "reading the source failed" : "the source is incomplete") + ": " + secs(WrittenUs) +
        " of " + secs(ExpectedUs) + " converted";
  if (UnusableChannels >= 0)
    s += std::string(s.empty() ? "" : "; ") + "the sound track (" + std::to_string(UnusableChannels) +
         " channels) cannot be converted: the output holds only pictures";
  return s;
}

std::string TemporaryOutputName(const std::string& fileName) { return enc::PartName(fileName); }

TFFEncoder::TFFEncoder(IDispatcher& dispatcher) : d(new Impl(*this, dispatcher)) {}

TFFEncoder::~TFFEncoder() {
  // Cleared before stopping, so reports that the ending workers still post are dropped. The
  // workers use Impl and must be joined before it is freed.
  d->token->alive = false;
  d->StopAll();
  d->JoinWorkers();
}

bool TFFEncoder::AVLibLoaded() const { return media::AVLibLoaded(); }

bool TFFEncoder::LoadAVLib(const std::string& dir) {
  std::string err;
  if (media::LoadAVLib(dir, &err)) return true;
  d->lastError = err;
  return false;
}

int TFFEncoder::AddTask(const std::string& fileName, const TInputOptions& io) {
  return AddInput(fileName, io, nullptr);
}

int TFFEncoder::AddTask(TFFDecoder& probed, const TInputOptions& io) {
  return AddInput(probed.FileName(), io, &probed);
}

int TFFEncoder::AddInput(const std::string& fileName, const TInputOptions& io, TFFDecoder* probed) {
  std::unique_lock<std::mutex> lock(d->mutex);
  if (d->working) return d->Refuse("AddTask"), -1;
  lock.unlock();
  std::string err;
  std::unique_ptr<enc::InputFile> in;
  if (probed) in = probed->HandOver(io, &err);
  // An empty err means the decoder could not hand its file over, so it is opened afresh; a filled
  // one means there is nothing to convert, and a second opening would not help.
  if (!in && err.empty()) in = enc::OpenInput(fileName, io, d->errs, &err);
  if (!in) {
    d->lastError = err;
    LogMessage(llError, err);
    return -1;
  }
  lock.lock();
  auto t = std::make_unique<Task>();
  // Removed slots still count: after adding 0, 1 and 2 and removing 1, the next task gets 3.
  t->index = static_cast<int>(d->tasks.size());
  t->in = std::move(in);
  d->tasks.push_back(std::move(t));
  return d->tasks.back()->index;
}

bool TFFEncoder::SetOutputFile(int taskIndex, const std::string& fileName, const TOutputOptions& oo) {
  std::unique_lock<std::mutex> lock(d->mutex);
  if (d->working) return d->Refuse("SetOutputFile");
  Task* t = d->Find(taskIndex);
  if (!t) {
    d->lastError = "Invalid task index " + std::to_string(taskIndex) + ".";
    return false;
  }
  lock.unlock();
  // A second call replaces the first output.
  if (t->out) {
    t->out->Discard();
    t->out.reset();
    // If configuring the new output fails, the task must not stay Ready without an output, or a
    // worker would run it.
    t->state = TaskState::Configuring;
  }
  auto out = std::make_unique<enc::OutputFile>();
  std::string err;
  if (!enc::ConfigureOutput(*t->in, fileName, oo, d->errs, out.get(), &err, TaskThreads)) {
    d->lastError = err;
    LogMessage(llError, err);
    return false;
  }
  lock.lock();
  t->out = std::move(out);
  t->state = TaskState::Ready;
  return true;
}

bool TFFEncoder::RemoveTask(int taskIndex) {
  std::lock_guard<std::mutex> lock(d->mutex);
  if (d->working) return d->Refuse("RemoveTask");
  if (!d->Find(taskIndex)) {
    d->lastError = "Invalid task index " + std::to_string(taskIndex) + ".";
    return false;
  }
  // Empties the slot without erasing it, so the other tasks keep their indices.
  d->tasks[static_cast<size_t>(taskIndex)].reset();
  return true;
}

bool TFFEncoder::StartTask(int n) {
  std::lock_guard<std::mutex> lock(d->mutex);
  if (d->working) return d->Refuse("StartTask");
  int ready = 0;
  for (auto& t : d->tasks)
    if (t && t->state == TaskState::Ready) ++ready;
  d->working = true;
  d->stopping = false;
  d->runPriority = ThreadPriority;
  d->runInterval = ProgressInterval;
  d->runHook = OnVideoOutputHook;
  if (ready == 0) {
    // Nothing to run: the run ends at once, so the caller gets its end report.
    d->PostTerminate(-1, true, false, "");
    return true;
  }
  // No more threads than ready tasks, and at least one: n = 8 with 3 ready gives 3, n = 0 with 5
  // ready gives 1.
  const int threads = std::max(1, std::min(n < 1 ? 1 : n, ready));
  d->runningWorkers = threads;
  for (int i = 0; i < threads; ++i) d->workers.emplace_back([this] { d->Worker(); });
  return true;
}

// The flag is not reset by StartTask, so a pause set before the start makes the tasks begin
// paused. Ignored once a stop is under way.
void TFFEncoder::Pause() {
  std::lock_guard<std::mutex> lock(d->mutex);
  if (d->stopping) return;
  d->paused = true;
  for (auto& t : d->tasks)
    if (t && t->state == TaskState::Running) t->ctl.SetPaused(true);
}

void TFFEncoder::Resume() {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->paused = false;
  for (auto& t : d->tasks)
    if (t && t->state == TaskState::Running) t->ctl.SetPaused(false);
}

bool TFFEncoder::Paused() const {
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->paused;
}

void TFFEncoder::Stop(bool wait) {
  d->StopAll();
  if (!wait) return;
  for (;;) {
    // Called without the lock, since the handlers it runs may call methods such as Paused() that
    // take it.
    d->dispatcher.processPending();
    std::unique_lock<std::mutex> lock(d->mutex);
    if (d->runningWorkers == 0) break;
    // The wait is capped at 20 ms so that the loop keeps delivering reports while tasks wind down.
    d->allEnded.wait_for(lock, std::chrono::milliseconds(20));
  }
  d->JoinWorkers();
  // Delivers what was posted since the last round, including the run's end report.
  d->dispatcher.processPending();
}

bool TFFEncoder::ClearTasks() {
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->runningWorkers > 0) return d->Refuse("ClearTasks");
  }
  // The count reaches zero while the last worker is still inside its function, so the threads must
  // be joined before the tasks are freed.
  d->JoinWorkers();
  std::lock_guard<std::mutex> lock(d->mutex);
  d->tasks.clear();
  d->working = false;
  d->paused = false;
  d->stopping = false;
  return true;
}

bool TFFEncoder::Working() const {
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->working;
}

// Skips removed slots, so the count can be lower than the highest index plus one.
int TFFEncoder::TaskCount() const {
  std::lock_guard<std::mutex> lock(d->mutex);
  int n = 0;
  for (auto& t : d->tasks)
    if (t) ++n;
  return n;
}

std::string TFFEncoder::LastErrMsg() const { return d->lastError; }

}  // namespace media
