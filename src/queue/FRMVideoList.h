// The item list: rows of media items, the selection and the current item, adding and removing, applying a picked
// profile; it starts, pauses and stops the run of the selected items and shows what the run controller reports.
#pragma once
#include <QStringList>
#include <QThreadPool>
#include <QWidget>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "EntyMediaInfo.h"
#include "FFEncoder.h"
#include "FFLogger.h"
#include "LogLines.h"
#include "MainActions.h"
#include "RunController.h"
#include "RunReport.h"

class QHeaderView;
class QLabel;
class QScrollArea;

class QStandardItemModel;
class TVidoeItemFrm;

namespace profiles {
class TPfDataAdapter;
}
namespace queue {
struct TItemProbe;
}

class TVideoListFrm : public QWidget, private queue::IRunView {
  Q_OBJECT
 public:
  // The dispatcher delivers the encoder's and the logger's events on this thread; it must outlive the list.
  TVideoListFrm(QWidget* parent, profiles::TPfDataAdapter& adapter, TMainActions& main,
                media::IDispatcher& dispatcher);
  ~TVideoListFrm() override;

  // Commands of the main window.
  // Probes the files on worker threads and adds their rows below the others, in the given order, while a progress
  // dialog (with Cancel) keeps the window alive; files that cannot be opened go to AddFailed.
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
  // converts Controller().MaxJobs items at a time; the others wait, reading "等待中".
  bool StartConversion();
  void PauseConversion(int mode);  // 2 pause, 3 resume
  void StopConversion();
  void MarkEffects(bool hasEffects);
  bool Converting() const { return Run->Converting(); }
  // True while StopConversion waits for the tasks (events, and so commands, are handled meanwhile).
  bool StopUnderWay() const { return Run->StopUnderWay(); }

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
  // The Chinese reasons the logger's warnings and errors are shown by; without one they stay out of the log.
  queue::TReasonOf LogReason;
  void scrlbxVLContentResize();

  // The rows top to bottom and the selection in selection order, for the main window and tests.
  int RowCount() const { return static_cast<int>(Rows.size()); }
  TVidoeItemFrm* Row(int position) const { return Rows.at(static_cast<size_t>(position)); }
  TVidoeItemFrm* FindRow(const std::string& name) const;
  std::vector<std::string> SelectionNames() const;
  std::vector<profiles::TMediaInfo*> SelectedJobs() const;
  // The run of the selected items, for the main window and tests.
  queue::TRunController& Controller() { return *Run; }

  QHeaderView* shdrcntrlHeader = nullptr;
  QScrollArea* scrlbxVLContent = nullptr;
  QLabel* imgGuideInfo = nullptr;
  QLabel* imgIdxpic = nullptr;

 signals:
  // To the parameter panels: the quick panel's and the detailed panel's state while a run starts and ends.
  void ResetControlsState(bool keep, bool enabled);
  void SetSectionsState(bool clear, bool enabled);
  // At the end of a run: the parameter panels show the current item again, as the control panel does.
  void currentJobShown(profiles::TMediaInfo* job);
  // To the shell: the whole run 0..100 while it runs and -1 at its end; once per run after the last task ended;
  // once at the end of an add that had failures.
  void RunProgress(int percent);
  void RunFinished(const TRunReport& report);
  void AddFailed(const std::vector<TAddFailure>& failures);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TAdd;

  int PositionOf(const TVidoeItemFrm* row) const;
  TVidoeItemFrm* NewRow(int index);
  void MakeReadyRows(TAdd& add);
  void AddProbedRow(TAdd& add, size_t index, queue::TItemProbe& probe);
  void WaitForAdd(TAdd& add);
  void ReleaseMemorySoon();
  bool InSelection(const std::string& name) const;
  void AppendSelection(TVidoeItemFrm* row);
  void RemoveFromSelection(const std::string& name);
  void ClearSelection();
  void Restack(int from = 0);
  void RemoveRows(const std::unordered_set<TVidoeItemFrm*>& gone);
  void PlaceRow(int position);
  bool IsRunning(const TVidoeItemFrm* row) const;
  void ShowGuides(bool show);
  void LayoutGuides();

  // What the run shows (queue::IRunView).
  void ShowState(const std::string& item, TItemState state, int percent) override;
  void ShowTimeLeft(const std::string& item, int64_t seconds) override;
  void ItemConverted(const std::string& item) override;
  void Log(const std::string& line) override;
  std::string OutputDir() const override;
  std::unique_ptr<queue::ITaskHook> MakeHook(const profiles::TMediaInfo& job) override;
  int Position(const std::string& item) const override;
  void ShowRunProgress(int percent) override;
  void RunEnded(const TRunReport& report) override;

  profiles::TPfDataAdapter& Adapter;
  TMainActions& Main;
  media::IDispatcher& Dispatcher;
  std::unique_ptr<queue::TRunController> Run;
  std::unique_ptr<media::TFFLogger> FFLogger;
  QThreadPool ProbePool;
  QStandardItemModel* HeaderModel = nullptr;
  QWidget* Content = nullptr;

  std::vector<TVidoeItemFrm*> Rows;
  std::vector<std::pair<std::string, profiles::TMediaInfo*>> Selection;
  bool Adding = false;
  bool GuidesShown = true;
};
