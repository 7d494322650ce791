#include "FRMVideoList.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "CommaText.h"
#include "FRMVideoItem.h"
#include "ItemProbe.h"
#include "OptionBuilder.h"
#include "UnitPfDataAdapter.h"
#include "UnitTools.h"

using profiles::TMediaInfo;
using profiles::TPFTools;

namespace {

const int kHeaderWidths[] = {108, 160, 60, 80, 166, 68, 100};
const char* const kHeaderTexts[] = {" 预览", "文件名称", "格式", "总计时长", "转换方案", "输出大小", "状态"};

// W and H of a "WxH" text, false unless both are integers.
bool SplitSize(const std::string& size, long long& w, long long& h) {
  const profiles::TTextList parts = profiles::ReadCommaList(size, 'x');
  return parts.size() == 2 && profiles::TryParseInt(parts[0], w) && profiles::TryParseInt(parts[1], h);
}

// Names compared as people read them: runs of digits by their value (clip2 before clip10), letters without case.
int NaturalCompare(const QString& a, const QString& b) {
  int i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      int ei = i, ej = j;
      while (ei < a.size() && a[ei].isDigit()) ++ei;
      while (ej < b.size() && b[ej].isDigit()) ++ej;
      // Leading zeros do not count; then the longer run is the larger number.
      QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
      while (x.size() > 1 && x[0] == '0') x = x.mid(1);
      while (y.size() > 1 && y[0] == '0') y = y.mid(1);
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (const int c = x.compare(y)) return c;
      i = ei;
      j = ej;
      continue;
    }
    const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return a.compare(b);
}

// Path order of a file manager: folder by folder, sub-folders first, names by NaturalCompare.
void SortAsFileManager(std::vector<std::string>& files) {
  std::vector<std::pair<QStringList, std::string>> keyed;
  keyed.reserve(files.size());
  for (std::string& f : files) keyed.emplace_back(QString::fromStdString(f).split('/'), std::move(f));
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    const QStringList& x = a.first;
    const QStringList& y = b.first;
    for (int i = 0; i < x.size() && i < y.size(); ++i) {
      // Sub-folders come before the files beside them, as a file manager lists them.
      const bool xLast = i + 1 == x.size(), yLast = i + 1 == y.size();
      if (xLast != yLast) return yLast;
      if (const int c = NaturalCompare(x[i], y[i])) return c < 0;
    }
    return x.size() < y.size();
  });
  files.clear();
  for (auto& k : keyed) files.push_back(std::move(k.second));
}

}  // namespace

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
  scrlbxVLContent->setWidgetResizable(false);
  scrlbxVLContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scrlbxVLContent->horizontalScrollBar()->setSingleStep(38);
  Content = new QWidget;
  Content->setObjectName("scrlbxVLContentArea");
  scrlbxVLContent->setWidget(Content);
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

  FFEncoder = std::make_unique<queue::TBatchRunner>(Dispatcher);
  FFEncoder->OnProgress = [this](int i, int64_t reached, int64_t total) { FFEncoderProgress(i, reached, total); };
  FFEncoder->OnTerminate = [this](int i, bool finished, bool error, const std::string& message) {
    FFEncoderTerminate(i, finished, error, message);
  };
  FFEncoder->OnTaskStarted = [this](int i) {
    if (i >= 0 && i < static_cast<int>(Run.size()) && !Run[static_cast<size_t>(i)].Ended) {
      Run[static_cast<size_t>(i)].Started = true;
      Run[static_cast<size_t>(i)].Row->SetState(1, 0);
    }
  };
  FFEncoder->OnVideoOutputHook = [this](int i, media::THookPicture& picture, int64_t frame) {
    FFEncoderVideoOutputHook(i, picture, frame);
  };
  FFLogger = std::make_unique<media::TFFLogger>(Dispatcher);
  FFLogger->OnLog = [this](unsigned thread, media::TLogLevel level, const std::string& message) {
    FFLoggerLog(thread, level, message);
  };

  Adapter.RegisterProfileListener(1, [this](profiles::TProfile* profile) { CurrentProfileChanged(profile); });
  std::string libError;
  if (!media::AVLibLoaded() && !media::LoadAVLib(Adapter.AppDir + Adapter.LibDirName, &libError))
    Adapter.AddLogLine(libError);
}

TVideoListFrm::~TVideoListFrm() {
  // Stop the run before anything it reports to goes away; events that arrive meanwhile find no handler.
  FFLogger->OnLog = nullptr;
  FFLogger->Detach();
  FFEncoder->OnProgress = nullptr;
  FFEncoder->OnTerminate = nullptr;
  FFEncoder->OnTaskStarted = nullptr;
  // The encoders stop and close their files; what they had not finished is no usable file.
  FFEncoder.reset();
  // Quietly: the log's panel may be gone already.
  for (TRunTask& t : Run)
    if (!t.Ended) RemoveUnfinishedOutput(t, false);
  HookJobs.clear();
}

// ---- rows and selection ----

int TVideoListFrm::PositionOf(const TVidoeItemFrm* row) const {
  auto it = std::find(Rows.begin(), Rows.end(), row);
  return it == Rows.end() ? -1 : static_cast<int>(it - Rows.begin());
}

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

bool TVideoListFrm::InSelection(const std::string& name) const {
  return std::any_of(Selection.begin(), Selection.end(), [&](const auto& e) { return e.first == name; });
}

void TVideoListFrm::AppendSelection(TVidoeItemFrm* row) {
  if (!InSelection(row->ItemName())) Selection.emplace_back(row->ItemName(), &row->MediaInfo());
}

void TVideoListFrm::RemoveFromSelection(const std::string& name) {
  Selection.erase(std::remove_if(Selection.begin(), Selection.end(), [&](const auto& e) { return e.first == name; }),
                  Selection.end());
}

void TVideoListFrm::ClearSelection() {
  for (const auto& e : Selection)
    if (TVidoeItemFrm* r = FindRow(e.first)) r->SetLook(false);
  Selection.clear();
  if (ResetControlsState) ResetControlsState(false, false);
}

bool TVideoListFrm::IsRunning(const TVidoeItemFrm* row) const {
  return std::any_of(RunningTasks.begin(), RunningTasks.end(), [&](const auto& e) { return e.second == row; });
}

TVidoeItemFrm* TVideoListFrm::RunningRow(int taskIndex) const {
  const std::string key = std::to_string(taskIndex);
  for (const auto& e : RunningTasks)
    if (e.first == key) return e.second;
  return nullptr;
}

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
  return QWidget::eventFilter(watched, event);
}

void TVideoListFrm::scrlbxVLContentResize() {
  shdrcntrlHeader->resizeSection(1, scrlbxVLContent->width() <= 1000 ? 150 : 450);
}

TVidoeItemFrm* TVideoListFrm::NewRow(int index) {
  auto* row = new TVidoeItemFrm(Content, TPFTools::RandomName() + std::to_string(index), Adapter, Main);
  row->OnPressed = [this](const std::string& name, Qt::KeyboardModifiers mods, TMediaInfo* info) {
    return ItemPressed(name, mods, info);
  };
  row->OnMoveUp = [this](TVidoeItemFrm* r) { MoveItemUp(r); };
  row->OnMoveDown = [this](TVidoeItemFrm* r) { MoveItemDown(r); };
  row->OnRemove = [this](TVidoeItemFrm* r) { RemoveItem(r); };
  return row;
}

namespace {

// The probes of one add: worker threads take the files in order and leave each result at its place.
struct TProbeBatch {
  std::vector<std::string> Names;
  std::vector<std::unique_ptr<queue::TItemProbe>> Done;
  std::mutex Mutex;
  std::condition_variable Ready;
  std::atomic<size_t> Next{0};
  std::atomic<bool> Cancel{false};
};

int ProbeThreads(size_t files) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Opening a file is mostly waiting for the disk and the demuxer; a few more threads than cores pay off.
  return static_cast<int>(std::min<size_t>(files, std::min(16u, cores + 2)));
}

}  // namespace

void TVideoListFrm::AddFiles(const std::vector<std::string>& names) {
  if (Adding || names.empty()) return;
  Adding = true;
  const size_t n = names.size();
  // The probes run on worker threads; this thread makes the rows in the given order and keeps the window alive.
  auto batch = std::make_shared<TProbeBatch>();
  batch->Names = names;
  batch->Done.resize(n);
  const queue::TProbingAllocator probing;
  std::vector<std::thread> workers;
  for (int i = 0, count = ProbeThreads(n); i < count; ++i)
    workers.emplace_back([batch] {
      // Below the window's thread, so that making rows and painting never wait for a probe.
      setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
      for (;;) {
        const size_t k = batch->Next++;
        if (k >= batch->Names.size() || batch->Cancel) return;
        auto probe = std::make_unique<queue::TItemProbe>(
            queue::ProbeFile(batch->Names[k], TVidoeItemFrm::kThumbWidth, TVidoeItemFrm::kThumbHeight));
        std::lock_guard<std::mutex> lock(batch->Mutex);
        batch->Done[k] = std::move(probe);
        batch->Ready.notify_all();
      }
    });
  auto finishWorkers = [&] {
    batch->Cancel = true;
    for (std::thread& t : workers) t.join();
  };

  QProgressDialog progress("正在添加文件...", "取消", 0, static_cast<int>(n), window());
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(n > 1 ? 0 : 400);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(0);

  QPointer<TVideoListFrm> alive(this);
  std::vector<TAddFailure> failures;
  const int width = scrlbxVLContent->viewport()->width();
  size_t k = 0;
  while (k < n) {
    if (progress.wasCanceled()) break;
    // Rows for the probes that are ready, in order, for a slice of a frame at most.
    const auto sliceEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
    size_t before = k;
    while (k < n && std::chrono::steady_clock::now() < sliceEnd) {
      std::unique_ptr<queue::TItemProbe> probe;
      {
        std::lock_guard<std::mutex> lock(batch->Mutex);
        probe = std::move(batch->Done[k]);
      }
      if (!probe) break;
      if (probe->Opened) {
        TVidoeItemFrm* row = NewRow(static_cast<int>(k));
        Rows.push_back(row);
        row->Probe(*probe);
        row->setGeometry(0, (RowCount() - 1) * TVidoeItemFrm::kRowHeight, width, TVidoeItemFrm::kRowHeight);
        row->show();
      } else {
        Adapter.AddLogLine("***文件打开失败: " + probe->Detail);
        failures.push_back({probe->File, probe->Failure, probe->Detail});
      }
      ++k;
    }
    if (k != before) {
      Content->resize(width, std::max(RowCount() * TVidoeItemFrm::kRowHeight, scrlbxVLContent->viewport()->height()));
      progress.setLabelText(QString("正在添加文件 (%1/%2): %3")
                                .arg(k)
                                .arg(n)
                                .arg(ui::Q(names[k - 1]).section('/', -1)));
      progress.setValue(static_cast<int>(k));
    }
    if (k < n) {
      std::unique_lock<std::mutex> lock(batch->Mutex);
      batch->Ready.wait_for(lock, std::chrono::milliseconds(10), [&] { return batch->Done[k] != nullptr; });
    }
    // Until the dialog shows (and blocks the window), the user's input waits: the list is in the middle of an add.
    QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                         : QEventLoop::ExcludeUserInputEvents);
    if (!alive) {
      finishWorkers();
      return;
    }
  }
  finishWorkers();
  progress.hide();
  ShowGuides(false);
  Restack(0);
  Adding = false;
  // The probes' decoders are gone; their buffers stayed in the heap for the next probe (see TProbingAllocator).
  ReleaseMemorySoon();
  if (!failures.empty() && OnAddFailed) OnAddFailed(failures);
}

void TVideoListFrm::AddPaths(const QStringList& paths) {
  std::vector<std::string> names;
  for (const QString& p : paths) {
    const QFileInfo info(p);
    if (info.isDir()) {
      std::vector<std::string> found = TPFTools::FindFiles(p.toStdString(), kMediaFilter);
      SortAsFileManager(found);
      names.insert(names.end(), found.begin(), found.end());
    } else {
      names.push_back(p.toStdString());
    }
  }
  AddFiles(names);
}

bool TVideoListFrm::ItemPressed(const std::string& name, Qt::KeyboardModifiers mods, TMediaInfo* info) {
  TVidoeItemFrm* pressed = FindRow(name);
  if (mods & Qt::ControlModifier) {
    if (!InSelection(name)) {
      Selection.emplace_back(name, info);
      Adapter.SetCurrentItem(info);
      return true;
    }
    RemoveFromSelection(name);
    Adapter.SetCurrentItem(nullptr);
    return false;
  }
  if (mods & Qt::ShiftModifier) {
    // Without a selection the pressed row is its own anchor.
    TVidoeItemFrm* anchor = Selection.empty() ? pressed : FindRow(Selection.back().first);
    int a = PositionOf(anchor), b = PositionOf(pressed);
    if (a < 0) a = b;
    if (a > b) std::swap(a, b);
    ClearSelection();
    for (int i = a; i <= b && i >= 0; ++i) {
      Rows[static_cast<size_t>(i)]->SetLook(true);
      AppendSelection(Rows[static_cast<size_t>(i)]);
    }
    Adapter.SetCurrentItem(info);
    return true;
  }
  if (Selection.size() == 1 && Selection.front().first == name) return true;
  ClearSelection();
  Selection.emplace_back(name, info);
  Adapter.SetCurrentItem(info);
  return true;
}

void TVideoListFrm::SelectAll() {
  std::unordered_set<std::string> selected;
  for (const auto& e : Selection) selected.insert(e.first);
  TVidoeItemFrm* topmost = nullptr;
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
  for (TVidoeItemFrm* r : Rows)
    if (r->Selected()) r->SetLook(false);
  const bool had = !Selection.empty();
  Selection.clear();
  if (had) Adapter.SetCurrentItem(nullptr);
}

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
  for (TVidoeItemFrm* r : gone) {
    currentGone = currentGone || Adapter.CurrentItem == &r->MediaInfo();
    r->OnPressed = nullptr;
    r->hide();
    r->deleteLater();
  }
  Rows.swap(kept);
  // A finished row of the run may go before the run ends; its report line keeps the file's name.
  for (TRunTask& t : Run)
    if (gone.count(t.Row)) t.Row = nullptr;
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
  const QString caption = QCoreApplication::applicationName();
  if (FFEncoder->Working()) {
    // The tasks of an earlier run are still there.
    ui::TDialogs::Message()(window(), caption, "转换中的任务尚未结束,请稍后再试", QMessageBox::Warning);
    return false;
  }
  HookJobs.clear();
  RunningTasks.clear();
  Run.clear();
  // The queue takes the selected rows from the top down, the order in which the user sees them wait.
  std::unordered_set<std::string> selected;
  for (const auto& e : Selection) selected.insert(e.first);
  for (TVidoeItemFrm* r : Rows) {
    if (!selected.count(r->ItemName()) || !r->MediaInfo().Profile) continue;
    TRunTask t;
    t.Row = r;
    t.SourceFile = r->MediaInfo().FileName;
    Run.push_back(std::move(t));
  }
  if (Run.empty()) return false;
  // Every row of the run starts from its true state: waiting, whatever an earlier run left in it.
  for (size_t i = 0; i < Run.size(); ++i) {
    RunningTasks.emplace_back(std::to_string(i), Run[i].Row);
    Run[i].Row->SetState(6);
  }
  LastRunPercent = -1;
  FFEncoder->ThreadPriority = media::TThreadPriority::Normal;
  FFEncoder->Start(static_cast<int>(Run.size()), MaxJobs,
                   [this](int task, media::TFFEncoder& encoder, std::string& reason) {
                     return CreateRunTask(task, encoder, reason);
                   });
  if (ResetControlsState) ResetControlsState(true, false);
  if (SetSectionsState) SetSectionsState(false, false);
  IsConverting = true;
  TMainActions::SetEnabled(Main.actRmvItem, false);
  TMainActions::SetEnabled(Main.actClearAll, false);
  ReportRunProgress();
  return true;
}

bool TVideoListFrm::CreateRunTask(int task, media::TFFEncoder& encoder, std::string& reason) {
  TRunTask& t = Run.at(static_cast<size_t>(task));
  // Built when the task's turn comes; the job cannot change meanwhile (its commands are off while it converts).
  TMediaInfo& job = t.Row->MediaInfo();
  media::TOutputOptions oo;
  media::TInputOptions io;
  const queue::TBuildNotes notes = queue::BuildOutputOptions(job, Adapter.OutputDir, oo);
  if (notes.CropSkipped) Adapter.AddLogLine(notes.Message);
  queue::BuildInputOptions(job, io);
  int index = -1;
  std::string error;
  switch (queue::CreateTask(encoder, io, oo, index, &error)) {
    case queue::TCreateTaskResult::AddTaskFailed:
      Adapter.AddLogLine("");
      Adapter.AddLogLine("***文件打开失败: " + error);
      Adapter.AddLogLine("");
      reason = error;
      return false;
    case queue::TCreateTaskResult::SetOutputFailed:
      Adapter.AddLogLine("");
      Adapter.AddLogLine("***不能进行转换, 错误: " + error);
      Adapter.AddLogLine("");
      reason = error;
      return false;
    case queue::TCreateTaskResult::Created:
      break;
  }
  t.OutputFile = oo.FileName;
  auto hook = std::make_unique<THookJob>();
  hook->SourceSize = job.SourceSize;
  hook->HasWatermark = job.WaterMarkEft && job.WaterMarkEft->Enabled;  // a disabled effect draws nothing
  if (job.WaterMarkEft) hook->Watermark = *job.WaterMarkEft;
  if (job.CropEft && job.CropEft->Enabled) {
    hook->CropTop = job.CropEft->Top;
    hook->CropBottom = job.CropEft->Bottom;
  }
  hook->Font = ui::PointFont("Tahoma", 18, true);
  hook->Color = QColor(255, 255, 255);
  {
    std::lock_guard<std::mutex> lock(HookMutex);
    HookJobs[task] = std::move(hook);
  }
  return true;
}

void TVideoListFrm::PauseConversion(int mode) {
  if (mode == 2) FFEncoder->Pause();
  else FFEncoder->Resume();
  // Only rows that convert change; waiting ones keep waiting, ended ones are no longer in the list.
  for (const auto& e : RunningTasks) {
    TRunTask& t = Run[static_cast<size_t>(std::stoi(e.first))];
    if (!t.Started) continue;
    t.Left.Restart();
    t.Row->SetTimeLeft(-1);
    t.Row->SetState(mode == 2 ? 2 : 3);
  }
}

void TVideoListFrm::StopConversion() {
  // The rows say at once that a stop is under way; progress reports that arrive meanwhile keep saying so.
  for (const auto& e : RunningTasks) {
    e.second->MediaInfo().Stopping = true;
    e.second->SetState(5);
  }
  InStop = true;
  FFEncoder->Stop(true);
  InStop = false;
  // Every task has reported its end by now; nothing is left to mark.
  for (const auto& e : RunningTasks) e.second->SetState(4);
  RunningTasks.clear();
  Adapter.SetCurrentItem(nullptr);
}

void TVideoListFrm::FFEncoderProgress(int taskIndex, int64_t reached, int64_t total) {
  TVidoeItemFrm* r = RunningRow(taskIndex);
  if (!r || total <= 0) return;
  TRunTask& t = Run[static_cast<size_t>(taskIndex)];
  // A report queued just before a pause must not turn "暂停中" back into "转换中...".
  if (FFEncoder->Paused() && !r->MediaInfo().Stopping) return;
  if (r->MediaInfo().Stopping) {
    r->SetState(5);
    return;
  }
  t.Started = true;
  t.Percent = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(100, reached * 100 / total)));
  r->SetState(1, static_cast<int>(reached * 100 / total));
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  t.Left.Report(now, reached, total);
  r->SetTimeLeft(t.Left.SecondsLeft());
  ReportRunProgress();
}

void TVideoListFrm::ReportRunProgress() {
  if (Run.empty()) return;
  int64_t sum = 0;
  for (const TRunTask& t : Run) sum += t.Ended ? 100 : t.Percent;
  const int percent = static_cast<int>(sum / static_cast<int64_t>(Run.size()));
  if (percent == LastRunPercent) return;
  LastRunPercent = percent;
  if (OnRunProgress) OnRunProgress(percent);
}

void TVideoListFrm::RemoveUnfinishedOutput(TRunTask& t, bool log) {
  if (t.OutputFile.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(t.OutputFile, ec)) return;
  const bool removed = std::filesystem::remove(t.OutputFile, ec);
  if (!log) return;
  if (removed) Adapter.AddLogLine("已删除未完成的输出文件: " + t.OutputFile);
  else Adapter.AddLogLine("***未能删除未完成的输出文件: " + t.OutputFile + ": " + ec.message());
}

void TVideoListFrm::EndRun() {
  IsConverting = false;
  TMainActions::SetEnabled(Main.actConvert, false);
  TMainActions::SetEnabled(Main.actCvtPause, false);
  TMainActions::SetEnabled(Main.actCvtStop, false);
  // Rows whose task never reported its end must not look busy.
  for (const auto& e : RunningTasks)
    if (e.second->MediaInfo().Converting) e.second->SetState(4);
  RunningTasks.clear();
  ClearSelection();
  TMainActions::SetEnabled(Main.actClearAll, true);
  {
    std::lock_guard<std::mutex> lock(HookMutex);
    HookJobs.clear();
  }
  TRunReport report;
  report.OutputDir = Adapter.OutputDir;
  // In row order, as the user sees them.
  std::vector<const TRunTask*> ordered;
  for (const TRunTask& t : Run) ordered.push_back(&t);
  auto position = [&](const TRunTask* t) { return t->Row ? PositionOf(t->Row) : INT_MAX; };
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](const TRunTask* a, const TRunTask* b) { return position(a) < position(b); });
  for (const TRunTask* t : ordered) {
    TRunItemResult item;
    item.SourceFile = t->SourceFile;
    item.OutputFile = t->Outcome == TRunOutcome::Converted ? t->OutputFile : std::string();
    item.Outcome = t->Outcome;
    item.Reason = t->Reason;
    report.Items.push_back(std::move(item));
  }
  if (OnRunProgress) OnRunProgress(-1);
  if (OnRunFinished) OnRunFinished(report);
  ReleaseMemorySoon();
}

void TVideoListFrm::ReleaseMemorySoon() {
  // Once the removed rows are deleted and the encoders' last buffers are gone, the heap's free pages go back.
  QTimer::singleShot(200, this, [] { queue::ReleaseFreeMemory(); });
}

void TVideoListFrm::FFEncoderTerminate(int taskIndex, bool finished, bool error, const std::string& message) {
  if (taskIndex < 0) {
    EndRun();
    return;
  }
  TVidoeItemFrm* r = RunningRow(taskIndex);
  if (!r || taskIndex >= static_cast<int>(Run.size())) return;
  TRunTask& t = Run[static_cast<size_t>(taskIndex)];
  t.Ended = true;
  // The task leaves the running list at once, whatever its end: pause and resume no longer touch its row.
  const std::string key = std::to_string(taskIndex);
  RunningTasks.erase(std::remove_if(RunningTasks.begin(), RunningTasks.end(),
                                    [&](const auto& e) { return e.first == key; }),
                     RunningTasks.end());
  if (finished) {
    t.Outcome = TRunOutcome::Converted;
    r->SetState(0);
    RemoveFromSelection(r->ItemName());
    r->SetLook(false);
  } else if (error) {
    t.Outcome = TRunOutcome::Failed;
    t.Reason = message;
    r->SetState(7);
    // Creation failures logged their own lines; an error during the conversion gets its full line here.
    if (t.Started || !t.OutputFile.empty()) Adapter.AddLogLine("***转换失败: " + r->MediaInfo().FileName + ": " + message);
    RemoveUnfinishedOutput(t);
  } else {
    t.Outcome = TRunOutcome::Stopped;
    r->SetState(4);
    RemoveUnfinishedOutput(t);
  }
  ReportRunProgress();
}

void TVideoListFrm::FFEncoderVideoOutputHook(int taskIndex, media::THookPicture& picture, int64_t frameNumber) {
  // Worker thread: only the task's own hook record is read or written here.
  THookJob* found = nullptr;
  {
    std::lock_guard<std::mutex> lock(HookMutex);
    auto it = HookJobs.find(taskIndex);
    if (it != HookJobs.end()) found = it->second.get();
  }
  if (!found || !found->HasWatermark) return;
  THookJob& job = *found;
  const profiles::TWarterMarkEft& wm = job.Watermark;
  if (frameNumber == 1) {
    if (!wm.FontName.empty() && wm.FontSize != 0) {
      QFont f(ui::Q(wm.FontName));
      f.setPixelSize(std::max(1, ui::PointsToPixels(wm.FontSize)));
      f.setBold(wm.FontStyle & profiles::fsBold);
      f.setItalic(wm.FontStyle & profiles::fsItalic);
      f.setUnderline(wm.FontStyle & profiles::fsUnderline);
      f.setStrikeOut(wm.FontStyle & profiles::fsStrikeOut);
      job.Font = f;
      job.Color = QColor(wm.FontColor.R, wm.FontColor.G, wm.FontColor.B);
    } else {
      job.Font = ui::PointFont("Tahoma", 18, true);
      job.Color = QColor(255, 255, 255);
    }
    return;
  }
  if (frameNumber < 1) return;
  if (!job.TextReady) {
    job.TextReady = true;
    // Left and Top are percentages of the picture as it shows in the output (inside any bars, after the crop);
    // the text keeps the size it had against the editor's picture, which stands 260 pixels high there.
    int ax = 0, ay = 0, aw = 0, ah = 0;
    picture.PictureArea(&ax, &ay, &aw, &ah);
    if (aw <= 0 || ah <= 0 || ui::Q(wm.Text).trimmed().isEmpty()) return;
    const double editorHeight = 260.0 * std::max(1.0, 100.0 - job.CropTop - job.CropBottom) / 100.0;
    QFont font = job.Font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * ah / editorHeight))));
    const QFontMetrics metrics(font);
    const QString text = ui::Q(wm.Text);
    const QRect box = metrics.boundingRect(text);
    if (box.width() <= 0 || box.height() <= 0) return;
    QImage image(box.width() + 2, metrics.height() + 2, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setFont(font);
      painter.setPen(job.Color);
      painter.drawText(QPoint(1 - box.left(), 1 + metrics.ascent()), text);
    }
    job.Text = image;
    job.TextX = ax + static_cast<int>(std::trunc(aw * wm.Left / 100.0)) - 1;
    job.TextY = ay + static_cast<int>(std::trunc(ah * wm.Top / 100.0)) - 1;
  }
  if (job.Text.isNull()) return;
  // Only the text's rectangle of the picture is touched.
  picture.BlendRgba(job.Text.constBits(), static_cast<int>(job.Text.bytesPerLine()), job.Text.width(),
                    job.Text.height(), job.TextX, job.TextY);
}

void TVideoListFrm::FFLoggerLog(unsigned threadId, media::TLogLevel level, const std::string& message) {
  Adapter.AddLogLine("#" + std::to_string(threadId) + "." + std::to_string(static_cast<int>(level)) + ": " +
                     message);
}
