#include "FRMVideoList.h"

#include <QApplication>
#include <QCollator>
#include <QFileInfo>
#include <QStringList>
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
#include <cmath>

#include "CommaText.h"
#include "FFDecoder.h"
#include "FRMVideoItem.h"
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

// Path order of a file manager: folder by folder, names compared as people read them (clip2 before clip10).
void SortAsFileManager(std::vector<std::string>& files) {
  QCollator collator;
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::vector<std::pair<QStringList, std::string>> keyed;
  keyed.reserve(files.size());
  for (std::string& f : files) keyed.emplace_back(QString::fromStdString(f).split('/'), std::move(f));
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    const QStringList& x = a.first;
    const QStringList& y = b.first;
    for (int i = 0; i < x.size() && i < y.size(); ++i) {
      // A folder's own files come before its sub-folders' files, as a file manager lists them.
      const bool xLast = i + 1 == x.size(), yLast = i + 1 == y.size();
      if (xLast != yLast) return xLast;
      const int c = collator.compare(x[i], y[i]);
      if (c != 0) return c < 0;
      if (x[i] != y[i]) return x[i] < y[i];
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

  FFEncoder = std::make_unique<media::TFFEncoder>(Dispatcher);
  FFEncoder->OnProgress = [this](int i, int64_t reached, int64_t total) { FFEncoderProgress(i, reached, total); };
  FFEncoder->OnTerminate = [this](int i, bool finished, bool error, const std::string& message) {
    FFEncoderTerminate(i, finished, error, message);
  };
  FFEncoder->OnVideoOutputHook = [this](int i, media::THookPicture& picture, int64_t frame) {
    FFEncoderVideoOutputHook(i, picture, frame);
  };
  FFLogger = std::make_unique<media::TFFLogger>(Dispatcher);
  FFLogger->OnLog = [this](unsigned thread, media::TLogLevel level, const std::string& message) {
    FFLoggerLog(thread, level, message);
  };

  Adapter.RegisterProfileListener(1, [this](profiles::TProfile* profile) { CurrentProfileChanged(profile); });
  if (!FFEncoder->AVLibLoaded() && !FFEncoder->LoadAVLib(Adapter.AppDir + Adapter.LibDirName))
    Adapter.AddLogLine(FFEncoder->LastErrMsg());
}

TVideoListFrm::~TVideoListFrm() {
  // Stop the run before anything it reports to goes away; events that arrive meanwhile find no handler.
  FFLogger->OnLog = nullptr;
  FFLogger->Detach();
  FFEncoder->OnProgress = nullptr;
  FFEncoder->OnTerminate = nullptr;
  if (FFEncoder->Working()) FFEncoder->Stop(true);
  FFEncoder.reset();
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

void TVideoListFrm::DestroyRow(TVidoeItemFrm* row) {
  Rows.erase(std::remove(Rows.begin(), Rows.end(), row), Rows.end());
  // The adapter must never point at a job that is gone, whatever the selection still holds.
  const bool wasCurrent = Adapter.CurrentItem == &row->MediaInfo();
  row->hide();
  row->deleteLater();
  row->OnPressed = nullptr;
  if (wasCurrent) Adapter.SetCurrentItem(nullptr);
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

void TVideoListFrm::AddFiles(const std::vector<std::string>& names) {
  if (Adding || names.empty()) return;
  Adding = true;
  // Many files take a while to probe: show how far it got and keep the window alive between probes.
  std::unique_ptr<QProgressDialog> progress;
  if (names.size() > 1) {
    progress = std::make_unique<QProgressDialog>("正在添加文件...", "取消", 0, static_cast<int>(names.size()),
                                                 window());
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
  }
  QPointer<TVideoListFrm> alive(this);
  int done = 0;
  for (size_t k = names.size(); k-- > 0;) {
    if (progress) {
      if (progress->wasCanceled()) break;
      progress->setLabelText(QString("正在添加文件 (%1/%2): %3")
                                 .arg(done + 1)
                                 .arg(names.size())
                                 .arg(ui::Q(names[k]).section('/', -1)));
    }
    {
      media::TFFDecoder decoder;
      if (decoder.LoadFile(names[k])) {
        auto* row = new TVidoeItemFrm(Content, TPFTools::RandomName() + std::to_string(k), Adapter, Main);
        row->OnPressed = [this](const std::string& name, Qt::KeyboardModifiers mods, TMediaInfo* info) {
          return ItemPressed(name, mods, info);
        };
        row->OnMoveUp = [this](TVidoeItemFrm* r) { MoveItemUp(r); };
        row->OnMoveDown = [this](TVidoeItemFrm* r) { MoveItemDown(r); };
        row->OnRemove = [this](TVidoeItemFrm* r) { RemoveItem(r); };
        Rows.push_back(row);
        row->Probe(decoder);
        row->setGeometry(0, (RowCount() - 1) * TVidoeItemFrm::kRowHeight, scrlbxVLContent->viewport()->width(),
                         TVidoeItemFrm::kRowHeight);
        row->show();
      }
      // The decoder closes here: a row keeps what the probe found, never an open file.
    }
    ++done;
    if (progress) {
      progress->setValue(done);
      QCoreApplication::processEvents();
      if (!alive) return;
    }
  }
  ShowGuides(false);
  Restack(0);
  Adding = false;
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
  for (size_t i = Rows.size(); i-- > 0;) {
    TVidoeItemFrm* r = Rows[i];
    if (InSelection(r->ItemName())) continue;
    r->SetLook(true);
    AppendSelection(r);
    Adapter.SetCurrentItem(&r->MediaInfo());
  }
}

void TVideoListFrm::UnselectAll() {
  for (size_t i = Rows.size(); i-- > 0;) {
    TVidoeItemFrm* r = Rows[i];
    r->SetLook(false);
    if (InSelection(r->ItemName())) {
      RemoveFromSelection(r->ItemName());
      if (Selection.empty()) Adapter.SetCurrentItem(nullptr);
    }
  }
}

void TVideoListFrm::RemoveSelected() {
  const auto copy = Selection;
  for (const auto& e : copy) {
    TVidoeItemFrm* r = FindRow(e.first);
    if (!r || r->MediaInfo().Converting || IsRunning(r)) continue;
    const int pos = PositionOf(r);
    DestroyRow(r);
    RemoveFromSelection(e.first);
    if (Selection.empty()) Adapter.SetCurrentItem(nullptr);
    Restack(pos);
  }
}

void TVideoListFrm::RemoveItem(TVidoeItemFrm* row) {
  const int pos = PositionOf(row);
  if (pos < 0 || IsRunning(row) || row->MediaInfo().Converting) return;  // a row whose task runs stays
  RemoveFromSelection(row->ItemName());
  DestroyRow(row);
  if (Selection.empty()) Adapter.SetCurrentItem(nullptr);
  Restack(pos);
}

void TVideoListFrm::ClearAll() {
  const auto rows = Rows;
  for (TVidoeItemFrm* r : rows) {
    if (IsRunning(r)) continue;  // never drop a row while its task runs
    RemoveFromSelection(r->ItemName());
    DestroyRow(r);
  }
  Selection.erase(std::remove_if(Selection.begin(), Selection.end(), [&](const auto& e) { return !FindRow(e.first); }),
                  Selection.end());
  Adapter.SetCurrentItem(nullptr);
  Restack(0);
}

void TVideoListFrm::MoveItemUp(TVidoeItemFrm* row) {
  const int pos = PositionOf(row);
  if (pos <= 0) return;
  std::swap(Rows[static_cast<size_t>(pos)], Rows[static_cast<size_t>(pos - 1)]);
  Restack(pos - 1);
}

void TVideoListFrm::MoveItemDown(TVidoeItemFrm* row) {
  const int pos = PositionOf(row);
  if (pos < 0 || pos + 1 >= RowCount()) return;
  std::swap(Rows[static_cast<size_t>(pos)], Rows[static_cast<size_t>(pos + 1)]);
  Restack(pos);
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
    // Tasks of an earlier run are still there: adding would be refused.
    ui::TDialogs::Message()(window(), caption, "转换中的任务尚未结束,请稍后再试", QMessageBox::Warning);
    return false;
  }
  HookJobs.clear();
  RunningTasks.clear();
  for (const auto& e : Selection) {
    TVidoeItemFrm* r = FindRow(e.first);
    if (!r || !r->MediaInfo().Profile) continue;
    TMediaInfo& job = r->MediaInfo();
    media::TOutputOptions oo;
    media::TInputOptions io;
    const queue::TBuildNotes notes = queue::BuildOutputOptions(job, Adapter.OutputDir, oo);
    if (notes.CropSkipped) Adapter.AddLogLine(notes.Message);
    queue::BuildInputOptions(job, io);
    int index = -1;
    std::string error;
    switch (queue::CreateTask(*FFEncoder, io, oo, index, &error)) {
      case queue::TCreateTaskResult::AddTaskFailed:
        Adapter.AddLogLine("");
        Adapter.AddLogLine("***文件打开失败: " + error);
        Adapter.AddLogLine("");
        break;
      case queue::TCreateTaskResult::SetOutputFailed:
        Adapter.AddLogLine("");
        Adapter.AddLogLine("***不能进行转换, 错误: " + error);
        Adapter.AddLogLine("");
        break;
      case queue::TCreateTaskResult::Created: {
        RunningTasks.emplace_back(std::to_string(index), r);
        auto hook = std::make_unique<THookJob>();
        hook->SourceSize = job.SourceSize;
        hook->HasWatermark = job.WaterMarkEft != nullptr;
        if (job.WaterMarkEft) hook->Watermark = *job.WaterMarkEft;
        hook->Font = ui::PointFont("Tahoma", 18, true);
        hook->Color = QColor(255, 255, 255);
        HookJobs[index] = std::move(hook);
        break;
      }
    }
  }
  if (RunningTasks.empty()) {
    // Nothing to run: starting the encoder would leave it working with no end report to follow.
    HookJobs.clear();
    return false;
  }
  FFEncoder->ThreadPriority = media::TThreadPriority::Normal;
  if (!FFEncoder->StartTask(RunningTaskCount())) {
    Adapter.AddLogLine("");
    Adapter.AddLogLine("***不能进行转换, 错误: " + FFEncoder->LastErrMsg());
    Adapter.AddLogLine("");
    RunningTasks.clear();
    FFEncoder->ClearTasks();
    HookJobs.clear();
    return false;
  }
  // Items in the run count as converting from now on, so no command changes them before their first report.
  for (const auto& t : RunningTasks) t.second->MediaInfo().Converting = true;
  if (ResetControlsState) ResetControlsState(true, false);
  if (SetSectionsState) SetSectionsState(false, false);
  IsConverting = true;
  TMainActions::SetEnabled(Main.actRmvItem, false);
  TMainActions::SetEnabled(Main.actClearAll, false);
  return true;
}

void TVideoListFrm::PauseConversion(int mode) {
  if (mode == 2) FFEncoder->Pause();
  else FFEncoder->Resume();
  for (const auto& t : RunningTasks) t.second->SetState(mode == 2 ? 2 : 3);
}

void TVideoListFrm::StopConversion() {
  // The rows say at once that a stop is under way; progress reports that arrive meanwhile keep saying so.
  for (const auto& t : RunningTasks) {
    t.second->MediaInfo().Stopping = true;
    t.second->SetState(5);
  }
  InStop = true;
  FFEncoder->Stop(true);
  InStop = false;
  for (const auto& t : RunningTasks) t.second->SetState(4);
  FFEncoder->ClearTasks();
  Adapter.SetCurrentItem(nullptr);
}

void TVideoListFrm::FFEncoderProgress(int taskIndex, int64_t reached, int64_t total) {
  TVidoeItemFrm* r = RunningRow(taskIndex);
  if (!r || total <= 0) return;
  // A report queued just before a pause must not turn "暂停中" back into "转换中...".
  if (FFEncoder->Paused() && !r->MediaInfo().Stopping) return;
  if (r->MediaInfo().Stopping) r->SetState(5);
  else r->SetState(1, static_cast<int>(reached * 100 / total));
}

void TVideoListFrm::FFEncoderTerminate(int taskIndex, bool finished, bool error, const std::string& message) {
  if (taskIndex < 0) {
    IsConverting = false;
    TMainActions::SetEnabled(Main.actConvert, false);
    TMainActions::SetEnabled(Main.actCvtPause, false);
    TMainActions::SetEnabled(Main.actCvtStop, false);
    // Rows whose task never reported its end still must not look busy.
    for (const auto& t : RunningTasks)
      if (t.second->MediaInfo().Converting) t.second->SetState(4);
    RunningTasks.clear();
    ClearSelection();
    TMainActions::SetEnabled(Main.actClearAll, true);
    if (!InStop) FFEncoder->ClearTasks();  // a stop under way clears them itself once its wait is over
    return;
  }
  TVidoeItemFrm* r = RunningRow(taskIndex);
  if (r) {
    if (finished) {
      r->SetState(0);
      const std::string key = std::to_string(taskIndex);
      RunningTasks.erase(std::remove_if(RunningTasks.begin(), RunningTasks.end(),
                                        [&](const auto& t) { return t.first == key; }),
                         RunningTasks.end());
      RemoveFromSelection(r->ItemName());
      r->SetLook(false);
    } else {
      r->SetState(4);
    }
  }
  if (!finished && error)
    ui::TDialogs::Message()(window(), QCoreApplication::applicationName(), ui::Q(message), QMessageBox::Warning);
}

void TVideoListFrm::FFEncoderVideoOutputHook(int taskIndex, media::THookPicture& picture, int64_t frameNumber) {
  // Worker thread: only the task's own hook record is read or written here.
  auto it = HookJobs.find(taskIndex);
  if (it == HookJobs.end() || !it->second->HasWatermark) return;
  THookJob& job = *it->second;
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
  long long w = 0, h = 0;
  if (!SplitSize(job.SourceSize, w, h)) {
    if (!job.SizeReported) {
      job.SizeReported = true;
      const std::string line = "***水印未绘制: 源图像尺寸未知 (\"" + job.SourceSize + "\")";
      QMetaObject::invokeMethod(this, [this, line] { Adapter.AddLogLine(line); }, Qt::QueuedConnection);
    }
    return;
  }
  uint8_t* pixels = picture.Pixels();
  if (!pixels || picture.Width() <= 0 || picture.Height() <= 0) return;
  const int x = static_cast<int>(std::trunc(static_cast<double>(w) * wm.Left / 100.0));
  const int y = static_cast<int>(std::trunc(static_cast<double>(h) * wm.Top / 100.0));
  QImage image(pixels, picture.Width(), picture.Height(), picture.Stride(), QImage::Format_RGB888);
  QPainter painter(&image);
  painter.setFont(job.Font);
  painter.setPen(job.Color);
  painter.drawText(QPoint(x, y + QFontMetrics(job.Font).ascent()), ui::Q(wm.Text));
}

void TVideoListFrm::FFLoggerLog(unsigned threadId, media::TLogLevel level, const std::string& message) {
  Adapter.AddLogLine("#" + std::to_string(threadId) + "." + std::to_string(static_cast<int>(level)) + ": " +
                     message);
}
