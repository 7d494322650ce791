/*
 * Builds the main window, owns the shared adapter and turns menu, toolbar, key and drop input into
 * calls on the frames. The constructor makes the adapter, image lists, actions, menus and empty
 * panels; the first showEvent fills the panels with frames and links their signals, so commands
 * test for a frame before using it. Adapter listeners and run signals come back here and set which
 * commands are enabled. Closing passes through closeEvent, which waits for a stop under way,
 * refuses during a run and otherwise calls TearDown, after which the list pointer is null again.
 */
#include "FMMain.h"

#include <QAction>
#include <QApplication>
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>

#include "FMFloatConvert.h"
#include "FMItmDetail.h"
#include "FRMCtrlPanel.h"
#include "FRMToolBar.h"
#include "Icons.h"
#include "FRMVideoList.h"
#include "FMEffects.h"
#include "FRMParamCommen.h"
#include "FailureTexts.h"
#include "FRMAllParams.h"
#include "FRMPlayControl.h"
#include "FRMQuickParams.h"
#include "QtDispatcher.h"
#include "UnitPfDataAdapter.h"
#include "UnitTools.h"

const char* const TMainApp::kCaption = "ZelvanoiPad视频转换器 1.2.1";


namespace {

// A menu entry with its own caption (and hint) that runs another action and follows its enabled state.
QAction* AddProxy(QMenu* menu, const QString& caption, QAction* target, const QString& hint = QString()) {
  // Icon, enabled state and key text are read from the target here. The first two are followed by
  // the connections below, but the key text is read once, so the target's shortcut must be set
  // before the proxy is made.
  auto* proxy = menu->addAction(target->icon(), caption);
  proxy->setEnabled(target->isEnabled());
  if (!hint.isEmpty()) {
    proxy->setToolTip(hint);
    proxy->setStatusTip(hint);
  }
  QObject::connect(target, &QAction::enabledChanged, proxy, &QAction::setEnabled);
  QObject::connect(target, &QAction::changed, proxy, [proxy, target] { proxy->setIcon(target->icon()); });
  // With the target as context the connection ends when the target is deleted, so the lambda
  // cannot run on a dead pointer.
  QObject::connect(proxy, &QAction::triggered, target, [target] { TMainActions::Execute(target); });
  // The key is the target's: a proxy holding it too would make the key ambiguous, so it is only shown.
  if (!target->shortcut().isEmpty())
    proxy->setText(caption + "\t" + target->shortcut().toString(QKeySequence::NativeText));
  return proxy;
}

// Plain keys that the window's commands use but that a focused input control needs for itself.
bool InputKeepsKey(QWidget* w, const QKeyEvent* key) {
  // Keys of the number pad carry KeypadModifier and still count as plain; with Ctrl, Shift or Alt
  // held no key is claimed for the control here.
  if (!w || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  const int k = key->key();
  if (auto* edit = qobject_cast<QLineEdit*>(w))
    return !edit->isReadOnly() && (k == Qt::Key_Space || k == Qt::Key_Delete);
  // Up and Down step the value or entry here; without this they would move the current row in the
  // list.
  if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w))
    return k == Qt::Key_Space || k == Qt::Key_Delete || k == Qt::Key_Up || k == Qt::Key_Down;
  if (qobject_cast<QAbstractSlider*>(w)) return k == Qt::Key_Up || k == Qt::Key_Down;
  // Esc is left out, so it still reaches the deselect command from a text box.
  if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) return k != Qt::Key_Escape;
  if (qobject_cast<QAbstractButton*>(w)) return k == Qt::Key_Space;
  return false;
}

}  // namespace

QString TMainApp::DialogFilter() {
  // "desc|patterns|desc|patterns" becomes "desc (*.a *.A ...);;..." (both letter cases: Linux names are exact).
  const QStringList parts = QString::fromUtf8(TVideoListFrm::kMediaFilter).split('|');
  QStringList filters;
  // Takes two parts at a time; a last description without patterns is dropped. "Video|*.avi;*.mp4"
  // gives "Video (*.avi *.AVI *.mp4 *.MP4)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      if (p == "*.*") {
        // "*.*" asks for a dot in the name, while "*" also shows files without an extension.
        patterns << "*";
        continue;
      }
      patterns << p.toLower();
      if (p.toUpper() != p.toLower()) patterns << p.toUpper();
    }
    filters << parts[i] + " (" + patterns.join(' ') + ")";
  }
  return filters.join(";;");
}

TMainApp::TMainApp() : QMainWindow(nullptr) {
  setObjectName("TMainApp");
  Dispatcher = std::make_unique<TQtDispatcher>();
  // Creation: the open dialog's filter, the adapter (which reads the catalogue), the utilities, the listeners.
  dlgOpenMainFilter = DialogFilter();
  PfDataAdapter = std::make_unique<profiles::TPfDataAdapter>();
  PFTools = std::make_unique<profiles::TPFTools>();
  // Lets the utilities ask for a folder through the window's own dialog. A cancelled dialog
  // returns false and leaves chosen untouched.
  PFTools->FolderChooser = [](void* owner, const std::string& title, const std::string& root, std::string& chosen) {
    const QString c = ui::TDialogs::ChooseFolder()(static_cast<QWidget*>(owner), ui::Q(title), ui::Q(root));
    if (c.isEmpty()) return false;
    chosen = ui::S(c);
    return true;
  };
  // The listeners are registered before the frames exist; Converting and the null tests in the two
  // handlers allow for that.
  PfDataAdapter->RegisterProfileListener(3, [this](profiles::TProfile* p) { CurrentProfileChanged(p); });
  PfDataAdapter->RegisterItemListener(0, [this](profiles::TMediaInfo* j) { CurrentItemChanged(j); });

  const std::string& appDir = PfDataAdapter->AppDir;
  slphmglstMain43.Load(appDir, "main43", 11);
  slphmglstMain16.Load(appDir, "main16", 8);
  slphmglstControl16_d.Load(appDir, "control16", 6);
  slphmglstMain64.Load(appDir, "main64", 2);

  // The filter sits on the application because key events go to whichever child has the focus, not
  // to this window.
  qApp->installEventFilter(this);
  setWindowTitle(QString::fromUtf8(kCaption));
  setWindowIcon(icons::Icon(ui::Q(appDir) + "Resource/app"));
  setFont(ui::PixelFont("Microsoft Sans Serif", 13));
  // The image lists must be loaded by now, since CreateActions takes its icons from them;
  // CreateMenus in turn needs finished actions, whose icons, states and keys AddProxy reads.
  CreateActions();
  CreateMenus();

  // A fixed client area of 980 x 690 below the menu: the toolbar, then the panels.
  auto* central = new QWidget(this);
  central->setObjectName("TMainAppClient");
  central->setFixedSize(980, 690);
  setCentralWidget(central);
  // The window's size follows its content and the user cannot drag it, so SetClientWidth resizes
  // the window by resizing the central widget.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  panelContent = new QWidget(central);
  panelContent->setObjectName("panelContent");
  panelContent->setGeometry(0, 62, 980, 628);
  auto* contentLayout = new QHBoxLayout(panelContent);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(Qt::Horizontal, panelContent);
  Splitter->setObjectName("spltrContent");
  Splitter->setHandleWidth(3);
  Splitter->setChildrenCollapsible(false);
  contentLayout->addWidget(Splitter);
  panelLeft = new QWidget(Splitter);
  panelLeft->setObjectName("panelLeft");
  auto* leftLayout = new QVBoxLayout(panelLeft);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(0);
  panelPlay = new QWidget(Splitter);
  panelPlay->setObjectName("panelPlay");
  auto* playLayout = new QVBoxLayout(panelPlay);
  playLayout->setContentsMargins(0, 0, 0, 0);
  playLayout->setSpacing(0);
  panelParams = new QWidget(Splitter);
  panelParams->setObjectName("panelParams");
  auto* paramsLayout = new QVBoxLayout(panelParams);
  paramsLayout->setContentsMargins(0, 0, 0, 0);
  Splitter->addWidget(panelLeft);
  Splitter->addWidget(panelPlay);
  Splitter->addWidget(panelParams);
  // Handle 0 stands before the first widget and is never shown, so the handles between the panels
  // count from 1.
  Splitter->handle(1)->setObjectName("spltr1");
  Splitter->handle(2)->setObjectName("spltr2");
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 0);
  Splitter->setStretchFactor(2, 0);
  panelParams->hide();  // nothing shows the detailed parameters
  Splitter->setSizes({980 - 3 - 236, 236, 224});
}

TMainApp::~TMainApp() { TearDown(); }

void TMainApp::TearDown() {
  // closeEvent tears down first and the destructor calls this again; the flag turns the second
  // call into nothing.
  if (TornDown) return;
  TornDown = true;
  emit enablePlayerRequested(false);
  // Everything that holds the adapter goes before it.
  delete FloatConvertForm;
  delete ItmDetailFM;
  // The preview first: its player delivers events and holds listener slots.
  delete PlayControlFrm;
  // The event filter looks at the list while its children go: it must already see no list.
  TVideoListFrm* list = VideoListFrm;
  VideoListFrm = nullptr;
  delete list;
  delete CtrlPanelFrm;
  delete QuickParamsFrm;
  delete AllParamsFrm;
  PfDataAdapter.reset();
  PFTools.reset();
}

// The index is kept as a property because actCvtPauseExecute reads it back to tell which state the
// button is in. An index without a picture leaves the action with an empty icon. Proxies take over
// the new icon through the changed signal.
void TMainApp::SetActionImage(QAction* action, int index) {
  action->setProperty("ImageIndex", index);
  QIcon icon;
  const QPixmap normal = slphmglstMain43.Get(index);
  if (!normal.isNull()) {
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(icons::DisabledLook(normal), QIcon::Disabled);
  }
  action->setIcon(icon);
}

void TMainApp::CreateActions() {
  struct TDef {
    QAction** action;
    const char* name;
    const char* text;
    int image;
    const char* hint;
    bool enabled;
    void (TMainApp::*handler)();
  };
  const TDef defs[] = {
      {&actAddFile, "actAddFile", "添加文件...", 1, "添加文件(s)", true, &TMainApp::actAddFileExecute},
      {&actAddDic, "actAddDic", "添加文件目录...", -1, nullptr, true, &TMainApp::actAddDicExecute},
      {&actRmvItem, "actRmvItem", "移除所选项", 7, "移除所选项", false, &TMainApp::actRmvItemExecute},
      {&actClearAll, "actClearAll", "清空列表", -1, nullptr, false, &TMainApp::actClearAllExecute},
      {&actItemProperty, "actItemProperty", "媒体文件信息", -1, nullptr, false, &TMainApp::actItemPropertyExecute},
      {&actSelectAll, "actSelectAll", "选择所有项目", -1, nullptr, true, &TMainApp::actSelectAllExecute},
      {&actUnSelect, "actUnSelect", "取消全部选择", -1, nullptr, true, &TMainApp::actUnSelectExecute},
      {&actConvert, "actConvert", "开始转换所选项目", 8, "开始转换所选项", false, &TMainApp::actConvertExecute},
      {&actCvtPause, "actCvtPause", "暂停转换", 6, "暂停转换", false, &TMainApp::actCvtPauseExecute},
      {&actCvtStop, "actCvtStop", "停止转换", 0, "停止转换", false, &TMainApp::actCvtStopExecute},
      {&actClip, "actClip", "媒体剪辑", 4, "编辑影片效果", false, &TMainApp::actClipExecute},
      {&actPopupCvtWnd, "actPopupCvtWnd", "选择转换方案", 9, nullptr, true, &TMainApp::actPopupCvtWndExecute},
      {&actExit, "actExit", "退出", -1, nullptr, true, &TMainApp::actExitExecute},
      {&actHelpOnline, "actHelpOnline", "在线帮助", -1, nullptr, true, &TMainApp::actHelpOnlineExecute},
      {&actContactUs, "actContactUs", "客户反馈", -1, nullptr, true, &TMainApp::actContactUsExecute},
      {&actAboutUs, "actAboutUs", "关于我们", -1, nullptr, true, &TMainApp::actAboutUsExecute},
      {&actMoveUp, "actMoveUp", "上移", -1, nullptr, true, &TMainApp::actMoveUpExecute},
      {&actMoveDown, "actMoveDown", "下移", -1, nullptr, true, &TMainApp::actMoveDownExecute},
      {&actPlayPause, "actPlayPause", "播放/暂停预览", -1, nullptr, true, &TMainApp::actPlayPauseExecute},
  };
  for (const TDef& d : defs) {
    auto* a = new QAction(QString::fromUtf8(d.text), this);
    a->setObjectName(d.name);
    if (d.image >= 0) SetActionImage(a, d.image);
    if (d.hint) a->setToolTip(QString::fromUtf8(d.hint));
    a->setEnabled(d.enabled);
    // Copied out of the table, which is gone when this method returns while the connection lives
    // on.
    auto handler = d.handler;
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    *d.action = a;
  }
  actAllParams = new QAction("高级参数设置", this);
  actAllParams->setObjectName("actAllParams");
  // Kept out of the table because its handler takes the new state: toggled passes it, whether the
  // user or setChecked changed it.
  actAllParams->setCheckable(true);
  connect(actAllParams, &QAction::toggled, this, [this](bool on) { actAllParamsExecute(on); });

  // The keys every desktop program has; shown in the menus.
  const std::pair<QAction*, QKeySequence> keys[] = {
      {actAddFile, QKeySequence(Qt::CTRL | Qt::Key_O)},
      {actAddDic, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
      {actRmvItem, QKeySequence(Qt::Key_Delete)},
      {actSelectAll, QKeySequence(Qt::CTRL | Qt::Key_A)},
      {actUnSelect, QKeySequence(Qt::Key_Escape)},
      {actMoveUp, QKeySequence(Qt::Key_Up)},
      {actMoveDown, QKeySequence(Qt::Key_Down)},
      {actConvert, QKeySequence(Qt::Key_F5)},
      {actPlayPause, QKeySequence(Qt::Key_Space)},
  };
  for (const auto& k : keys) {
    k.first->setShortcut(k.second);
    // Works while this window is active, whichever child has the focus, unless the key is kept for
    // that child in eventFilter.
    k.first->setShortcutContext(Qt::WindowShortcut);
    addAction(k.first);  // the key works even while no menu holds the command
  }
}

void TMainApp::CreateMenus() {
  QMenuBar* mmMain = menuBar();
  mmMain->setObjectName("mmMain");
  QMenu* file = mmMain->addMenu("   文件(&F)   ");
  file->addAction(actAddFile);
  file->addAction(actAddDic);
  file->addSeparator();
  file->addAction(actExit);
  QMenu* edit = mmMain->addMenu("   编辑(&E)   ");
  edit->addAction(actRmvItem);
  edit->addAction(actClearAll);
  edit->addSeparator();
  edit->addAction(actSelectAll);
  edit->addAction(actUnSelect);
  edit->addSeparator();
  edit->addAction(actMoveUp);
  edit->addAction(actMoveDown);
  edit->addSeparator();
  edit->addAction(actClip);
  edit->addAction(actPlayPause);
  QMenu* convert = mmMain->addMenu("   转换(&C)   ");
  convert->addAction(actConvert);
  convert->addAction(actCvtPause);
  convert->addAction(actCvtStop);
  convert->addSeparator();
  convert->addAction(actAllParams);
  QMenu* help = mmMain->addMenu("   帮助(&H)   ");
  help->addAction(actHelpOnline);
  help->addSeparator();
  help->addAction(actContactUs);
  help->addAction(actAboutUs);

  // The two drop-down menus go to the toolbar in CreateFrames. Entries that need a caption or hint
  // differing from the action's are proxies, the others are the actions themselves.
  pmMainFile = new QMenu(this);
  pmMainFile->setObjectName("pmMainFile");
  AddProxy(pmMainFile, "添加文件...", actAddFile, "添加媒体文件");
  pmMainFile->addAction(actAddDic);
  pmMainRmv = new QMenu(this);
  pmMainRmv->setObjectName("pmMainRmv");
  AddProxy(pmMainRmv, "移除", actRmvItem);
  pmMainRmv->addAction(actClearAll);
}

void TMainApp::showEvent(QShowEvent* event) {
  // The flag is set before the frames are made and never reset: later shows neither build the
  // frames again nor move the window back to the centre.
  if (!FramesCreated) {
    FramesCreated = true;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect r = screen->availableGeometry();
      const QSize s = sizeHint();
      move(r.center() - QPoint(s.width() / 2, s.height() / 2));
    }
    CreateFrames();
  }
  QMainWindow::showEvent(event);
}

void TMainApp::CreateFrames() {
  // 1. the toolbar
  TToolBarFrm::TCommands c;
  c.actAddFile = actAddFile;
  c.pmMainFile = pmMainFile;
  c.actRmvItem = actRmvItem;
  c.pmMainRmv = pmMainRmv;
  c.actClip = actClip;
  c.actConvert = actConvert;
  c.actCvtPause = actCvtPause;
  c.actCvtStop = actCvtStop;
  ToolBarFrm = new TToolBarFrm(centralWidget(), c);
  ToolBarFrm->setGeometry(0, 0, 980, 60);
  ToolBarFrm->show();
  // 2. the item list, 3. the control panel, in the left panel
  VideoListFrm = new TVideoListFrm(panelLeft, *PfDataAdapter, *this, *Dispatcher);
  panelLeft->layout()->addWidget(VideoListFrm);
  static_cast<QVBoxLayout*>(panelLeft->layout())->setStretchFactor(VideoListFrm, 1);
  CtrlPanelFrm = new TCtrlPanelFrm(panelLeft, *PfDataAdapter, *this);
  CtrlPanelFrm->setFixedHeight(116);
  panelLeft->layout()->addWidget(CtrlPanelFrm);
  // The window is already visible here: children added now are shown explicitly.
  VideoListFrm->show();
  CtrlPanelFrm->show();
  // 4. the quick parameters, top of panelPlay
  QuickParamsFrm = new TQuickParamsFrm(*PfDataAdapter, panelPlay);
  // The result is empty when KnownReason finds nothing that fits the raw text.
  VideoListFrm->LogReason = [](const std::string& raw) {
    QString reason;
    return failures::KnownReason(raw, reason) ? ui::S(reason) : std::string();
  };
  // TearDown deletes the list before the quick parameters, so the callback holds a guarded pointer
  // and answers with no jobs once the list is gone.
  QuickParamsFrm->SelectedJobs = [list = QPointer<TVideoListFrm>(VideoListFrm)] {
    return list ? list->SelectedJobs() : std::vector<profiles::TMediaInfo*>{};
  };
  panelPlay->layout()->addWidget(QuickParamsFrm);
  static_cast<QVBoxLayout*>(panelPlay->layout())->addStretch(1);
  // 5. the preview, bottom of panelPlay
  PlayControlFrm = new TPlayControlFrm(*PfDataAdapter, *Dispatcher, panelPlay);
  panelPlay->layout()->addWidget(PlayControlFrm);
  // 6. the detailed parameters, filling the hidden panelParams
  AllParamsFrm = new TAllParamsFrm(*PfDataAdapter, panelParams);
  panelParams->layout()->addWidget(AllParamsFrm);
  QuickParamsFrm->show();
  PlayControlFrm->show();
  AllParamsFrm->show();

  // All frames must exist by now, since a connection to a null pointer is not made.
  ConnectFrames();
  connect(VideoListFrm, &TVideoListFrm::ResetControlsState, QuickParamsFrm,
          [this](bool keep, bool enabled) { QuickParamsFrm->ResetControlsState(keep, enabled); });
  connect(VideoListFrm, &TVideoListFrm::currentJobShown, QuickParamsFrm, &TQuickParamsFrm::CurrentItemChanged);
  connect(VideoListFrm, &TVideoListFrm::currentJobShown, AllParamsFrm, &TAllParamsFrm::CurrentItemChanged);
  connect(VideoListFrm, &TVideoListFrm::SetSectionsState, AllParamsFrm,
          [this](bool clear, bool enabled) { AllParamsFrm->SetSectionsState(clear, enabled); });
  connect(VideoListFrm, &TVideoListFrm::RunFinished, this, &TMainApp::RunFinished);
  connect(VideoListFrm, &TVideoListFrm::RunProgress, this, &TMainApp::RunProgress);
  connect(VideoListFrm, &TVideoListFrm::AddFailed, this, &TMainApp::AddFailed);
  // Files and folders dropped anywhere on the list.
  for (QWidget* w : {static_cast<QWidget*>(VideoListFrm), VideoListFrm->scrlbxVLContent->viewport()}) {
    // The viewport covers the scroll area and is met first by a drag, so it has to accept drops as
    // well; eventFilter tests for these same two widgets.
    w->setAcceptDrops(true);
    w->installEventFilter(this);
  }
}

void TMainApp::ConnectFrames() {
  // Each connection ends with either side.
  connect(QuickParamsFrm, &TQuickParamsFrm::sizeEstimatesChanged, VideoListFrm, &TVideoListFrm::RefreshSizeEstimates);
  // The quick and the detailed parameters refresh each other through the connections here, and a
  // size change in either makes the list redo its estimates.
  connect(QuickParamsFrm, &TQuickParamsFrm::videoSectionChanged, AllParamsFrm, &TAllParamsFrm::RefreshVideoSection);
  connect(QuickParamsFrm, &TQuickParamsFrm::audioSectionChanged, AllParamsFrm, &TAllParamsFrm::RefreshAudioSection);
  connect(AllParamsFrm, &TAllParamsFrm::sizeEstimatesChanged, VideoListFrm, &TVideoListFrm::RefreshSizeEstimates);
  connect(AllParamsFrm, &TAllParamsFrm::quickParamsChanged, QuickParamsFrm, &TQuickParamsFrm::FillControlData);
  connect(this, &TMainApp::enablePlayerRequested, PlayControlFrm, &TPlayControlFrm::EnablePlayer);
}

void TMainApp::ShowEffectsEditor() {
  // exec returns only when the editor is closed, so actClipExecute can read the changed effects
  // straight after it. The form lives on the stack and is gone by then.
  TEffectForm form(*PfDataAdapter, *Dispatcher, this);
  form.exec();
}

// False also while there is no list, before the first show and after TearDown, so listeners and
// closeEvent can ask at those times too.
bool TMainApp::Converting() const { return VideoListFrm && VideoListFrm->Converting(); }

// ---- enabling rules ----

void TMainApp::CurrentItemChanged(profiles::TMediaInfo* job) {
  // Comes before the early return below, so the detail window hides its choices when no item is
  // current and greys them when its job is converting.
  if (ItmDetailFM) ItmDetailFM->CurrentItemChanged(job);
  if (!job || job->Converting) {
    for (QAction* a : {actRmvItem, actClip, actItemProperty, actUnSelect, actConvert}) a->setEnabled(false);
    return;
  }
  for (QAction* a : {actRmvItem, actClip, actItemProperty, actUnSelect}) a->setEnabled(true);
  // An item needs a profile to be converted, and a second run cannot be started during the first.
  actConvert->setEnabled(job->Profile != nullptr && !Converting());
}

void TMainApp::CurrentProfileChanged(profiles::TProfile* profile) {
  profiles::TMediaInfo* current = PfDataAdapter->CurrentItem;
  if (!current || Converting()) return;
  // Start is offered only while the current item already holds the chosen profile: with A on the
  // item and B picked, it goes off.
  actConvert->setEnabled(current->Profile == profile);
}

// ---- commands ----

void TMainApp::AddFilesToList(const std::vector<std::string>& names) {
  actClearAll->setEnabled(true);
  actSelectAll->setEnabled(true);
  if (VideoListFrm) VideoListFrm->AddFiles(names);
}

void TMainApp::actAddFileExecute() {
  const QStringList chosen = ui::TDialogs::OpenFiles()(this, "添加文件", ui::StartFolder(), dlgOpenMainFilter);
  if (chosen.isEmpty()) return;
  ui::LastFolder() = QFileInfo(chosen.front()).absolutePath();
  std::vector<std::string> names;
  for (const QString& n : chosen) names.push_back(ui::S(n));
  AddFilesToList(names);
}

void TMainApp::actAddDicExecute() {
  std::string folder;
  if (!PFTools->BrowseForFolder(this, "Add Media Folder", ui::S(ui::StartFolder()), folder)) return;
  ui::LastFolder() = ui::Q(folder);
  // The same search and order as a dropped folder; a missing or unreadable folder adds nothing.
  DropPaths({ui::Q(folder)});
}

void TMainApp::actRmvItemExecute() {
  // The action exists from the constructor on, the list only between the first show and TearDown;
  // the commands below test for it in the same way.
  if (VideoListFrm) VideoListFrm->RemoveSelected();
}

void TMainApp::actClearAllExecute() {
  if (VideoListFrm) VideoListFrm->ClearAll();
}

void TMainApp::actSelectAllExecute() {
  if (VideoListFrm) VideoListFrm->SelectAll();
}

void TMainApp::actUnSelectExecute() {
  if (VideoListFrm) VideoListFrm->UnselectAll();
}

void TMainApp::actItemPropertyExecute() {
  // Made on first use and then reused, so ShowNonModal centres it on the owner only once.
  if (!ItmDetailFM) ItmDetailFM = new TItmDetailFM(this);
  if (QApplication::activeWindow() == ItmDetailFM) return;
  ItmDetailFM->ShowInfo(ui::Q(ItemInfoText));
  ItmDetailFM->ShowTracks(PfDataAdapter->CurrentItem);
  ItmDetailFM->ShowNonModal();
}

void TMainApp::actConvertExecute() {
  if (!VideoListFrm) return;
  // When no task could be created the commands stay as they are (idle).
  if (!VideoListFrm->StartConversion()) return;
  actConvert->setEnabled(false);
  actCvtPause->setEnabled(true);
  SetActionImage(actCvtPause, 6);  // a new run is running, whatever the last one ended in
  actCvtStop->setEnabled(true);
  // The current item may be converting now although it is still the same item, so its commands are
  // judged again.
  RefreshItemCommands();
}

void TMainApp::actCvtPauseExecute() {
  if (!VideoListFrm) return;
  // The picture index doubles as the state: at 6 a click sends 2 and sets 10, the next one finds
  // 10, sends 3 and sets 6 again.
  if (actCvtPause->property("ImageIndex").toInt() == 6) {
    SetActionImage(actCvtPause, 10);
    VideoListFrm->PauseConversion(2);
  } else {
    SetActionImage(actCvtPause, 6);
    VideoListFrm->PauseConversion(3);
  }
}

void TMainApp::actCvtStopExecute() {
  if (!VideoListFrm) return;
  if (!ui::TDialogs::Confirm()(this, QCoreApplication::applicationName(), "确定要停止所有转换中的任务吗？")) return;
  // Switched off before the call, which waits: a second click on pause or stop during that time
  // would otherwise get through.
  actConvert->setEnabled(false);
  actCvtPause->setEnabled(false);
  actCvtStop->setEnabled(false);
  VideoListFrm->StopConversion();
  // A close asked for during the stop was only noted by closeEvent and is carried out here.
  CloseAfterStop();
}

// The frames can only go once the list is out of its waiting stop.
void TMainApp::CloseAfterStop() {
  if (!ClosePending) return;
  // Cleared first, because close runs closeEvent, which sets it again if another stop is under
  // way.
  ClosePending = false;
  close();
  if (ExitRequested) QCoreApplication::quit();
}

void TMainApp::actClipExecute() {
  // At most one player plays: the preview's is released while the editor has its own.
  emit enablePlayerRequested(false);
  ShowEffectsEditor();
  emit enablePlayerRequested(true);
  profiles::TMediaInfo* current = PfDataAdapter ? PfDataAdapter->CurrentItem : nullptr;
  if (VideoListFrm && current) VideoListFrm->MarkEffects(current->HasEffects());
  // The detailed panel shows the trim the editor may have changed.
  if (AllParamsFrm && current && current->Profile && AllParamsFrm->CommenFrm()) AllParamsFrm->CommenFrm()->FillControlData();
}

void TMainApp::actPopupCvtWndExecute() {
  if (!FloatConvertForm) FloatConvertForm = new TFloatConvertForm(this, *PfDataAdapter);
  FloatConvertForm->Popup(PopupForItem, PopupLeft, PopupTop, CtrlPanelFrm ? CtrlPanelFrm->edtProfileName : nullptr);
}

void TMainApp::actExitExecute() {
  // The same guard as the close box: refused while converting, after the stop when one is under way.
  ExitRequested = true;
  if (close()) {
    QCoreApplication::quit();
    return;
  }
  // A refusal because of a running conversion drops the exit request, or a later plain close
  // during a stop would also quit the program. With a close pending the request is kept, as
  // CloseAfterStop still needs it.
  if (!ClosePending) ExitRequested = false;
}

void TMainApp::actHelpOnlineExecute() { ui::TDialogs::OpenUrl()(QUrl(weblinks::kHelpOnline)); }

void TMainApp::actContactUsExecute() { ui::TDialogs::OpenUrl()(QUrl(weblinks::kContactUs)); }

void TMainApp::actAboutUsExecute() { ui::TDialogs::OpenUrl()(QUrl(weblinks::kContactUs)); }

void TMainApp::closeEvent(QCloseEvent* event) {
  // A stop the user has confirmed goes on; the window closes when it has returned.
  if (VideoListFrm && VideoListFrm->StopUnderWay()) {
    // Ignoring the event keeps the window and its frames alive while the list is still inside its
    // stop.
    event->ignore();
    ClosePending = true;
    return;
  }
  if (Converting()) {
    event->ignore();
    ui::TDialogs::Message()(this, QCoreApplication::applicationName(),
                            "确认所有转换停止后关闭窗体!\r\n请停止所有转换中的任务然后重试.", QMessageBox::NoIcon);
    return;
  }
  TearDown();
  event->accept();
  QMainWindow::closeEvent(event);
}

// ---- keyboard, drops, run reports ----

bool TMainApp::eventFilter(QObject* watched, QEvent* event) {
  // Accepting this event makes Qt deliver the key to the control as a normal press instead of
  // firing the shortcut. The window test leaves out the detail window and dialogs, which are
  // windows of their own.
  if (event->type() == QEvent::ShortcutOverride) {
    // A focused input control of this window keeps the plain keys it edits or steps with.
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->window() == this && InputKeepsKey(w, static_cast<QKeyEvent*>(event))) event->accept();
    return false;
  }
  if (VideoListFrm && (watched == VideoListFrm || watched == VideoListFrm->scrlbxVLContent->viewport()))
    if (HandleDrop(event)) return true;
  return QMainWindow::eventFilter(watched, event);
}

namespace {

// Web links are passed over, so a drag that carries no local file gives an empty list and is
// refused in HandleDrop.
QStringList LocalPaths(const QMimeData* mime) {
  QStringList paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
  return paths;
}

}  // namespace

bool TMainApp::HandleDrop(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* e = static_cast<QDropEvent*>(event);
      if (LocalPaths(e->mimeData()).isEmpty()) {
        // Refused, yet reported as handled, so that the widget cannot accept it after all.
        e->ignore();
      } else {
        // Copy is forced so that a source offering to move its files does not remove them.
        e->setDropAction(Qt::CopyAction);
        e->accept();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      // Copied out now, because the event and its data are gone by the time the queued call runs.
      const QStringList paths = LocalPaths(e->mimeData());
      if (paths.isEmpty()) return false;
      e->setDropAction(Qt::CopyAction);
      e->accept();
      // After the drop has been answered: adding probes every file and may take a while.
      QMetaObject::invokeMethod(this, [this, paths] { DropPaths(paths); }, Qt::QueuedConnection);
      return true;
    }
    default:
      return false;
  }
}

void TMainApp::DropPaths(const QStringList& paths) {
  if (!VideoListFrm || paths.isEmpty()) return;
  VideoListFrm->AddPaths(paths);
  // Judged by the rows that are there and not by the paths, since a folder may add nothing.
  // Clearing stays off during a run.
  if (VideoListFrm->RowCount() > 0) {
    actClearAll->setEnabled(!Converting());
    actSelectAll->setEnabled(true);
  }
}

void TMainApp::actMoveUpExecute() {
  if (VideoListFrm) VideoListFrm->MoveCurrentUp();
}

void TMainApp::actMoveDownExecute() {
  if (VideoListFrm) VideoListFrm->MoveCurrentDown();
}

void TMainApp::actPlayPauseExecute() {
  // At most one button is clicked: btnPlayPause if it is visible and enabled, else sbtbtnCanPlay
  // under the same test.
  if (!PlayControlFrm) return;
  // The key does what a click on the preview's play button does; nothing when the button is off.
  if (PlayControlFrm->btnPlayPause->isEnabled() && PlayControlFrm->btnPlayPause->isVisible())
    PlayControlFrm->btnPlayPause->click();
  else if (PlayControlFrm->sbtbtnCanPlay->isEnabled() && PlayControlFrm->sbtbtnCanPlay->isVisible())
    PlayControlFrm->sbtbtnCanPlay->click();
}

void TMainApp::SetClientWidth(int width) {
  centralWidget()->setFixedSize(width, 690);
  panelContent->setGeometry(0, 62, width, 628);
  if (ToolBarFrm) ToolBarFrm->setGeometry(0, 0, width, 60);
}

void TMainApp::actAllParamsExecute(bool shown) {
  // The detailed column is added beside the others: the list and the preview keep their widths.
  const int left = panelLeft->width();
  // 224 wide, or what the detailed panel needs to show its controls whole.
  const int params = std::max(224, panelParams->minimumSizeHint().width());
  // 980 + 3 + 224 gives 1207 when the panel needs no more than 224; hiding it goes back to 980.
  SetClientWidth(shown ? 980 + Splitter->handleWidth() + params : 980);
  panelParams->setVisible(shown);
  panelContent->layout()->activate();  // the splitter takes its new width before the columns are given theirs
  // left was measured before the window grew, so the list gets its old width back and the new
  // space goes to the third column.
  Splitter->setSizes({left, panelPlay->width(), params});
  Splitter->refresh();
  layout()->activate();  // the window takes its new fixed size now, not at the next layout pass
  if (shown) KeepOnScreen();
  // Matters when the method is called directly: setChecked then emits toggled, which runs it once
  // more, and by then the states agree.
  if (actAllParams->isChecked() != shown) actAllParams->setChecked(shown);
}

void TMainApp::KeepOnScreen() {
  // Grown to the right past the screen's edge, the window moves left so the close box stays reachable.
  QScreen* s = screen();
  if (!s || !isVisible()) return;
  const QRect area = s->availableGeometry();
  const QRect frame = frameGeometry();
  // Positive only when the right edge lies outside. With a screen from 0 to 1919 and a frame from
  // 900 to 2106, over is 187 and room 900, so the window moves 187 left. Were room only 100, it
  // would move 100 and keep its left edge on the screen.
  const int over = frame.right() - area.right();
  const int room = frame.left() - area.left();
  const int dx = std::min(over, room);
  if (dx > 0) move(pos() - QPoint(dx, 0));
}

void TMainApp::RefreshItemCommands() {
  // Handles only the commands that depend on the item alone; start, pause and stop depend on the
  // run and are set elsewhere.
  const profiles::TMediaInfo* job = PfDataAdapter ? PfDataAdapter->CurrentItem : nullptr;
  const bool idle = job && !job->Converting;
  actClip->setEnabled(idle);
  actItemProperty->setEnabled(idle);
}

void TMainApp::RunProgress(int percent) {
  const QString caption = QString::fromUtf8(kCaption);
  // 37 gives "37% - " before the caption; a negative value restores the plain caption.
  setWindowTitle(percent < 0 ? caption : QString("%1% - %2").arg(percent).arg(caption));
  RefreshItemCommands();
}

void TMainApp::RunFinished(const TRunReport& report) {
  setWindowTitle(QString::fromUtf8(kCaption));
  RefreshItemCommands();
  if (report.Items.empty()) return;
  bool failed = false;
  for (const TRunItemResult& r : report.Items)
    failed = failed || r.Outcome == TRunOutcome::Failed || r.Outcome == TRunOutcome::Partial;
  // The adapter's folder is used only when the report names none.
  const QString dir = ui::Q(report.OutputDir.empty() ? PfDataAdapter->OutputDir : report.OutputDir);
  ui::TDialogs::Notice()(this, QCoreApplication::applicationName(), failures::RunNoticeText(report),
                         failed ? QMessageBox::Warning : QMessageBox::Information, "打开输出目录",
                         [this, dir] {
                           // dir is captured by value, because report is a reference that need not
                           // outlive this call.
                           ui::TDialogs::OpenFolder(this, QCoreApplication::applicationName(), dir,
                                                    "输出文件目录不存在 (可能已被移动或删除):\n" + dir);
                         });
}

void TMainApp::AddFailed(const std::vector<TAddFailure>& failed) {
  if (failed.empty()) return;
  ui::TDialogs::Message()(this, QCoreApplication::applicationName(), failures::AddFailureText(failed),
                          QMessageBox::Warning);
}
