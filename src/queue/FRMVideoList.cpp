/*
 * Keeps the rows of the conversion queue, the selection among them and the hand-over to the run.
 * Paths become file names, are probed on a thread pool and turn into rows on the window's thread,
 * in the order given. Rows holds the display order; Selection holds the order of picking, with
 * pointers to jobs the rows own, so removing a row must also drop its Selection entry and, if it
 * is current, the adapter's item. StartConversion passes the selected jobs to Run, which reports
 * back by row name; a name without a row is ignored.
 */
#include "FRMVideoList.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "FRMVideoItem.h"
#include "internal/CpuBudget.h"
#include "ItemProbe.h"
#include "NaturalSort.h"
#include "UnitPfDataAdapter.h"
#include "UnitTools.h"
#include "WatermarkRenderer.h"

using profiles::TMediaInfo;
using profiles::TPFTools;

namespace {

// Entry i of both arrays describes header section i, and the constructor counts to 7 by hand, so a
// new column means changing both arrays and that number. The 160 of the second column holds only
// until the scroll area is first resized.
const int kHeaderWidths[] = {108, 160, 60, 80, 166, 68, 100};
const char* const kHeaderTexts[] = {" 预览", "文件名称", "格式", "总计时长", "转换方案", "输出大小", "状态"};

}  // namespace

// Pairs of label and patterns, split by '|', with ';' between patterns. The first group is the sum
// of the video, audio and picture groups, so a new extension belongs in its own group and in the
// first one. AddPaths hands the whole string to the folder search.
const char* const TVideoListFrm::kMediaFilter =
    "Video/Audio/Picture Files|"
    "*.3GP;*.ASF;*.AVI;*.AVM;*.AVS;*.DAT;*.FLV;*.MKV;*.MOV;*.MP4;*.MPEG;*.MPG;*.NSV;*.OGM;*.RM;*.RMVB;*.TP;*.TS;"
    "*.VOB;*.WMV;*.MTS;*.M2TS;*.AAC;*.AC3;*.APE;*.DTS;*.FLAC;*.M4A;*.MKA;*.MP2;*.MP3;*.MPA;*.MPC;*.OFR;*.OGG;*.RA;"
    "*.TTA;*.WAV;*.WMA;*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG;|"
    "Video Files|"
    "*.3GP;*.ASF;*.AVI;*.AVM;*.AVS;*.DAT;*.FLV;*.MKV;*.MOV;*.MP4;*.MPEG;*.MPG;*.NSV;*.OGM;*.RM;*.RMVB;*.TP;*.TS;"
    "*.VOB;*.WMV;*.MTS;*.M2TS;|"
    "Audio Files|"
    "*.AAC;*.AC3;*.APE;*.DTS;*.FLAC;*.M4A;*.MKA;*.MP2;*.MP3;*.MPA;*.MPC;*.OFR;*.OGG;*.RA;*.TTA;*.WAV;*.WMA;|"
    "Picture Files|"
    "*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG;|"
    "All Files|"
    "*.*";

TVideoListFrm::TVideoListFrm(QWidget* parent, profiles::TPfDataAdapter& adapter, TMainActions& main,
                             media::IDispatcher& dispatcher)
    : QWidget(parent), Adapter(adapter), Main(main), Dispatcher(dispatcher) {
  setObjectName("TVideoListFrm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The model has no data rows; it exists only to give the header view its seven sections.
  HeaderModel = new QStandardItemModel(0, 7, this);
  shdrcntrlHeader = new QHeaderView(Qt::Horizontal, this);
  shdrcntrlHeader->setObjectName("shdrcntrlHeader");
  shdrcntrlHeader->setModel(HeaderModel);
  for (int i = 0; i < 7; ++i) {
    auto* item = new QStandardItem(QString::fromUtf8(kHeaderTexts[i]));
    item->setTextAlignment(Qt::AlignCenter);
    HeaderModel->setHorizontalHeaderItem(i, item);
  }
  shdrcntrlHeader->setDefaultAlignment(Qt::AlignCenter);
  shdrcntrlHeader->setSectionsClickable(false);
  shdrcntrlHeader->setSectionsMovable(false);
  shdrcntrlHeader->setSectionResizeMode(QHeaderView::Fixed);
  shdrcntrlHeader->setStretchLastSection(false);
  shdrcntrlHeader->setMinimumSectionSize(10);
  for (int i = 0; i < 7; ++i) shdrcntrlHeader->resizeSection(i, kHeaderWidths[i]);
  shdrcntrlHeader->setFont(ui::PointFont("微软雅黑", 9));
  shdrcntrlHeader->setFixedHeight(20);
  layout->addWidget(shdrcntrlHeader);

  scrlbxVLContent = new QScrollArea(this);
  scrlbxVLContent->setObjectName("scrlbxVLContent");
  scrlbxVLContent->setFont(ui::PointFont("宋体", 10));
  // The scroll area won't size Content itself, so whatever changes the number of rows or the
  // viewport has to resize it, as Restack and MakeReadyRows do.
  scrlbxVLContent->setWidgetResizable(false);
  scrlbxVLContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scrlbxVLContent->horizontalScrollBar()->setSingleStep(38);
  Content = new QWidget;
  Content->setObjectName("scrlbxVLContentArea");
  scrlbxVLContent->setWidget(Content);
  // Both the area and its viewport are watched: the column width follows the area, the rows follow
  // the viewport, which also shrinks when a scroll bar appears while the area keeps its size.
  scrlbxVLContent->installEventFilter(this);
  scrlbxVLContent->viewport()->installEventFilter(this);
  layout->addWidget(scrlbxVLContent, 1);

  imgGuideInfo = new QLabel(Content);
  imgGuideInfo->setObjectName("imgGuideInfo");
  imgGuideInfo->setPixmap(QPixmap(ui::Q(Adapter.AppDir) + "Resource/guide_info.png"));
  imgGuideInfo->setGeometry(20, 20, 604, 198);
  imgIdxpic = new QLabel(Content);
  imgIdxpic->setObjectName("imgIdxpic");
  imgIdxpic->setPixmap(QPixmap(ui::Q(Adapter.AppDir) + "Resource/guide_idx.png"));
  imgIdxpic->setGeometry(40, 344, 656, 139);

  Run = std::make_unique<queue::TRunController>(Dispatcher, static_cast<queue::IRunView&>(*this));
  FFLogger = std::make_unique<media::TFFLogger>(Dispatcher);
  FFLogger->OnLog = [this](unsigned thread, media::TLogLevel level, const std::string& message) {
    FFLoggerLog(thread, level, message);
  };

  // A profile picked anywhere in the program reaches the rows through this listener.
  Adapter.RegisterProfileListener(1, [this](profiles::TProfile* profile) { CurrentProfileChanged(profile); });
  std::string libError;
  // The libraries are loaded only if nothing has loaded them yet. A failure is written to the log
  // and the list is still built.
  if (!media::AVLibLoaded() && !media::LoadAVLib(Adapter.AppDir + Adapter.LibDirName, &libError))
    Adapter.AddLogLine(libError);
}

TVideoListFrm::~TVideoListFrm() {
  // Stop the run before anything it reports to goes away; it removes what its tasks had not finished.
  FFLogger->OnLog = nullptr;
  FFLogger->Detach();
  // Reset here and not left to the member destructors: in this body the object is still a whole
  // TVideoListFrm, so what the run reports while ending still finds the rows and the adapter.
  Run.reset();
}

// ---- rows and selection ----

int TVideoListFrm::PositionOf(const TVidoeItemFrm* row) const {
  auto it = std::find(Rows.begin(), Rows.end(), row);
  return it == Rows.end() ? -1 : static_cast<int>(it - Rows.begin());
}

// Linear search by key; null when no row has the name, which callers must expect because Run and
// Selection keep names, not rows.
TVidoeItemFrm* TVideoListFrm::FindRow(const std::string& name) const {
  for (TVidoeItemFrm* r : Rows)
    if (r->ItemName() == name) return r;
  return nullptr;
}

std::vector<std::string> TVideoListFrm::SelectionNames() const {
  std::vector<std::string> names;
  for (const auto& e : Selection) names.push_back(e.first);
  return names;
}

// The pointers are good only while their rows live; don't keep them past a removal.
std::vector<TMediaInfo*> TVideoListFrm::SelectedJobs() const {
  std::vector<TMediaInfo*> jobs;
  for (const auto& e : Selection) jobs.push_back(e.second);
  return jobs;
}

bool TVideoListFrm::InSelection(const std::string& name) const {
  return std::any_of(Selection.begin(), Selection.end(), [&](const auto& e) { return e.first == name; });
}

// A row that is already selected keeps its place, so Selection has no duplicates and its last
// entry stays the anchor for a shift press.
void TVideoListFrm::AppendSelection(TVidoeItemFrm* row) {
  if (!InSelection(row->ItemName())) Selection.emplace_back(row->ItemName(), &row->MediaInfo());
}

void TVideoListFrm::RemoveFromSelection(const std::string& name) {
  Selection.erase(std::remove_if(Selection.begin(), Selection.end(), [&](const auto& e) { return e.first == name; }),
                  Selection.end());
}

// Looks are reset before the entries go, since the entries say which rows to repaint. The
// adapter's current item is left as it is; callers set it themselves where they need to.
void TVideoListFrm::ClearSelection() {
  for (const auto& e : Selection)
    if (TVidoeItemFrm* r = FindRow(e.first)) r->SetLook(false);
  Selection.clear();
  emit ResetControlsState(false, false);
}

bool TVideoListFrm::IsRunning(const TVidoeItemFrm* row) const { return Run->IsRunning(row->ItemName()); }

// Lays out the rows from index from downwards; a row's y is its index times 52, so row 3 sits at
// 156. The rows above are not touched, so they must already be in place. While the guide pictures
// show, Content is at least as high as the viewport, or the lower picture would be cut off.
void TVideoListFrm::Restack(int from) {
  const int width = scrlbxVLContent->viewport()->width();
  for (size_t i = static_cast<size_t>(std::max(0, from)); i < Rows.size(); ++i)
    Rows[i]->setGeometry(0, static_cast<int>(i) * TVidoeItemFrm::kRowHeight, width, TVidoeItemFrm::kRowHeight);
  const int rowsHeight = static_cast<int>(Rows.size()) * TVidoeItemFrm::kRowHeight;
  Content->resize(width, std::max(rowsHeight, GuidesShown ? scrlbxVLContent->viewport()->height() : 0));
  Content->update();
}

void TVideoListFrm::ShowGuides(bool show) {
  GuidesShown = show;
  imgGuideInfo->setVisible(show);
  imgIdxpic->setVisible(show);
}

void TVideoListFrm::LayoutGuides() {
  // The second picture keeps to the bottom of the box, never above the first one.
  const int h = scrlbxVLContent->viewport()->height();
  // Below the first picture there are 20 + 198 + 8 = 226 pixels taken. With a viewport 500 high
  // the picture goes to 500 - 139 - 10 = 351; at 300 that would be 151, so 226 wins and the box
  // scrolls.
  imgIdxpic->move(40, std::max(20 + 198 + 8, h - 139 - 10));
}

bool TVideoListFrm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == scrlbxVLContent) scrlbxVLContentResize();
    if (watched == scrlbxVLContent->viewport()) {
      LayoutGuides();
      Restack(0);
    }
  }
  // The events are only observed; the base class's answer lets the watched widget handle them as
  // usual.
  return QWidget::eventFilter(watched, event);
}

// Only the name column gives way: the other six add up to 582, so the header is 732 wide up to an
// area width of 1000 and 1032 wide from 1001 on.
void TVideoListFrm::scrlbxVLContentResize() {
  shdrcntrlHeader->resizeSection(1, scrlbxVLContent->width() <= 1000 ? 150 : 450);
}

// Makes a row and wires it, but does not put it in Rows or show it. The index starts again at 0
// with each add, so it is the random part of the name that keeps rows of different adds apart.
TVidoeItemFrm* TVideoListFrm::NewRow(int index) {
  auto* row = new TVidoeItemFrm(Content, TPFTools::RandomName() + std::to_string(index), Adapter, Main);
  connect(row, &TVidoeItemFrm::pressed, this, [this](TVidoeItemFrm* r, Qt::KeyboardModifiers mods) {
    // ItemPressed returns whether the pressed row ends up selected, and the look follows that. The
    // looks of other rows are changed inside ItemPressed.
    r->SetLook(ItemPressed(r->ItemName(), mods, &r->MediaInfo()));
  });
  connect(row, &TVidoeItemFrm::moveUpRequested, this, &TVideoListFrm::MoveItemUp);
  connect(row, &TVidoeItemFrm::moveDownRequested, this, &TVideoListFrm::MoveItemDown);
  connect(row, &TVidoeItemFrm::removeRequested, this, &TVideoListFrm::RemoveItem);
  return row;
}

namespace {

using TProbeResult = std::shared_ptr<queue::TItemProbe>;

// The file count is capped at 1 << 20 before the cast, so that a huge size_t cannot turn into a
// negative int.
int ProbeThreads(size_t files) {
  // Opening a file is mostly waiting for the disk and the demuxer; a few more threads than cores pay off.
  return media::cpu::ProbeThreads(media::cpu::UsableCpus(), static_cast<int>(std::min<size_t>(files, 1 << 20)));
}

// Runs on a pool thread. On Linux, setpriority with a thread id changes that thread alone, and the
// value stays with it after the probe; on a pool shared with other work, that work would be slowed
// too.
TProbeResult ProbeOne(const std::string& file) {
  // Below the window's thread, so that making rows and painting never wait for a probe.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
  // Shared, because QFuture hands out copies of its results: the copy is then just a pointer, and
  // the row can take what it needs from the one probe object.
  return std::make_shared<queue::TItemProbe>(
      queue::ProbeFile(file, TVidoeItemFrm::kThumbWidth, TVidoeItemFrm::kThumbHeight));
}

}  // namespace

// One add: the probes run on the pool, the rows are made here in the given order as their probes come in.
struct TVideoListFrm::TAdd {
  std::vector<std::string> Names;
  QFutureWatcher<TProbeResult> Watcher;
  QPointer<QProgressDialog> Progress;
  QEventLoop Loop;
  // Makes the rows a slice at a time while probes are ready; a timer, so that the window's other timers and
  // input keep their turn however fast the probes come.
  QTimer RowMaker;
  // Counts files dealt with, not rows made: a file that failed to open moves it on as well.
  size_t Next = 0;  // the next row to make
  bool Cancelled = false;
  bool Making = false;
  std::vector<TAddFailure> Failures;

  // Must be asked before Next is used as an index, since at the end Next equals Names.size().
  bool Done() const { return Cancelled || Next >= Names.size(); }
};

// Returns only when the add is over, but runs a nested event loop meanwhile, so timers, painting
// and other slots run in between. Adding turns away a second add started from there. The nested
// loop may even see the list destroyed, hence the alive guard.
void TVideoListFrm::AddFiles(const std::vector<std::string>& names) {
  if (Adding || names.empty()) return;
  Adding = true;
  const queue::TProbingAllocator probing;
  QPointer<TVideoListFrm> alive(this);
  TAdd add;
  add.Names = names;
  const int firstNew = RowCount();
  const int n = static_cast<int>(names.size());
  // Shown below, once the add takes long enough to be seen; it stays until the add is over.
  add.Progress = new QProgressDialog("正在添加文件...", "取消", 0, n, window());
  add.Progress->setWindowModality(Qt::WindowModal);
  // Keeps setValue from bringing the dialog up on its own; WaitForAdd decides when it shows.
  add.Progress->setMinimumDuration(INT_MAX);
  // With these on, the dialog would reset and hide itself on reaching n, before the add has
  // finished with it.
  add.Progress->setAutoClose(false);
  add.Progress->setAutoReset(false);
  add.Progress->setValue(0);
  connect(add.Progress, &QProgressDialog::canceled, &add.Loop, [&add] {
    add.Cancelled = true;
    add.Loop.quit();
  });
  add.RowMaker.setInterval(0);
  connect(&add.RowMaker, &QTimer::timeout, this, [this, &add] { MakeReadyRows(add); });
  // Connected before setFuture, so the first results can't slip past. The timer runs only while
  // there may be rows to make; a turn that finds nothing ready stops it, and the next result
  // starts it again.
  connect(&add.Watcher, &QFutureWatcherBase::resultsReadyAt, &add.RowMaker, [&add] {
    if (!add.RowMaker.isActive()) add.RowMaker.start();
  });
  // Without this the nested loop would wait on for a list that no longer exists.
  connect(this, &QObject::destroyed, &add.Loop, &QEventLoop::quit);
  ProbePool.setMaxThreadCount(ProbeThreads(names.size()));
  add.Watcher.setFuture(QtConcurrent::mapped(&ProbePool, add.Names, ProbeOne));
  WaitForAdd(add);
  // Probes under way finish; the rest are not started. The rows made so far stay.
  add.Watcher.cancel();
  // Cancelling does not interrupt a probe that has begun, so this blocks until those are through
  // and none outlives the state of this add.
  add.Watcher.waitForFinished();
  // From here on members are used, which is only allowed if the list survived the nested loop.
  if (!alive) return;
  delete add.Progress.data();
  ShowGuides(false);
  // After ShowGuides(false), because Restack reads GuidesShown to decide whether Content may be
  // lower than the viewport.
  Restack(0);
  Adding = false;
  // The first added row at the top of the view (or as near as the list's end allows), so the user sees it.
  if (RowCount() > firstNew) {
    Content->updateGeometry();
    QScrollBar* bar = scrlbxVLContent->verticalScrollBar();
    // With 10 old and 5 new rows, row 10 has y = 520. Content is 780 high, so in a viewport of 400
    // the bar ends at 380 and the view stops there, with the new rows at its bottom.
    bar->setValue(std::min(bar->maximum(), Row(firstNew)->y()));
  }
  // The probes' decoders are gone; their buffers stayed in the heap for the next probe (see TProbingAllocator).
  ReleaseMemorySoon();
  // Sent last, when the rows are laid out and Adding is false again, so a slot may start another
  // add.
  if (!add.Failures.empty()) emit AddFailed(add.Failures);
}

void TVideoListFrm::WaitForAdd(TAdd& add) {
  // Until the dialog shows (and blocks the window), the user's input waits: the list is in the middle of an add.
  if (add.Names.size() == 1) {
    // A single file gets 400 ms to finish without a dialog flashing up; with more files the dialog
    // shows at once.
    QTimer::singleShot(400, &add.Loop, &QEventLoop::quit);
    if (!add.Done()) add.Loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (add.Done() || !add.Progress) return;
  add.Progress->show();
  if (!add.Done()) add.Loop.exec();
}

// Probes end in any order but rows are made strictly by index. If 0, 2 and 3 are ready, row 0 is
// made and the timer stops at 1; when 1 arrives, the timer starts again and 1, 2 and 3 follow in
// one go, time allowing.
void TVideoListFrm::MakeReadyRows(TAdd& add) {
  // The dialog's cancel() slot (its button, or a caller) only marks it: the add ends at its next rows.
  if (add.Progress && add.Progress->wasCanceled()) add.Cancelled = true;
  if (add.Cancelled) {
    add.RowMaker.stop();
    add.Loop.quit();
    return;
  }
  // A modal dialog's setValue runs events itself; the outer call goes on with what became ready meanwhile.
  if (add.Making) return;
  add.Making = true;
  // Rows for the probes that are ready, in order, for a slice of a frame at most.
  const QFuture<TProbeResult> future = add.Watcher.future();
  // The clock is read before each row, so a slice can run over by the one row in hand.
  const auto sliceEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
  const size_t before = add.Next;
  while (!add.Done() && future.isResultReadyAt(static_cast<int>(add.Next)) &&
         std::chrono::steady_clock::now() < sliceEnd) {
    AddProbedRow(add, add.Next, *future.resultAt(static_cast<int>(add.Next)));
    ++add.Next;
  }
  const int width = scrlbxVLContent->viewport()->width();
  if (add.Next != before) {
    // Rows place themselves as they are added, so only Content has to grow here. The guides are
    // hidden at the end of the add, so the viewport's height stays the minimum until then.
    Content->resize(width, std::max(RowCount() * TVidoeItemFrm::kRowHeight, scrlbxVLContent->viewport()->height()));
    if (add.Progress) {
      add.Progress->setLabelText(QString("正在添加文件 (%1/%2): %3")
                                     .arg(add.Next)
                                     .arg(add.Names.size())
                                     .arg(ui::Q(add.Names[add.Next - 1]).section('/', -1)));
      add.Progress->setValue(static_cast<int>(add.Next));
    }
  }
  add.Making = false;
  if (add.Done()) add.Loop.quit();
  // The rest of what is ready comes at the timer's next turn; nothing ready, nothing to do until a probe ends.
  if (add.Done() || !future.isResultReadyAt(static_cast<int>(add.Next))) add.RowMaker.stop();
}

// A file that did not open leaves a log line and an entry in Failures but no row, so the rows
// close up without a gap.
void TVideoListFrm::AddProbedRow(TAdd& add, size_t index, queue::TItemProbe& probe) {
  if (!probe.Opened) {
    Adapter.AddLogLine("***文件打开失败: " + probe.Detail);
    add.Failures.push_back({probe.File, probe.Failure, probe.Detail});
    return;
  }
  TVidoeItemFrm* row = NewRow(static_cast<int>(index));
  // In Rows first, so that RowCount() - 1 below is this row's own position.
  Rows.push_back(row);
  row->Probe(probe);
  row->setGeometry(0, (RowCount() - 1) * TVidoeItemFrm::kRowHeight, scrlbxVLContent->viewport()->width(),
                   TVidoeItemFrm::kRowHeight);
  // Qt does not show a child added to a parent that is already visible.
  row->show();
}

// Folders are replaced by the media files found in them, sorted folder by folder; the order of the
// paths themselves is kept. A file named directly is taken whatever its extension, and its probe
// decides.
void TVideoListFrm::AddPaths(const QStringList& paths) {
  std::vector<std::string> names;
  for (const QString& p : paths) {
    const QFileInfo info(p);
    if (info.isDir()) {
      std::vector<std::string> found = TPFTools::FindFiles(p.toStdString(), kMediaFilter);
      queue::SortAsFileManager(found);
      names.insert(names.end(), found.begin(), found.end());
    } else {
      names.push_back(p.toStdString());
    }
  }
  AddFiles(names);
}

// Updates Selection and the current item for a press and returns the look of the pressed row. Ctrl
// toggles one row, shift selects a range, a plain press leaves only this row.
bool TVideoListFrm::ItemPressed(const std::string& name, Qt::KeyboardModifiers mods, TMediaInfo* info) {
  TVidoeItemFrm* pressed = FindRow(name);
  if (mods & Qt::ControlModifier) {
    if (!InSelection(name)) {
      Selection.emplace_back(name, info);
      Adapter.SetCurrentItem(info);
      return true;
    }
    RemoveFromSelection(name);
    // Taking a row out leaves no current item, even if other rows stay selected.
    Adapter.SetCurrentItem(nullptr);
    return false;
  }
  if (mods & Qt::ShiftModifier) {
    // Without a selection the pressed row is its own anchor.
    TVidoeItemFrm* anchor = Selection.empty() ? pressed : FindRow(Selection.back().first);
    int a = PositionOf(anchor), b = PositionOf(pressed);
    // An anchor that is no longer in the list is replaced by the pressed row.
    if (a < 0) a = b;
    if (a > b) std::swap(a, b);
    ClearSelection();
    // The range is added from the top down, so its lowest row is the next anchor: with row 2
    // selected, shift on row 5 selects 2 to 5, and shift on row 7 then selects 5 to 7. The test i
    // >= 0 ends the loop at once if the pressed row was not found and a is -1.
    for (int i = a; i <= b && i >= 0; ++i) {
      Rows[static_cast<size_t>(i)]->SetLook(true);
      AppendSelection(Rows[static_cast<size_t>(i)]);
    }
    Adapter.SetCurrentItem(info);
    return true;
  }
  if (Selection.size() == 1 && Selection.front().first == name) return true;
  // This also clears the look of the pressed row if it was one of several selected; the true
  // returned below brings it back.
  ClearSelection();
  Selection.emplace_back(name, info);
  Adapter.SetCurrentItem(info);
  return true;
}

void TVideoListFrm::SelectAll() {
  // A set, so that a long list does not search the whole Selection for each row.
  std::unordered_set<std::string> selected;
  for (const auto& e : Selection) selected.insert(e.first);
  TVidoeItemFrm* topmost = nullptr;
  // Goes from the bottom up, which puts the topmost new row last in Selection and so makes it the
  // anchor for a shift press. If all rows were selected already, nothing changes, the current item
  // included.
  for (size_t i = Rows.size(); i-- > 0;) {
    TVidoeItemFrm* r = Rows[i];
    if (selected.count(r->ItemName())) continue;
    r->SetLook(true);
    Selection.emplace_back(r->ItemName(), &r->MediaInfo());
    topmost = r;
  }
  // Each newly selected row became current in turn; only the last one is seen, so the listeners hear it once.
  if (topmost) Adapter.SetCurrentItem(&topmost->MediaInfo());
}

void TVideoListFrm::UnselectAll() {
  // Goes by the look of the rows and not by Selection, so a highlighted row without an entry is
  // cleared too.
  for (TVidoeItemFrm* r : Rows)
    if (r->Selected()) r->SetLook(false);
  const bool had = !Selection.empty();
  Selection.clear();
  if (had) Adapter.SetCurrentItem(nullptr);
}

// The one place where rows are dropped. It does not check for running tasks; the callers leave
// such rows out.
void TVideoListFrm::RemoveRows(const std::unordered_set<TVidoeItemFrm*>& gone) {
  if (gone.empty()) return;
  int first = INT_MAX;
  std::vector<TVidoeItemFrm*> kept;
  kept.reserve(Rows.size());
  for (size_t i = 0; i < Rows.size(); ++i) {
    if (gone.count(Rows[i])) first = std::min(first, static_cast<int>(i));
    else kept.push_back(Rows[i]);
  }
  bool currentGone = false;
  // A removal can come from the row's own button, with its signal still on the stack, so the row
  // is deleted later and not here. It is cut off and hidden at once, and stays readable for the
  // names collected below.
  for (TVidoeItemFrm* r : gone) {
    currentGone = currentGone || Adapter.CurrentItem == &r->MediaInfo();
    disconnect(r, nullptr, this, nullptr);
    r->hide();
    r->deleteLater();
  }
  Rows.swap(kept);
  std::unordered_set<std::string> goneNames;
  for (TVidoeItemFrm* r : gone) goneNames.insert(r->ItemName());
  Selection.erase(std::remove_if(Selection.begin(), Selection.end(),
                                 [&](const auto& e) { return goneNames.count(e.first) > 0; }),
                  Selection.end());
  // The adapter must never point at a job that is gone.
  if (currentGone || Selection.empty()) Adapter.SetCurrentItem(nullptr);
  // The rows below the first one removed move up, all at once.
  Restack(first == INT_MAX ? 0 : first);
  ReleaseMemorySoon();
}

void TVideoListFrm::RemoveSelected() {
  std::unordered_map<std::string, TVidoeItemFrm*> byName;
  for (TVidoeItemFrm* r : Rows) byName.emplace(r->ItemName(), r);
  std::unordered_set<TVidoeItemFrm*> gone;
  for (const auto& e : Selection) {
    auto it = byName.find(e.first);
    // Running rows stay both in the list and in Selection.
    if (it == byName.end() || it->second->MediaInfo().Converting || IsRunning(it->second)) continue;
    gone.insert(it->second);
  }
  RemoveRows(gone);
}

void TVideoListFrm::RemoveItem(TVidoeItemFrm* row) {
  const int pos = PositionOf(row);
  if (pos < 0 || IsRunning(row) || row->MediaInfo().Converting) return;  // a row whose task runs stays
  RemoveRows({row});
}

void TVideoListFrm::ClearAll() {
  std::unordered_set<TVidoeItemFrm*> gone;
  for (TVidoeItemFrm* r : Rows)
    if (!IsRunning(r)) gone.insert(r);  // never drop a row while its task runs
  RemoveRows(gone);
  Adapter.SetCurrentItem(nullptr);
}

void TVideoListFrm::PlaceRow(int position) {
  Rows[static_cast<size_t>(position)]->setGeometry(0, position * TVidoeItemFrm::kRowHeight,
                                                   scrlbxVLContent->viewport()->width(), TVidoeItemFrm::kRowHeight);
}

// Swaps the row with the one above; the top row and a row not in the list stay as they are.
// Selection goes by name, so it needs no change.
void TVideoListFrm::MoveItemUp(TVidoeItemFrm* row) {
  const int pos = PositionOf(row);
  if (pos <= 0) return;
  std::swap(Rows[static_cast<size_t>(pos)], Rows[static_cast<size_t>(pos - 1)]);
  // Only the two rows change places.
  PlaceRow(pos - 1);
  PlaceRow(pos);
  Content->update();
}

void TVideoListFrm::MoveItemDown(TVidoeItemFrm* row) {
  const int pos = PositionOf(row);
  if (pos < 0 || pos + 1 >= RowCount()) return;
  std::swap(Rows[static_cast<size_t>(pos)], Rows[static_cast<size_t>(pos + 1)]);
  PlaceRow(pos);
  PlaceRow(pos + 1);
  Content->update();
}

void TVideoListFrm::MoveCurrentUp() {
  if (Adapter.CurrentItem)
    if (TVidoeItemFrm* r = FindRow(Adapter.CurrentItem->ItemName)) MoveItemUp(r);
}

void TVideoListFrm::MoveCurrentDown() {
  if (Adapter.CurrentItem)
    if (TVidoeItemFrm* r = FindRow(Adapter.CurrentItem->ItemName)) MoveItemDown(r);
}

// ---- profiles and estimates ----

void TVideoListFrm::CurrentProfileChanged(profiles::TProfile* profile) {
  // With PopupForItem set, the profile goes to the current item only, and not while it converts;
  // otherwise it goes to the selection.
  if (!profile) return;
  if (Main.PopupForItem) {
    TMediaInfo* current = Adapter.CurrentItem;
    if (!current || current->Converting) return;
    if (TVidoeItemFrm* r = FindRow(current->ItemName)) r->ApplyProfile(*profile);
    return;
  }
  for (const auto& e : Selection) {
    if (e.second->Converting) break;
    if (TVidoeItemFrm* r = FindRow(e.first)) r->ApplyProfile(*profile);
  }
}

void TVideoListFrm::RefreshSizeEstimates() {
  if (Main.PopupForItem) {
    if (Adapter.CurrentItem)
      if (TVidoeItemFrm* r = FindRow(Adapter.CurrentItem->ItemName)) r->RefreshSizeEstimate();
    return;
  }
  for (const auto& e : Selection)
    if (TVidoeItemFrm* r = FindRow(e.first)) r->RefreshSizeEstimate();
}

void TVideoListFrm::MarkEffects(bool hasEffects) {
  TMediaInfo* current = Adapter.CurrentItem;
  if (!current || current->Converting) return;
  if (TVidoeItemFrm* r = FindRow(current->ItemName)) {
    r->SetHasEffects(hasEffects);
    r->RefreshSizeEstimate();
  }
}

// ---- the run ----

bool TVideoListFrm::StartConversion() {
  if (Run->Working()) {
    // The tasks of an earlier run are still there.
    ui::TDialogs::Message()(window(), QCoreApplication::applicationName(), "转换中的任务尚未结束,请稍后再试",
                            QMessageBox::Warning);
    return false;
  }
  // The run takes the selected rows from the top down, the order in which the user sees them wait.
  std::unordered_set<std::string> selected;
  for (const auto& e : Selection) selected.insert(e.first);
  std::vector<queue::TRunItem> items;
  // Rows without a profile are left out. The run gets pointers to the jobs inside the rows, which
  // is why a row with a running task must not be removed.
  for (TVidoeItemFrm* r : Rows)
    if (selected.count(r->ItemName()) && r->MediaInfo().Profile) items.push_back({r->ItemName(), &r->MediaInfo()});
  // If the run does not start, the controls stay as they were.
  if (!Run->Start(items)) return false;
  emit ResetControlsState(true, false);
  emit SetSectionsState(false, false);
  TMainActions::SetEnabled(Main.actRmvItem, false);
  TMainActions::SetEnabled(Main.actClearAll, false);
  return true;
}

// Mode 2 pauses; every other value resumes.
void TVideoListFrm::PauseConversion(int mode) {
  if (mode == 2) Run->Pause();
  else Run->Resume();
}

void TVideoListFrm::StopConversion() {
  // The list may be gone when Stop returns, so the adapter is reached only after the guard is
  // asked.
  QPointer<TVideoListFrm> alive(this);
  Run->Stop();
  if (alive) Adapter.SetCurrentItem(nullptr);
}

void TVideoListFrm::FFEncoderProgress(int taskIndex, int64_t reached, int64_t total) {
  Run->Progress(taskIndex, reached, total);
}

void TVideoListFrm::FFEncoderTerminate(int taskIndex, bool finished, bool error, const std::string& message) {
  Run->Terminate(taskIndex, finished, error, message);
}

void TVideoListFrm::FFEncoderVideoOutputHook(int taskIndex, media::THookPicture& picture, int64_t frameNumber) {
  Run->Hook(taskIndex, picture, frameNumber);
}

// ---- what the run shows ----

void TVideoListFrm::ShowState(const std::string& item, TItemState state, int percent) {
  if (TVidoeItemFrm* r = FindRow(item)) r->SetState(state, percent);
}

void TVideoListFrm::ShowTimeLeft(const std::string& item, int64_t seconds) {
  if (TVidoeItemFrm* r = FindRow(item)) r->SetTimeLeft(seconds);
}

// Out of the selection, a finished row is not taken again by the next StartConversion unless the
// user selects it anew.
void TVideoListFrm::ItemConverted(const std::string& item) {
  RemoveFromSelection(item);
  if (TVidoeItemFrm* r = FindRow(item)) r->SetLook(false);
}

void TVideoListFrm::Log(const std::string& line) { Adapter.AddLogLine(line); }

std::string TVideoListFrm::OutputDir() const { return Adapter.OutputDir; }

std::unique_ptr<queue::ITaskHook> TVideoListFrm::MakeHook(const profiles::TMediaInfo& job) {
  return TWatermarkRenderer::For(job);
}

// Gives -1 for a name without a row, as PositionOf does not find the null that FindRow returns.
int TVideoListFrm::Position(const std::string& item) const { return PositionOf(FindRow(item)); }

void TVideoListFrm::ShowRunProgress(int percent) { emit RunProgress(percent); }

void TVideoListFrm::RunEnded(const TRunReport& report) {
  TMainActions::SetEnabled(Main.actConvert, false);
  TMainActions::SetEnabled(Main.actCvtPause, false);
  TMainActions::SetEnabled(Main.actCvtStop, false);
  // Nothing is selected after this, but the current item survives and is announced again on the
  // next line.
  ClearSelection();
  if (Adapter.CurrentItem) emit currentJobShown(Adapter.CurrentItem);
  TMainActions::SetEnabled(Main.actClearAll, true);
  // -1 lies outside the percent range and tells listeners that no run is under way.
  emit RunProgress(-1);
  emit RunFinished(report);
  ReleaseMemorySoon();
}

void TVideoListFrm::ReleaseMemorySoon() {
  // Once the removed rows are deleted and the encoders' last buffers are gone, the heap's free pages go back.
  QTimer::singleShot(200, this, [] { queue::ReleaseFreeMemory(); });
}

void TVideoListFrm::FFLoggerLog(unsigned threadId, media::TLogLevel level, const std::string& message) {
  std::string text;
  // LogLineText decides whether a message is logged at all and gives the text to log.
  if (!queue::LogLineText(level, message, LogReason, text)) return;
  // Thread 12 with a level of value 24 gives "#12.24: " and the text.
  Adapter.AddLogLine("#" + std::to_string(threadId) + "." + std::to_string(static_cast<int>(level)) + ": " + text);
}
