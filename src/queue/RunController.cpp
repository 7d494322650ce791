#include "RunController.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <system_error>

#include "OptionBuilder.h"
#include "StaleParts.h"

namespace queue {

TRunController::TRunController(media::IDispatcher& dispatcher, IRunView& view)
    : View(view), Runner(std::make_unique<TBatchRunner>(dispatcher)) {
  Runner->OnProgress = [this](int task, int64_t reached, int64_t total) { Progress(task, reached, total); };
  Runner->OnTerminate = [this](int task, bool finished, bool error, const std::string& message) {
    Terminate(task, finished, error, message);
  };
  Runner->OnTaskStarted = [this](int task) { TaskStarted(task); };
  Runner->OnShortfall = [this](int task, const media::TShortfall& fact) {
    if (TTask* t = Running(task)) t->Fact = ShortfallFact(fact);
  };
  Runner->OnVideoOutputHook = [this](int task, media::THookPicture& picture, int64_t frame) {
    Hook(task, picture, frame);
  };
}

TRunController::~TRunController() {
  *Alive = false;
  Runner->OnProgress = nullptr;
  Runner->OnTerminate = nullptr;
  Runner->OnTaskStarted = nullptr;
  Runner->OnShortfall = nullptr;
  // The encoders stop and close their files; what they had not finished is no usable file. Quietly: the log may
  // be gone already.
  Runner.reset();
  for (const TTask& t : Tasks)
    if (!t.Ended) RemoveUnfinishedOutput(t, false);
}

int TRunController::RunningTaskCount() const {
  return static_cast<int>(std::count_if(Tasks.begin(), Tasks.end(), [](const TTask& t) { return !t.Ended; }));
}

bool TRunController::IsRunning(const std::string& item) const {
  return std::any_of(Tasks.begin(), Tasks.end(), [&](const TTask& t) { return !t.Ended && t.Item == item; });
}

TRunController::TTask* TRunController::Running(int task) {
  if (task < 0 || task >= static_cast<int>(Tasks.size())) return nullptr;
  TTask& t = Tasks[static_cast<size_t>(task)];
  return t.Ended ? nullptr : &t;
}

bool TRunController::Start(const std::vector<TRunItem>& items) {
  if (items.empty() || Runner->Working()) return false;
  Tasks.clear();
  Tasks.resize(items.size());
  RemoveStaleParts();
  for (size_t i = 0; i < items.size(); ++i) {
    Tasks[i].Item = items[i].Name;
    Tasks[i].Job = items[i].Job;
    Tasks[i].SourceFile = items[i].Job->FileName;
  }
  // Every item of the run starts from its true state, whatever an earlier run left in it.
  for (const TTask& t : Tasks) View.ShowState(t.Item, TItemState::Waiting, 0);
  LastPercent = -1;
  IsConverting = true;
  Runner->ThreadPriority = media::TThreadPriority::Normal;
  Runner->Start(static_cast<int>(Tasks.size()), MaxJobs,
                [this](int task, media::TFFEncoder& encoder, std::string& reason) {
                  return Create(task, encoder, reason);
                });
  ReportProgress();
  return true;
}

bool TRunController::Create(int task, media::TFFEncoder& encoder, std::string& reason) {
  TTask& t = Tasks.at(static_cast<size_t>(task));
  // Built when the task's turn comes; the job cannot change meanwhile (its commands are off while it converts).
  const profiles::TMediaInfo& job = *t.Job;
  media::TOutputOptions oo;
  media::TInputOptions io;
  const TBuildNotes notes = BuildOutputOptions(job, View.OutputDir(), oo);
  if (notes.CropSkipped) View.Log(notes.Message);
  BuildInputOptions(job, io);
  int index = -1;
  std::string error;
  const TCreateTaskResult result = CreateTask(encoder, io, oo, index, &error);
  if (result != TCreateTaskResult::Created) {
    View.Log("");
    View.Log((result == TCreateTaskResult::AddTaskFailed ? "***文件打开失败: " : "***不能进行转换, 错误: ") + error);
    View.Log("");
    reason = error;
    return false;
  }
  t.OutputFile = oo.FileName;
  // In place before the encoder starts, so its worker finds it without a lock.
  t.OutputHook = View.MakeHook(job);
  return true;
}

void TRunController::TaskStarted(int task) {
  if (TTask* t = Running(task)) {
    t->Started = true;
    View.ShowState(t->Item, TItemState::Converting, 0);
  }
}

void TRunController::Hook(int task, media::THookPicture& picture, int64_t frameNumber) {
  // Worker thread: only this task's own hook is touched; the list of tasks does not change during a run.
  if (task < 0 || task >= static_cast<int>(Tasks.size())) return;
  if (ITaskHook* hook = Tasks[static_cast<size_t>(task)].OutputHook.get()) hook->Draw(picture, frameNumber);
}

void TRunController::Pause() {
  Runner->Pause();
  // Only tasks that convert change; waiting ones keep waiting, ended ones are not touched.
  for (TTask& t : Tasks) {
    if (t.Ended || !t.Started) continue;
    t.Left.Restart();
    View.ShowTimeLeft(t.Item, -1);
    View.ShowState(t.Item, TItemState::Paused, 0);
  }
}

void TRunController::Resume() {
  Runner->Resume();
  for (TTask& t : Tasks) {
    if (t.Ended || !t.Started) continue;
    t.Left.Restart();
    View.ShowTimeLeft(t.Item, -1);
    View.ShowState(t.Item, TItemState::Resumed, 0);
  }
}

void TRunController::Stop() {
  // The items say at once that a stop is under way; progress reports that arrive meanwhile keep saying so.
  for (TTask& t : Tasks) {
    if (t.Ended) continue;
    t.Job->Stopping = true;
    View.ShowState(t.Item, TItemState::Stopping, 0);
  }
  std::shared_ptr<bool> alive = Alive;
  InStop = true;
  Runner->Stop(true);
  if (!*alive) return;
  InStop = false;
  // Every task has reported its end by now; whatever has not is marked ended all the same.
  for (TTask& t : Tasks) {
    if (t.Ended) continue;
    t.Ended = true;
    View.ShowState(t.Item, TItemState::Ended, 0);
  }
}

void TRunController::Progress(int task, int64_t reached, int64_t total) {
  TTask* t = Running(task);
  // Only a task that has its encoder reports progress.
  if (!t || !t->Started || total <= 0) return;
  // A report queued just before a pause must not turn "paused" back into "converting".
  if (Runner->Paused() && !t->Job->Stopping) return;
  if (t->Job->Stopping) {
    View.ShowState(t->Item, TItemState::Stopping, 0);
    return;
  }
  t->Started = true;
  const int64_t percent = reached * 100 / total;
  t->Percent = static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
  View.ShowState(t->Item, TItemState::Converting, static_cast<int>(percent));
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  t->Left.Report(now, reached, total);
  View.ShowTimeLeft(t->Item, t->Left.SecondsLeft());
  ReportProgress();
}

void TRunController::Terminate(int task, bool finished, bool error, const std::string& message) {
  if (task < 0) {
    EndRun();
    return;
  }
  if (TTask* t = Running(task)) EndTask(*t, finished, error, message);
}

void TRunController::EndTask(TTask& t, bool finished, bool error, const std::string& message) {
  // The task leaves the running ones at once, whatever its end: pause and resume no longer touch its item.
  t.Ended = true;
  if (finished && !t.Fact.empty()) {
    // A file that does not hold what the source promised is not called converted.
    t.Outcome = TRunOutcome::Partial;
    View.ShowState(t.Item, TItemState::Partial, 0);
    View.Log("***部分完成: " + t.SourceFile + ": " + t.Fact);
    View.ItemConverted(t.Item);
  } else if (finished) {
    t.Outcome = TRunOutcome::Converted;
    View.ShowState(t.Item, TItemState::Finished, 0);
    View.ItemConverted(t.Item);
  } else if (error) {
    t.Outcome = TRunOutcome::Failed;
    t.Reason = message;
    View.ShowState(t.Item, TItemState::Failed, 0);
    // Creation failures logged their own lines; an error during the conversion gets its full line here.
    if (t.Started || !t.OutputFile.empty()) View.Log("***转换失败: " + t.SourceFile + ": " + message);
    RemoveUnfinishedOutput(t, true);
  } else {
    t.Outcome = TRunOutcome::Stopped;
    View.ShowState(t.Item, TItemState::Ended, 0);
    RemoveUnfinishedOutput(t, true);
  }
  ReportProgress();
}

void TRunController::RemoveUnfinishedOutput(const TTask& t, bool log) {
  if (t.OutputFile.empty()) return;
  // An unfinished task never wrote under its final name; only its temporary file can be left.
  const std::string part = media::TemporaryOutputName(t.OutputFile);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(part, ec))) return;
  const bool removed = std::filesystem::remove(part, ec);
  if (!log) return;
  if (removed) View.Log("已删除未完成的输出文件: " + part);
  else View.Log("***未能删除未完成的输出文件: " + part + ": " + ec.message());
}

void TRunController::RemoveStaleParts() {
  const std::string dir = View.OutputDir();
  if (dir.empty()) return;
  for (const std::string& f : RemoveStalePartFiles(dir)) View.Log("已删除上次未完成的输出文件: " + f);
}

void TRunController::ReportProgress() {
  if (Tasks.empty()) return;
  int64_t sum = 0;
  for (const TTask& t : Tasks) sum += t.Ended ? 100 : t.Percent;
  const int percent = static_cast<int>(sum / static_cast<int64_t>(Tasks.size()));
  if (percent == LastPercent) return;
  LastPercent = percent;
  View.ShowRunProgress(percent);
}

TRunReport TRunController::Report() const {
  TRunReport report;
  report.OutputDir = View.OutputDir();
  // In row order, as the user sees them; items whose row went during the run come last.
  std::vector<std::pair<int, const TTask*>> ordered;
  for (const TTask& t : Tasks) {
    const int position = View.Position(t.Item);
    ordered.emplace_back(position < 0 ? INT_MAX : position, &t);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [position, t] : ordered) {
    TRunItemResult item;
    item.SourceFile = t->SourceFile;
    const bool written = t->Outcome == TRunOutcome::Converted || t->Outcome == TRunOutcome::Partial;
    item.OutputFile = written ? t->OutputFile : std::string();
    item.Outcome = t->Outcome;
    item.Reason = t->Reason;
    item.Fact = t->Fact;
    report.Items.push_back(std::move(item));
  }
  return report;
}

void TRunController::EndRun() {
  IsConverting = false;
  // Items whose task never reported its end must not look busy.
  for (TTask& t : Tasks) {
    if (t.Ended) continue;
    t.Ended = true;
    if (t.Job->Converting) View.ShowState(t.Item, TItemState::Ended, 0);
  }
  // Every encoder is gone by now, and with them every call of a hook.
  for (TTask& t : Tasks) t.OutputHook.reset();
  View.RunEnded(Report());
}

}  // namespace queue
