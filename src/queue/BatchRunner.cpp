#include "BatchRunner.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "internal/CpuBudget.h"

namespace queue {

int64_t RunMemoryBudget(int64_t memoryBytes) {
  // Half the machine, and never more than a desktop user expects a converter to take.
  return std::min<int64_t>(memoryBytes / 2, 3LL * 1024 * 1024 * 1024);
}


int64_t TaskMemoryCost(int cores) {
  // Measured peaks of 720p iPad tasks, several at a time: about 200 MB each on 2 cores, 230 MB on 4, 240 to
  // 320 MB on 15 (more for longer clips, whose look-ahead fills).
  return (150LL + 12LL * std::max(1, cores)) * 1024 * 1024;
}

int EncoderThreadsFor(int together, int cores) {
  if (cores <= 0) {
    cores = media::cpu::UsableCpus();
  }
  // The codecs' own choice is about 1.5 threads per core for one task. Tasks that run together share 3 per core:
  // an x264 task often has all its threads waiting on each other (pictures wait on their references), and the
  // spare threads of the others fill those gaps. Four 720p tasks on 15 cores finish 5 % sooner than with 1.5 per
  // core, nine 3 % sooner; 4.5 per core is slower again and takes more memory. The codec libraries warn about more
  // than 16 threads asked for.
  together = std::max(1, together);
  return std::clamp((3 * cores + together - 1) / together, 2, std::clamp((3 * cores + 1) / 2, 2, 16));
}

int DefaultJobs(int cores, int64_t memoryBytes) {
  if (cores <= 0) {
    cores = media::cpu::UsableCpus();
  }
  if (memoryBytes <= 0) memoryBytes = static_cast<int64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  // One task keeps fewer than two cores busy on average (start-up, audio and muxing are serial), so a batch
  // converts fastest with about one task per two cores; memory then sets the limit on big machines.
  const int byCores = std::max(1, (cores + 3) / 2);
  const int byMemory = static_cast<int>(std::max<int64_t>(1, RunMemoryBudget(memoryBytes) / TaskMemoryCost(cores)));
  return std::max(1, std::min({byCores, byMemory, 16}));
}

void TTimeLeft::Report(double now, int64_t reached, int64_t total) {
  if (BaseTime < 0 || reached < BaseReached) {
    BaseTime = now;
    BaseReached = reached;
  }
  LastTime = now;
  LastReached = reached;
  Total = total;
}

int64_t TTimeLeft::SecondsLeft() const {
  if (BaseTime < 0 || Total <= 0 || LastTime - BaseTime < kSettleSeconds || LastReached <= BaseReached) return -1;
  const double rate = static_cast<double>(LastReached - BaseReached) / (LastTime - BaseTime);  // µs per second
  const double left = static_cast<double>(std::max<int64_t>(0, Total - LastReached)) / rate;
  return static_cast<int64_t>(left + 0.5);
}

TBatchRunner::TBatchRunner(media::IDispatcher& dispatcher) : Dispatcher(dispatcher) {
  static const bool applied = [] {
    ApplyAllocatorPolicy();
    return true;
  }();
  (void)applied;
}

TBatchRunner::~TBatchRunner() {
  Alive->Alive = false;
  // Each encoder stops and joins its threads; what it had posted is dropped.
  for (TSlot& s : Slots) s.Encoder.reset();
}

void TBatchRunner::Post(std::function<void()> fn) {
  std::shared_ptr<TAlive> alive = Alive;
  Dispatcher.post([alive, fn = std::move(fn)] {
    if (alive->Alive) fn();
  });
}

bool TBatchRunner::Start(int count, int jobs, TCreate create) {
  if (IsWorking) return false;
  Create = std::move(create);
  Waiting.clear();
  for (int i = 0; i < count; ++i) Waiting.push_back(i);
  NextWaiting = 0;
  Slots.clear();
  Slots.resize(static_cast<size_t>(std::max(1, jobs)));
  IsWorking = true;
  IsPaused = false;
  IsStopping = false;
  EndPosted = false;
  PendingEnds = 0;
  RunHook = OnVideoOutputHook;
  if (!RunAllocator) RunAllocator = std::make_unique<TConvertingAllocator>();
  Fill();
  MaybeEndRun();
  return true;
}

void TBatchRunner::Fill() {
  if (IsPaused || IsStopping || Filling) return;
  ++Filling;
  for (TSlot& slot : Slots) {
    while (slot.Task < 0 && !slot.Encoder && NextWaiting < Waiting.size() && !IsPaused && !IsStopping) {
      const int task = Waiting[NextWaiting++];
      StartOn(slot, task);
    }
  }
  --Filling;
}

bool TBatchRunner::StartOn(TSlot& slot, int task) {
  const size_t index = static_cast<size_t>(&slot - Slots.data());
  auto encoder = std::make_unique<media::TFFEncoder>(Dispatcher);
  encoder->ThreadPriority = ThreadPriority;
  // With several tasks at once, each video encoder gets its share of the cores rather than threads for all of
  // them: the machine is not oversubscribed many times over, and a batch converts faster.
  const int together = static_cast<int>(std::min(Slots.size(), Waiting.size()));
  encoder->TaskThreads = together > 1 ? EncoderThreadsFor(together) : 0;
  encoder->ProgressInterval = ProgressInterval;
  std::string reason;
  bool ok = Create && Create(task, *encoder, reason);
  if (ok) {
    encoder->OnProgress = [this, task](int, int64_t reached, int64_t total) {
      if (OnProgress) OnProgress(task, reached, total);
    };
    encoder->OnTerminate = [this, task, index](int i, bool finished, bool error, const std::string& message) {
      // The encoder goes once its own call has returned.
      if (i < 0) Post([this, index] { SlotEnded(index); });
      else EndTask(task, finished, error, message);
    };
    encoder->OnShortfall = [this, task](int, const media::TShortfall& fact) {
      if (OnShortfall) OnShortfall(task, fact);
    };
    encoder->OnVideoOutputHook = [this, task](int, media::THookPicture& picture, int64_t frame) {
      if (RunHook) RunHook(task, picture, frame);
    };
    ok = encoder->StartTask(1);
    if (!ok) reason = encoder->LastErrMsg();
  }
  if (!ok) {
    encoder.reset();
    ++PendingEnds;
    Post([this, task, reason] {
      --PendingEnds;
      EndTask(task, false, true, reason);
      MaybeEndRun();
    });
    return false;
  }
  slot.Encoder = std::move(encoder);
  slot.Task = task;
  if (OnTaskStarted) OnTaskStarted(task);
  return true;
}

void TBatchRunner::SlotEnded(size_t index) {
  if (index >= Slots.size()) return;
  TSlot& slot = Slots[index];
  if (slot.Encoder) {
    slot.Encoder->ClearTasks();
    slot.Encoder.reset();
  }
  slot.Task = -1;
  Fill();
  MaybeEndRun();
}

void TBatchRunner::EndTask(int task, bool finished, bool error, const std::string& message) {
  if (OnTerminate) OnTerminate(task, finished, error, message);
}

void TBatchRunner::MaybeEndRun() {
  if (!IsWorking || EndPosted || PendingEnds > 0 || NextWaiting < Waiting.size()) return;
  for (const TSlot& s : Slots)
    if (s.Encoder || s.Task >= 0) return;
  EndPosted = true;
  Post([this] {
    IsWorking = false;
    IsPaused = false;
    IsStopping = false;
    Slots.clear();
    Waiting.clear();
    NextWaiting = 0;
    RunAllocator.reset();
    if (OnTerminate) OnTerminate(-1, true, false, "");
  });
}

void TBatchRunner::Pause() {
  if (!IsWorking || IsStopping) return;
  IsPaused = true;
  for (TSlot& s : Slots)
    if (s.Encoder) s.Encoder->Pause();
}

void TBatchRunner::Resume() {
  if (!IsWorking) return;
  IsPaused = false;
  for (TSlot& s : Slots)
    if (s.Encoder) s.Encoder->Resume();
  Fill();
  MaybeEndRun();
}

void TBatchRunner::Stop(bool wait) {
  if (!IsWorking) return;
  if (!IsStopping) {
    IsStopping = true;
    IsPaused = false;
    // Waiting tasks end without having started, in their order, before the converting ones report.
    for (; NextWaiting < Waiting.size(); ++NextWaiting) {
      const int task = Waiting[NextWaiting];
      ++PendingEnds;
      Post([this, task] {
        --PendingEnds;
        EndTask(task, false, false, "");
        MaybeEndRun();
      });
    }
    for (TSlot& s : Slots)
      if (s.Encoder) s.Encoder->Stop(false);
    MaybeEndRun();
  }
  if (!wait) return;
  std::shared_ptr<TAlive> alive = Alive;
  while (alive->Alive && IsWorking) {
    Dispatcher.processPending();
    if (alive->Alive && IsWorking) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int TBatchRunner::WaitingCount() const { return static_cast<int>(Waiting.size() - NextWaiting); }

int TBatchRunner::ConvertingCount() const {
  return static_cast<int>(std::count_if(Slots.begin(), Slots.end(), [](const TSlot& s) { return s.Task >= 0; }));
}

bool TBatchRunner::IsWaiting(int task) const {
  for (size_t i = NextWaiting; i < Waiting.size(); ++i)
    if (Waiting[i] == task) return true;
  return false;
}

}  // namespace queue
