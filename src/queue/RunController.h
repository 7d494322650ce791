// The conversion run of the item list: which items wait and which convert, pause, resume and stop, each task's
// end and the report at the end of the run, and the removal of what an unfinished task had written.
// Plain logic, no Qt: the item list shows what the run reports through IRunView; tests drive it directly.
// All calls and all IRunView calls on the thread that owns the dispatcher, except the task hooks.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BatchRunner.h"
#include "EntyMediaInfo.h"
#include "FFEncoder.h"
#include "ItemState.h"
#include "RunReport.h"

namespace queue {

// Draws on the output pictures of one task (the watermark). Runs on that task's worker thread, one call at a time;
// it keeps its own state and never reads the item list.
class ITaskHook {
 public:
  virtual ~ITaskHook() = default;
  virtual void Draw(media::THookPicture& picture, int64_t frameNumber) = 0;
};

// What the run needs of the item list. Items are named by their ItemName.
class IRunView {
 public:
  virtual ~IRunView() = default;
  virtual void ShowState(const std::string& item, TItemState state, int percent) = 0;
  virtual void ShowTimeLeft(const std::string& item, int64_t seconds) = 0;  // negative: unknown
  // A task ran to its end: its item leaves the selection and takes the normal look.
  virtual void ItemConverted(const std::string& item) = 0;
  virtual void Log(const std::string& line) = 0;
  // The output folder when a task's turn comes, and at the end for the report.
  virtual std::string OutputDir() const = 0;
  // The hook of a task whose turn came, or null when its job draws nothing. Called on this thread.
  virtual std::unique_ptr<ITaskHook> MakeHook(const profiles::TMediaInfo& job) = 0;
  // Where the item's row stands now, for the report's order; -1 when the row is gone.
  virtual int Position(const std::string& item) const = 0;
  // The whole run, 0..100, each time it changes while the run goes on.
  virtual void ShowRunProgress(int percent) = 0;
  // The run has ended and the controller is idle again.
  virtual void RunEnded(const TRunReport& report) = 0;
};

// One item the run takes; the job is read when its task's turn comes and while the task has not ended (a
// converting item's row stays, and its job is not changed meanwhile).
struct TRunItem {
  std::string Name;
  profiles::TMediaInfo* Job = nullptr;
};

class TRunController {
 public:
  TRunController(media::IDispatcher& dispatcher, IRunView& view);
  // Stops the run (no more events) and removes unfinished outputs without logging.
  ~TRunController();
  TRunController(const TRunController&) = delete;
  TRunController& operator=(const TRunController&) = delete;

  // How many tasks convert at once; the others wait.
  int MaxJobs = DefaultJobs();

  // Starts a run of the items, in the given order; every item shows "waiting" first. False when there is no item
  // or an earlier run is still under way.
  bool Start(const std::vector<TRunItem>& items);
  void Pause();
  void Resume();
  // Marks every task that has not ended as stopping, stops them and waits until the run has ended (events are
  // delivered meanwhile); a task still not ended then shows Ended.
  void Stop();

  // The encoder's events by task id (the item's place in the run); the runner delivers them here.
  void Progress(int task, int64_t reached, int64_t total);
  void Terminate(int task, bool finished, bool error, const std::string& message);
  void TaskStarted(int task);
  void Hook(int task, media::THookPicture& picture, int64_t frameNumber);  // worker thread

  // From Start until the run's end report.
  bool Converting() const { return IsConverting; }
  bool StopUnderWay() const { return InStop; }
  bool Working() const { return Runner->Working(); }
  bool Paused() const { return Runner->Paused(); }
  // Tasks that have not ended: converting and waiting.
  int RunningTaskCount() const;
  bool IsRunning(const std::string& item) const;
  TBatchRunner& Batch() { return *Runner; }

 private:
  struct TTask {
    std::string Item;
    profiles::TMediaInfo* Job = nullptr;
    std::string SourceFile;
    std::string OutputFile;
    TRunOutcome Outcome = TRunOutcome::Stopped;
    bool Ended = false;
    bool Started = false;
    int Percent = 0;
    std::string Reason;
    std::string Fact;  // what the output lacks, for a task that ran to its end
    TTimeLeft Left;
    std::unique_ptr<ITaskHook> OutputHook;  // set before its encoder starts, read by its worker only
  };

  TTask* Running(int task);
  bool Create(int task, media::TFFEncoder& encoder, std::string& reason);
  void EndTask(TTask& t, bool finished, bool error, const std::string& message);
  void RemoveUnfinishedOutput(const TTask& t, bool log);
  // Temporary files in the output folder that runs which ended without finishing left behind.
  void RemoveStaleParts();
  void ReportProgress();
  void EndRun();
  TRunReport Report() const;

  IRunView& View;
  // Declared before the runner, so that the encoders are gone before the hooks they call.
  std::vector<TTask> Tasks;  // by task id; sized at the start, never resized while a run is under way
  std::unique_ptr<TBatchRunner> Runner;
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  int LastPercent = -1;
  bool IsConverting = false;
  bool InStop = false;
};

}  // namespace queue
