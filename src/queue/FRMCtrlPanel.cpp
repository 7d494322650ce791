/*
 * Builds the control panel at fixed coordinates and ties it to the adapter, which holds the output
 * folder and feeds in profile names and log lines. Text typed or picked for the folder passes one
 * check; only an accepted folder is stored in the adapter, and the box is then refilled from
 * there, so a refused entry disappears. Clicks on the profile box or its button run a shared
 * action after telling it that no list row asked. The constructor registers callbacks that hold
 * this panel's pointer and the destructor clears them, so the adapter must outlive the panel.
 */
#include "FRMCtrlPanel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QTemporaryFile>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "MediaTypes.h"
#include "UnitPfDataAdapter.h"

namespace {

bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// A folder we can create files in, found by trying: permission bits say nothing for root, nor for folders of
// read-only or virtual file systems.
bool IsWritableFolder(const QString& path) {
  // The X's are replaced with a unique name, so no existing file is touched, and the probe file is
  // deleted again when the object goes out of scope.
  QTemporaryFile probe(path + "/.write-probe-XXXXXX");
  return probe.open();
}

// Gives typed text one spelling so that it can be compared with the stored folder: with the home
// folder /home/u, " ~/Videos/ " becomes "/home/u/Videos". Only "~" alone or before a slash is
// expanded; "~other/x" stays as typed and later counts as a relative path. Blank input comes back
// empty.
QString Normalized(const QString& typed) {
  QString p = typed.trimmed();
  if (p == "~" || p.startsWith("~/")) p = QDir::homePath() + p.mid(1);
  return p.isEmpty() ? p : QDir::cleanPath(p);
}

}  // namespace

TCtrlPanelFrm::TCtrlPanelFrm(QWidget* parent, profiles::TPfDataAdapter& adapter, TMainActions& main)
    : QFrame(parent), Adapter(adapter), Main(main) {
  setObjectName("TCtrlPanelFrm");
  // This is the base size for all coordinates below. resizeEvent repeats the same numbers and adds
  // the growth beyond a width of 486, so a change of position or width here has to be made there
  // too.
  resize(486, 116);
  setFont(ui::PointFont("Microsoft Sans Serif", 9));
  panelCPMain = new QFrame(this);
  panelCPMain->setObjectName("panelCPMain");
  panelCPMain->setGeometry(0, 4, 486, 112);
  QWidget* p = panelCPMain;

  lblProfileTitle = new QLabel("选择转换方案:", p);
  lblProfileTitle->setObjectName("lblProfileTitle");
  lblProfileTitle->move(12, 16);
  lblProfileTitle->adjustSize();
  edtProfileName = new QLineEdit(p);
  edtProfileName->setObjectName("edtProfileName");
  edtProfileName->setReadOnly(true);
  edtProfileName->setCursor(Qt::PointingHandCursor);
  edtProfileName->setGeometry(96, 13, 348, 21);
  // The box is read-only and serves as a second button: the filter turns a left press on it into
  // the same action as the button beside it.
  edtProfileName->installEventFilter(this);
  btnOpenCvtWnd = new QToolButton(p);
  btnOpenCvtWnd->setObjectName("btnOpenCvtWnd");
  btnOpenCvtWnd->setAutoRaise(true);
  btnOpenCvtWnd->setIcon(QIcon(Main.slphmglstMain16.Get(0)));
  btnOpenCvtWnd->setToolTip("选择转换方案");
  btnOpenCvtWnd->setGeometry(446, 12, 25, 22);
  connect(btnOpenCvtWnd, &QToolButton::clicked, this, [this] { btnOpenCvtWndClick(); });

  lblOutputTitle = new QLabel("输出文件目录:", p);
  lblOutputTitle->setObjectName("lblOutputTitle");
  lblOutputTitle->move(12, 47);
  lblOutputTitle->adjustSize();
  edtOutputBro = new QLineEdit(p);
  edtOutputBro->setObjectName("edtOutputBro");
  edtOutputBro->setMaxLength(255);
  edtOutputBro->setGeometry(96, 44, 297, 22);
  QAction* browse = edtOutputBro->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
  browse->setObjectName("actOutputBrowse");
  browse->setToolTip("浏览...");
  connect(browse, &QAction::triggered, this, [this] { edtOutputBroBrowse(); });
  btnOutputOpen = new QToolButton(p);
  btnOutputOpen->setObjectName("btnOutputOpen");
  btnOutputOpen->setText("打开");
  btnOutputOpen->setIcon(QIcon(Main.slphmglstMain16.Get(1)));
  btnOutputOpen->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnOutputOpen->setToolTip("打开输出文件目录");
  btnOutputOpen->setGeometry(398, 43, 74, 24);
  connect(btnOutputOpen, &QToolButton::clicked, this, [this] { btnOutputOpenClick(); });

  mmoLog = new QPlainTextEdit(p);
  mmoLog->setObjectName("mmoLog");
  mmoLog->setReadOnly(true);
  mmoLog->setGeometry(12, 74, 461, 24);
  mmoLog->setPlainText("系统操作日志");
  mmoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The box is one or two lines high: a horizontal bar would hide the line it shows.
  mmoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // 1. The output folder, with its missing parents (a fresh home has no "My Documents").
  std::error_code ec;
  // With the error_code overload a failure does not throw out of the constructor; whether the
  // folder is there is judged by IsFolder below.
  std::filesystem::create_directories(Adapter.OutputDir, ec);
  // 2. A folder that could not be made is reported once. Typing is checked when the editing ends, never per
  // keystroke: a path cannot be typed when every prefix of it is judged.
  edtOutputBro->setText(ui::Q(Adapter.OutputDir));
  if (!IsFolder(edtOutputBro->text())) ShowPathError();
  connect(edtOutputBro, &QLineEdit::editingFinished, this, [this] { edtOutputBroChange(edtOutputBro->text()); });
  // 3.
  Adapter.RegisterProfileListener(0, [this](profiles::TProfile* profile) { CurrentProfileChanged(profile); });
  Adapter.RegisterItemListener(2, [this](profiles::TMediaInfo* item) { CurrentItemChanged(item); });
  // Lines logged before the panel existed are handed over now.
  Adapter.SetLogSink({[this](const std::string& t) { AppendLogLine(t); },
                      [this](const std::string& t) { SetLogText(t); }});
}

TCtrlPanelFrm::~TCtrlPanelFrm() {
  // The sink and both listeners capture this panel. The slot numbers must match those registered
  // in the constructor, or the adapter would go on calling into a destroyed object.
  Adapter.SetLogSink({});
  Adapter.RegisterProfileListener(0, nullptr);
  Adapter.RegisterItemListener(2, nullptr);
}

void TCtrlPanelFrm::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Boxes grow with the width; the buttons keep to the right edge.
  const int grow = width() - 486;
  panelCPMain->setGeometry(0, 4, width(), height() - 4);
  edtProfileName->resize(348 + grow, 21);
  btnOpenCvtWnd->move(446 + grow, 12);
  edtOutputBro->resize(297 + grow, 22);
  btnOutputOpen->move(398 + grow, 43);
  // The log also takes the extra height, less a bottom margin of 10: a panel 112 high gives it 28,
  // and it never gets lower than 24.
  mmoLog->setGeometry(12, 74, 461 + grow, std::max(24, panelCPMain->height() - 74 - 10));
}

bool TCtrlPanelFrm::eventFilter(QObject* watched, QEvent* event) {
  // The press is consumed, so the line edit does not handle it as well; other buttons and events
  // take the normal way.
  if (watched == edtProfileName && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    edtProfileNameMouseDown();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

// Writes to the same box as CurrentItemChanged, so whichever of the two was called last decides
// what is shown. A null profile empties it.
void TCtrlPanelFrm::CurrentProfileChanged(profiles::TProfile* profile) {
  edtProfileName->setText(profile ? ui::Q(profile->FullName) : QString());
}

// Tells three cases apart: no current item empties the box, an item with a profile shows that
// profile's name, and an item without one shows a request to choose.
void TCtrlPanelFrm::CurrentItemChanged(profiles::TMediaInfo* item) {
  if (!item) edtProfileName->clear();
  else if (item->Profile) edtProfileName->setText(ui::Q(item->Profile->FullName));
  else edtProfileName->setText("请为媒体文件选择转换方案");
}

// Hides a line only when it has the full prefix, a level number above llWarning and a library
// context. Each check that fails returns true, so a line of unexpected form is shown rather than
// lost.
bool TCtrlPanelFrm::ShowsInLog(const std::string& line) {
  // "#" thread digits "." level digits ": " message
  if (line.size() < 5 || line[0] != '#') return true;
  // For "#12.48: text" i stops at 3 on the dot, levelAt becomes 4, and the second scan stops at 6,
  // where ": " must follow; the message then begins at 8.
  size_t i = 1;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == 1 || i >= line.size() || line[i] != '.') return true;
  const size_t levelAt = ++i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == levelAt || line.compare(i, 2, ": ") != 0) return true;
  // atoi stops at the colon, so the level needs no substring of its own.
  const int level = std::atoi(line.c_str() + levelAt);
  if (level <= static_cast<int>(media::llWarning)) return true;
  // A library's message carries its context, "[name @ 0x...] "; the components' own messages do not.
  const size_t text = i + 2;
  // The match of ": " above guarantees that text is at most the line's length, so compare cannot
  // throw; an empty message differs from "[" and is shown.
  if (line.compare(text, 1, "[") != 0) return true;
  const size_t close = line.find(']', text);
  // " @ " has to stand inside the first brackets. For "[1/3] copying" the search yields npos,
  // which is greater than close, so the line is shown.
  return close == std::string::npos || line.find(" @ ", text) > close;
}

void TCtrlPanelFrm::AppendLogLine(const std::string& text) {
  if (!ShowsInLog(text)) return;
  mmoLog->appendPlainText(ui::Q(text));
  // Follows the newest line, even if the user had scrolled up.
  mmoLog->verticalScrollBar()->setValue(mmoLog->verticalScrollBar()->maximum());
}

// Replaces the whole log and, unlike AppendLogLine, does not filter the text.
void TCtrlPanelFrm::SetLogText(const std::string& text) { mmoLog->setPlainText(ui::Q(text)); }

void TCtrlPanelFrm::edtProfileNameMouseDown() {
  // The flag lives in the shared actions object and a row's picture sets it to true, so it has to
  // be cleared before the action runs.
  Main.PopupForItem = false;
  TMainActions::Execute(Main.actPopupCvtWnd);
}

void TCtrlPanelFrm::btnOpenCvtWndClick() {
  Main.PopupForItem = false;
  TMainActions::Execute(Main.actPopupCvtWnd);
}

void TCtrlPanelFrm::ShowPathError() {
  ui::TDialogs::Message()(window(), QCoreApplication::applicationName(), "路径不存在或发生错误!",
                          QMessageBox::Information);
}

void TCtrlPanelFrm::ShowFolderMessage(const QString& text) {
  ui::TDialogs::Message()(window(), QCoreApplication::applicationName(), text, QMessageBox::Warning);
}

void TCtrlPanelFrm::RestoreOutputDir() { edtOutputBro->setText(ui::Q(Adapter.OutputDir)); }

// Runs the text through one chain of cases; only an existing or newly made folder that passes the
// write test sets good. In every other case the adapter keeps its folder and the box returns to
// it.
void TCtrlPanelFrm::edtOutputBroChange(const QString& text) {
  if (Checking) return;
  Checking = true;
  const QString path = Normalized(text);
  const QFileInfo info(path);
  bool good = false;
  // Editing can also finish without a change, for instance on leaving the box; this case ends
  // without a message and without testing the folder again.
  if (path.isEmpty() || path == ui::Q(Adapter.OutputDir)) {
    // nothing new: the box shows the folder again
  } else if (QDir::isRelativePath(path)) {
    // Relative to what? The program's folder is not the user's.
    ShowFolderMessage("请输入完整的文件夹路径 (以 / 开头):\n" + path);
  } else if (info.exists() && !info.isDir()) {
    ShowFolderMessage("这是一个文件, 不是文件夹, 不能作为输出文件目录:\n" + path);
  } else if (info.isDir()) {
    good = IsWritableFolder(path);
    if (!good) ShowFolderMessage("没有写入这个文件夹的权限, 不能作为输出文件目录:\n" + path);
  } else if (ui::TDialogs::Confirm()(window(), QCoreApplication::applicationName(),
                                     "文件夹不存在, 是否创建?\n" + path)) {
    // Reached only after the user agreed; a refusal leaves good false and shows no further
    // message. Parents made before a failure stay on disk.
    std::error_code ec;
    std::filesystem::create_directories(ui::S(path), ec);
    // Asks the file system anew, because info was read before the folder was made and may hold
    // cached facts.
    good = IsFolder(path) && IsWritableFolder(path);
    if (!good) ShowFolderMessage("无法创建这个文件夹 (没有权限或路径无效):\n" + path);
  }
  if (good) Adapter.SetOutputDir(ui::S(path));
  // Also runs after success, so that the box shows the stored spelling instead of what was typed.
  RestoreOutputDir();
  // All branches come through here; an early return above would leave the flag set and switch off
  // every later check.
  Checking = false;
}

void TCtrlPanelFrm::edtOutputBroBrowse() {
  // At the current output folder, or where it would be made; home when neither is there.
  QString start = edtOutputBro->text();
  // Climbs to the nearest existing folder: for /home/u/a/b with only /home/u present it tries
  // /home/u/a and then stops at /home/u. The root ends the climb, as it has no parent to go to.
  while (!start.isEmpty() && !IsFolder(start) && QDir::cleanPath(start) != QDir::rootPath())
    start = QFileInfo(QDir::cleanPath(start)).path();
  if (start.isEmpty() || QDir::cleanPath(start) == QDir::rootPath()) start = QDir::homePath();
  const QString chosen = ui::TDialogs::ChooseFolder()(window(), "输出文件目录", start);
  // An empty answer means that nothing was chosen, so the box and the stored folder stay as they
  // are.
  if (chosen.isEmpty()) return;
  edtOutputBro->setText(QDir::cleanPath(chosen));
  // setText does not emit editingFinished, so the check is called directly; a browsed folder
  // passes the same tests as a typed one.
  edtOutputBroChange(edtOutputBro->text());
}

void TCtrlPanelFrm::btnOutputOpenClick() {
  ui::TDialogs::OpenFolder(window(), QCoreApplication::applicationName(), edtOutputBro->text(), "路径不存在或发生错误!");
}
