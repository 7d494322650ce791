// The item list: rows of media items, the selection and the current item, adding and removing, applying a picked
// profile, and the conversion run of the selected items with progress, pause, resume, stop and the watermark.
#pragma once
#include <QFont>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "BatchRunner.h"
#include "EntyMediaInfo.h"
#include "FFEncoder.h"
#include "FFLogger.h"
#include "MainActions.h"
#include "RunReport.h"

class QHeaderView;
class QLabel;
class QScrollArea;

class QStandardItemModel;
class TVidoeItemFrm;

namespace profiles {
class TPfDataAdapter;
}

class TVideoListFrm : public QWidget {
  Q_OBJECT
 public:
  // The dispatcher delivers the encoder's and the logger's events on this thread; it must outlive the list.
  TVideoListFrm(QWidget* parent, profiles::TPfDataAdapter& adapter, TMainActions& main,
                media::IDispatcher& dispatcher);
  ~TVideoListFrm() override;

  // Commands of the main window.
  // Probes the files on worker threads and adds their rows below the others, in the given order, while a progress
  // dialog (with Cancel) keeps the window alive; files that cannot be opened go to OnAddFailed.
  void AddFiles(const std::vector<std::string>& names);
  // Files and folders as the add commands add them: folders searched recursively with kMediaFilter, files as given.
  // Used for drag and drop.
  void AddPaths(const QStringList& paths);
  // The open dialog's filter text ("description|patterns|..."); a folder's files are those whose extension it names.
  static const char* const kMediaFilter;
  void RemoveSelected();
  void ClearAll();
  void SelectAll();
  void UnselectAll();
  // True when a run was started; false when no selected item has a profile (the commands stay idle). The run
  // converts MaxJobs items at a time; the others wait, reading "等待中".
  bool StartConversion();
  int MaxJobs = queue::DefaultJobs();
  void PauseConversion(int mode);  // 2 pause, 3 resume
  void StopConversion();
  void MarkEffects(bool hasEffects);
  bool Converting() const { return IsConverting; }
  // True while StopConversion waits for the tasks (events, and so commands, are handled meanwhile).
  bool StopUnderWay() const { return InStop; }

  // Called by the rows.
  bool ItemPressed(const std::string& name, Qt::KeyboardModifiers mods, profiles::TMediaInfo* info);
  void RemoveItem(TVidoeItemFrm* row);
  void MoveItemUp(TVidoeItemFrm* row);
  void MoveItemDown(TVidoeItemFrm* row);
  // The current item's row one place up or down (keyboard).
  void MoveCurrentUp();
  void MoveCurrentDown();
  // Called by the parameter panels after they changed the current item.
  void RefreshSizeEstimates();
  // Profile listener, slot 1.
  void CurrentProfileChanged(profiles::TProfile* profile);

  // Events of the run, by task number (the item's place in the run), and of the logger.
  void FFEncoderProgress(int taskIndex, int64_t reached, int64_t total);
  void FFEncoderTerminate(int taskIndex, bool finished, bool error, const std::string& message);
  void FFEncoderVideoOutputHook(int taskIndex, media::THookPicture& picture, int64_t frameNumber);
  void FFLoggerLog(unsigned threadId, media::TLogLevel level, const std::string& message);
  void scrlbxVLContentResize();

  // Seams to the parameter panels, wired by the main window when those panels exist.
  std::function<void(bool keep, bool enabled)> ResetControlsState;  // quick parameters
  std::function<void(bool clear, bool enabled)> SetSectionsState;   // detailed parameters
  // Seams to the shell.
  std::function<void(const TRunReport&)> OnRunFinished;               // once per run, after the last task ended
  std::function<void(int percent)> OnRunProgress;                     // whole run 0..100 while it runs; -1 at its end
  std::function<void(const std::vector<TAddFailure>&)> OnAddFailed;   // once at the end of an add that had failures

  // The rows top to bottom and the selection in selection order, for the main window and tests.
  int RowCount() const { return static_cast<int>(Rows.size()); }
  TVidoeItemFrm* Row(int position) const { return Rows.at(static_cast<size_t>(position)); }
  TVidoeItemFrm* FindRow(const std::string& name) const;
  std::vector<std::string> SelectionNames() const;
  // Tasks of the run that have not ended: converting and waiting.
  int RunningTaskCount() const { return static_cast<int>(RunningTasks.size()); }
  queue::TBatchRunner& Runner() { return *FFEncoder; }

  QHeaderView* shdrcntrlHeader = nullptr;
  QScrollArea* scrlbxVLContent = nullptr;
  QLabel* imgGuideInfo = nullptr;
  QLabel* imgIdxpic = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the output hook of one task reads: fixed before the run starts, so the worker threads never look at rows.
  struct THookJob {
    std::string SourceSize;
    bool HasWatermark = false;
    profiles::TWarterMarkEft Watermark;
    QFont Font;                            // set at frame 1, on the task's worker thread
    QColor Color;
    bool SizeReported = false;             // the one log line for an unusable source size
    double CropTop = 0, CropBottom = 0;    // percent, for the height the editor showed the picture at
    QImage Text;                           // the text drawn once, with alpha, at the output's scale
    int TextX = 0, TextY = 0;              // where it goes in the output frame
    bool TextReady = false;
  };

  // One task of the run, by task number.
  struct TRunTask {
    TVidoeItemFrm* Row = nullptr;  // null once a finished row was removed during the run
    std::string SourceFile;
    std::string OutputFile;
    TRunOutcome Outcome = TRunOutcome::Stopped;
    bool Ended = false;
    bool Started = false;
    int Percent = 0;
    std::string Reason;
    queue::TTimeLeft Left;
  };

  int PositionOf(const TVidoeItemFrm* row) const;
  TVidoeItemFrm* NewRow(int index);
  bool CreateRunTask(int task, media::TFFEncoder& encoder, std::string& reason);
  void RemoveUnfinishedOutput(TRunTask& t, bool log = true);
  void ReportRunProgress();
  void EndRun();
  void ReleaseMemorySoon();
  bool InSelection(const std::string& name) const;
  void AppendSelection(TVidoeItemFrm* row);
  void RemoveFromSelection(const std::string& name);
  void ClearSelection();
  void Restack(int from = 0);
  void RemoveRows(const std::unordered_set<TVidoeItemFrm*>& gone);
  void PlaceRow(int position);
  bool IsRunning(const TVidoeItemFrm* row) const;
  TVidoeItemFrm* RunningRow(int taskIndex) const;
  void ShowGuides(bool show);
  void LayoutGuides();

  profiles::TPfDataAdapter& Adapter;
  TMainActions& Main;
  media::IDispatcher& Dispatcher;
  std::unique_ptr<queue::TBatchRunner> FFEncoder;
  std::unique_ptr<media::TFFLogger> FFLogger;
  QStandardItemModel* HeaderModel = nullptr;
  QWidget* Content = nullptr;

  std::vector<TVidoeItemFrm*> Rows;
  std::vector<std::pair<std::string, profiles::TMediaInfo*>> Selection;
  std::vector<std::pair<std::string, TVidoeItemFrm*>> RunningTasks;  // task index as decimal text -> row
  std::mutex HookMutex;  // guards the map; each record is read by its own task's hook only
  std::map<int, std::unique_ptr<THookJob>> HookJobs;
  std::vector<TRunTask> Run;
  int LastRunPercent = -1;
  bool IsConverting = false;
  bool InStop = false;
  bool Adding = false;
  bool GuidesShown = true;
};
