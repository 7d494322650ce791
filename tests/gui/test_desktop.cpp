// The habits of a desktop program: the keys of the menus, files and folders dropped on the list, a typed output
// folder checked when the editing ends, Qt's own dialogs in Chinese, no settings files, the detailed parameters'
// column on demand, the log without the encoders' chatter, and no edits of an item while it converts.
// Mouse events go through the window system, as a person's would (hover and enter/leave included).
#define QTEST_QPA_MOUSE_HANDLING
#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <QTreeView>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

#include <QHeaderView>

#include "FMItmDetail.h"
#include "FileDialogs.h"
#include "FRMAllParams.h"
#include "FRMCtrlPanel.h"
#include "FRMPlayControl.h"
#include "FRMQuickParams.h"
#include "FRMToolBar.h"
#include "FRMVideoItem.h"
#include "FRMVideoList.h"
#include "Fixtures.h"
#include "UnitPfDataAdapter.h"
#include "VideoConverterApp.h"
#include "support_gui.h"

using namespace guitest;
namespace fs = std::filesystem;

namespace {

void Activate(TMainApp& app) {
  app.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
}

std::set<std::string> RowNames(TVideoListFrm& list) {
  std::set<std::string> names;
  for (int i = 0; i < list.RowCount(); ++i) names.insert(list.Row(i)->lblSourceName->text().toStdString());
  return names;
}

// The text of the menu entry that holds the action (the key is shown after a tab, or as the action's own).
QString MenuEntry(TMainApp& app, QAction* action) {
  for (QAction* top : app.menuBar()->actions())
    for (QAction* a : top->menu()->actions())
      if (a == action) return a->text() + "\t" + a->shortcut().toString(QKeySequence::NativeText);
  return QString();
}

// A drag with these local paths entering, moving over and dropped on a widget, as the window system sends it.
bool Drop(QWidget* target, const QStringList& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  mime.setUrls(urls);
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

// Texts of a dialog's labels, buttons and group titles with the mnemonic "(&X)" or "&" taken out.
QStringList ShownTexts(QWidget* dialog) {
  QStringList texts;
  auto clean = [](QString t) {
    t.remove(QRegularExpression("\\(&.\\)")).remove('&');
    return t.trimmed();
  };
  for (QLabel* l : dialog->findChildren<QLabel*>())
    if (l->isVisibleTo(dialog) && l->pixmap().isNull()) texts << clean(l->text());
  for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
    if (b->isVisibleTo(dialog)) texts << clean(b->text());
  for (QGroupBox* g : dialog->findChildren<QGroupBox*>())
    if (g->isVisibleTo(dialog)) texts << clean(g->title());
  texts.removeAll(QString());
  return texts;
}

QStringList English(const QStringList& texts, const QStringList& allowed = {}) {
  QStringList out;
  for (const QString& t : texts)
    if (t.contains(QRegularExpression("[A-Za-z]{2,}")) &&
        std::none_of(allowed.begin(), allowed.end(), [&](const QString& a) { return t.startsWith(a); }))
      out << t;
  return out;
}

}  // namespace

// Each key from one table: it runs its command, and the menus show it.
TEST(Desktop, KeysRunTheirCommandsAndShowInTheMenus) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  TVideoListFrm* list = app->VideoListFrm;
  const std::string folder = fixtures::TempDir("gui_keys");
  fs::copy_file(fixtures::Picture(), folder + "/p.png");
  dialogs.FolderToChoose = QString::fromStdString(folder);
  dialogs.FilesToOpen = {QString::fromStdString(fixtures::VideoWithSound()),
                         QString::fromStdString(fixtures::AudioOnly())};
  profiles::TProfile* profile = FirstProfile(*app);
  Activate(*app);

  struct TCase {
    QKeySequence key;
    QAction* action;
    std::function<void()> before;
    std::function<bool()> done;  // what the command did
  };
  auto current = [&] { return app->Adapter().CurrentItem; };
  auto position = [&](const profiles::TMediaInfo* job) {
    for (int i = 0; i < list->RowCount(); ++i)
      if (&list->Row(i)->MediaInfo() == job) return i;
    return -1;
  };
  profiles::TMediaInfo* moved = nullptr;
  const TCase cases[] = {
      {QKeySequence("Ctrl+O"), app->actAddFile, nullptr, [&] { return list->RowCount() == 2; }},
      {QKeySequence("Ctrl+Shift+O"), app->actAddDic, nullptr, [&] { return list->RowCount() == 3; }},
      {QKeySequence("Ctrl+A"), app->actSelectAll, nullptr, [&] { return list->SelectionNames().size() == 3; }},
      {QKeySequence("Esc"), app->actUnSelect, nullptr, [&] { return list->SelectionNames().empty(); }},
      {QKeySequence("Down"), app->actMoveDown,
       [&] {
         ClickRow(list->Row(0));
         moved = current();
       },
       [&] { return position(moved) == 1; }},
      {QKeySequence("Up"), app->actMoveUp, nullptr, [&] { return position(moved) == 0; }},
      {QKeySequence("Space"), app->actPlayPause, [&] { ASSERT_TRUE(app->PlayControlFrm->sbtbtnCanPlay->isVisible()); },
       [&] { return app->PlayControlFrm->sbtbtnCanPlay->isHidden(); }},  // the preview plays
      {QKeySequence("F5"), app->actConvert,
       [&] {
         list->Row(0)->ApplyProfile(*profile);
         ClickRow(list->Row(1));
         ClickRow(list->Row(0));
       },
       [&] { return list->Converting(); }},
      {QKeySequence("Delete"), app->actRmvItem,
       [&] {
         ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }, 300000));
         ClickRow(list->Row(2));
       },
       [&] { return list->RowCount() == 2; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.key.toString().toStdString());
    if (c.before) c.before();
    Activate(*app);
    ASSERT_TRUE(c.action->isEnabled());
    QSignalSpy triggered(c.action, &QAction::triggered);
    QTest::keySequence(app.get(), c.key);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_TRUE(WaitFor(c.done, 60000));
    EXPECT_TRUE(MenuEntry(*app, c.action).endsWith("\t" + c.key.toString(QKeySequence::NativeText)))
        << MenuEntry(*app, c.action).toStdString();
  }
  // The drop-down entries that stand for a command show its key too.
  EXPECT_EQ(app->pmMainFile->actions()[0]->text(), QString("添加文件...\tCtrl+O"));
  EXPECT_EQ(app->pmMainRmv->actions()[0]->text(), QString("移除\tDel"));
}

// A focused text box keeps the plain keys it edits with: Delete and Space go into the box, not to the list.
TEST(Desktop, TypingInTheFolderBoxKeepsItsKeys) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  AddFilesByCommand(*app, dialogs, {fixtures::VideoWithSound()});
  ClickRow(app->VideoListFrm->Row(0));
  Activate(*app);
  QLineEdit* box = app->CtrlPanelFrm->edtOutputBro;
  QTest::mouseClick(box, Qt::LeftButton);
  ASSERT_TRUE(box->hasFocus());
  box->setCursorPosition(0);
  QTest::keyClick(box, Qt::Key_Delete);
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_EQ(app->VideoListFrm->RowCount(), 1);
  EXPECT_EQ(box->text().left(1), QString(" "));
}

TEST(Desktop, DroppedFilesAndFoldersAreAddedAsTheCommandsAddThem) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  TVideoListFrm* list = app->VideoListFrm;
  const std::string dir = fixtures::TempDir("gui_drop");
  fs::create_directories(dir + "/sub/deeper");
  fs::copy_file(fixtures::AviPal(), dir + "/sub/deeper/c.avi");
  fs::copy_file(fixtures::Picture(), dir + "/sub/notes.txt");  // not a media extension: left out of a folder
  // On the empty list, the guide picture is what lies under the mouse.
  QWidget* viewport = list->scrlbxVLContent->viewport();
  EXPECT_TRUE(Drop(viewport, {QString::fromStdString(fixtures::VideoWithSound()),
                              QString::fromStdString(fixtures::AudioOnly())}));
  ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 2; }));
  EXPECT_TRUE(Drop(list->shdrcntrlHeader, {QString::fromStdString(dir)}));
  ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 3; }));
  EXPECT_EQ(RowNames(*list), (std::set<std::string>{fs::path(fixtures::VideoWithSound()).filename().string(),
                                                     fs::path(fixtures::AudioOnly()).filename().string(), "c.avi"}));
  EXPECT_TRUE(app->actClearAll->isEnabled());
  EXPECT_TRUE(app->actSelectAll->isEnabled());
  // Something that is not a local file is refused at once.
  QMimeData text;
  text.setText("hello");
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_TRUE(dialogs.Messages.empty());
}

// A path is typed whole and judged when the editing ends: Enter or leaving the box.
TEST(Desktop, OutputFolderIsCheckedWhenTheEditingEnds) {
  TDialogStub dialogs;
  std::string start;
  auto app = MakeMainApp(&start);
  QLineEdit* box = app->CtrlPanelFrm->edtOutputBro;
  const std::string base = fixtures::TempDir("gui_typed");
  const std::string file = base + "/a-file";
  std::ofstream(file) << "x";
  const std::string unwritable = ::geteuid() == 0 ? "/sys/kernel" : [&] {
    fs::create_directory(base + "/ro");
    fs::permissions(base + "/ro", fs::perms::owner_read | fs::perms::owner_exec);
    return base + "/ro";
  }();
  Activate(*app);

  struct TCase {
    std::string typed;
    bool confirm;         // the answer to "create it?"
    bool byLeaving;       // editing ends by clicking elsewhere, not by Enter
    std::string result;   // the output folder afterwards (and the box's text)
    QString message;      // the start of the message shown, if any
  };
  const std::string created = base + "/new/deeper";
  const TCase cases[] = {
      {base + "/declined", false, false, start, ""},
      {created, true, false, created, ""},
      {file, true, true, created, "这是一个文件, 不是文件夹"},
      {unwritable, true, false, created, "没有写入这个文件夹的权限"},
      {"Videos/new", true, false, created, "请输入完整的文件夹路径"},
      {start, true, true, start, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typed);
    dialogs.Messages.clear();
    dialogs.Questions.clear();
    dialogs.ConfirmAnswer = c.confirm;
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(box->hasFocus());
    box->selectAll();
    const bool missing = c.typed.front() == '/' && !fs::exists(c.typed);
    QTest::keyClicks(box, QString::fromStdString(c.typed));
    // Nothing is judged while typing.
    EXPECT_TRUE(dialogs.Messages.empty());
    EXPECT_TRUE(dialogs.Questions.empty());
    if (c.byLeaving) QTest::mouseClick(app->CtrlPanelFrm->mmoLog->viewport(), Qt::LeftButton);
    else QTest::keyClick(box, Qt::Key_Return);
    // A missing folder is offered for creation, once.
    EXPECT_EQ(dialogs.Questions.size(), missing ? 1u : 0u);
    EXPECT_EQ(app->Adapter().OutputDir, c.result);
    EXPECT_EQ(box->text().toStdString(), c.result);
    if (c.message.isEmpty()) {
      EXPECT_TRUE(dialogs.Messages.empty());
    } else {
      ASSERT_EQ(dialogs.Messages.size(), 1u);
      EXPECT_TRUE(dialogs.Messages[0].Text.startsWith(c.message)) << dialogs.Messages[0].Text.toStdString();
    }
  }
  EXPECT_TRUE(fs::is_directory(created));
  EXPECT_FALSE(fs::exists(base + "/declined"));
}

// Qt's standard buttons and dialogs speak Chinese, and saving their settings writes no file.
TEST(Desktop, StandardDialogsAreChineseAndWriteNoSettings) {
  const QString config = QString::fromStdString(fixtures::TempDir("gui_config"));
  qputenv("XDG_CONFIG_HOME", config.toUtf8());
  InstallChineseTexts();
  KeepNoSettings();

  QMessageBox box(QMessageBox::Question, "t", "?",
                  QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No | QMessageBox::Close);
  box.show();
  QStringList buttons;
  for (QAbstractButton* b : box.buttons()) buttons << b->text().remove(QRegularExpression("\\(&.\\)")).remove('&');
  buttons.sort();
  QStringList expected = {"确定", "取消", "是", "否", "关闭"};
  expected.sort();
  EXPECT_EQ(buttons, expected);
  box.close();

  // The end-of-run notice: OK and the button that opens the output folder, which runs its command and closes.
  bool opened = false;
  ui::TDialogs::Notice()(nullptr, "t", "转换结束", QMessageBox::Information, "打开输出目录", [&] { opened = true; });
  QPointer<QMessageBox> notice;
  ASSERT_TRUE(WaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->text() == "转换结束") notice = b;
    return notice != nullptr;
  }));
  QStringList noticeButtons;
  QAbstractButton* open = nullptr;
  for (QAbstractButton* b : notice->buttons()) {
    noticeButtons << b->text();
    if (b->text() == "打开输出目录") open = b;
  }
  noticeButtons.sort();
  EXPECT_EQ(noticeButtons, QStringList({"打开输出目录", "确定"}));
  ASSERT_NE(open, nullptr);
  QTest::mouseClick(open, Qt::LeftButton);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(WaitFor([&] { return !notice || !notice->isVisible(); }));  // it deletes itself

  struct TCase {
    const char* name;
    std::function<QDialog*()> make;
    QStringList allowed;  // names that stay as they are
  };
  const TCase cases[] = {
      {"open files", [] {
         auto* d = new QFileDialog(nullptr, "添加文件", QDir::tempPath(), TMainApp::DialogFilter());
         d->setFileMode(QFileDialog::ExistingFiles);
         return d;
       }, {}},
      {"folder", [] {
         auto* d = new QFileDialog(nullptr, "输出文件目录", QDir::tempPath());
         d->setFileMode(QFileDialog::Directory);
         d->setOption(QFileDialog::ShowDirsOnly);
         return d;
       }, {}},
      {"font", [] { return new QFontDialog(QFont("Tahoma")); }, {}},
      {"colour", [] { return new QColorDialog(Qt::red); }, {"HTML"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QDialog> d(c.make());
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    const QStringList texts = ShownTexts(d.get());
    EXPECT_GT(texts.size(), 2);
    EXPECT_EQ(English(texts, c.allowed), QStringList{}) << texts.join(" | ").toStdString();
    d->reject();
  }
  // What the file dialog lists: the kind of a folder and the dates, in Chinese.
  {
    const QString dir = QString::fromStdString(fixtures::TempDir("gui_listing"));
    ASSERT_TRUE(QDir(dir).mkdir("sub"));
    QFileDialog d(nullptr, "添加文件", dir);
    d.setViewMode(QFileDialog::Detail);
    ui::UseProgramLocale(d);  // as the program's dialogs do
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto* files = d.findChild<QFileSystemModel*>();
    auto* view = d.findChild<QTreeView*>("treeView");
    ASSERT_TRUE(files && view);
    QModelIndex sub;
    ASSERT_TRUE(WaitFor([&] {
      sub = static_cast<QAbstractProxyModel*>(view->model())->mapFromSource(files->index(dir + "/sub"));
      return sub.isValid() && !sub.siblingAtColumn(3).data().toString().isEmpty();
    }));
    EXPECT_EQ(sub.siblingAtColumn(2).data().toString(), QString("文件夹"));
    const QDateTime modified = QFileInfo(dir + "/sub").lastModified();
    EXPECT_EQ(sub.siblingAtColumn(3).data().toString(),
              QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
    d.reject();
    QDir(dir).removeRecursively();
  }

  // The file dialogs save their state as they close: nowhere.
  QStringList written;
  for (QDirIterator it(config, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
       it.hasNext();)
    written << it.next();
  EXPECT_EQ(written, QStringList{});
  EXPECT_FALSE(QSettings(QSettings::UserScope, "QtProject").fileName().startsWith(config));
}

TEST(Desktop, DetailedParametersColumnOnDemand) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  const int listWidth = app->panelLeft->width();
  EXPECT_TRUE(app->panelParams->isHidden());
  EXPECT_FALSE(app->actAllParams->isChecked());
  app->actAllParams->trigger();
  EXPECT_TRUE(app->actAllParams->isChecked());
  EXPECT_TRUE(app->panelParams->isVisible());
  EXPECT_TRUE(app->AllParamsFrm->isVisible());
  // The column is as wide as the detailed panel needs, at least the 224 pixels of the layout.
  const int params = std::max(224, app->AllParamsFrm->minimumWidth());
  EXPECT_EQ(app->panelParams->width(), params);
  EXPECT_EQ(app->centralWidget()->width(), 980 + 3 + params);
  EXPECT_EQ(app->width(), 980 + 3 + params);
  EXPECT_EQ(app->ToolBarFrm->width(), 980 + 3 + params);
  EXPECT_EQ(app->panelLeft->width(), listWidth);
  EXPECT_EQ(app->panelPlay->width(), 236);
  app->actAllParams->trigger();
  EXPECT_TRUE(app->panelParams->isHidden());
  EXPECT_EQ(app->centralWidget()->width(), 980);
  EXPECT_EQ(app->width(), 980);
  EXPECT_EQ(app->panelLeft->width(), listWidth);
  EXPECT_EQ(app->panelPlay->width(), 236);
}

TEST(Desktop, LogShowsOurLinesWarningsAndErrorsNotTheEncodersChatter) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"#7.5: [libx264 @ 0x55d0c0a0] frame I:1     Avg QP:20.00  size:  1234", false},
      {"#7.5: [aac @ 0x1] Qavg: 1234.567", false},
      {"#7.6: [h264 @ 0x2] nal_unit_type: 7", false},
      {"#7.4: [mp4 @ 0x3] Non-monotonous DTS", true},
      {"#7.3: [libx264 @ 0x4] broken ffmpeg default settings detected", true},
      {"#7.5: Converted a.mp4 -> b.mp4", true},
      {"#7.5: [our own text in brackets]", true},
      {"***不能进行转换, 错误: [mp4 @ 0x3] nope", true},
      {"系统操作日志", true},
      {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(TCtrlPanelFrm::ShowsInLog(c.first), c.second) << c.first;

  TDialogStub dialogs;
  auto app = MakeMainApp();
  app->VideoListFrm->FFLoggerLog(12, media::llInfo, "[libx264 @ 0x55] kb/s:123.45");
  app->VideoListFrm->FFLoggerLog(12, media::llWarning, "[mp4 @ 0x55] a warning");
  app->VideoListFrm->FFLoggerLog(12, media::llWarning, "[mp4 @ 0x55] Invalid data found when processing input");
  app->VideoListFrm->FFLoggerLog(12, media::llInfo, "Converted a.mp4 -> b.mp4");
  const QString log = app->CtrlPanelFrm->mmoLog->toPlainText();
  EXPECT_FALSE(log.contains("kb/s"));
  EXPECT_FALSE(log.contains("a warning"));  // no reason the program knows: only in the command line's log
  EXPECT_TRUE(log.endsWith("#12.4: 警告: 文件数据无效或已损坏\n#12.5: 转换完成: a.mp4 -> b.mp4")) << log.toStdString();
}

// While the current item converts, the commands that would change it are off; they come back after the run.
TEST(Desktop, AConvertingItemCannotBeEdited) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  TVideoListFrm* list = app->VideoListFrm;
  AddFilesByCommand(*app, dialogs, {LongVideo(), fixtures::VideoWithSound()});
  auto rowOf = [&](const std::string& file) {
    for (int i = 0; i < list->RowCount(); ++i)
      if (list->Row(i)->MediaInfo().FileName == file) return list->Row(i);
    return static_cast<TVidoeItemFrm*>(nullptr);
  };
  TVidoeItemFrm* row = rowOf(LongVideo());
  TVidoeItemFrm* shortRow = rowOf(fixtures::VideoWithSound());
  ASSERT_TRUE(row && shortRow);
  row->ApplyProfile(*FirstProfile(*app));
  shortRow->ApplyProfile(*FirstProfile(*app));
  ClickRow(row);
  ASSERT_TRUE(app->actClip->isEnabled());
  ASSERT_TRUE(app->actItemProperty->isEnabled());
  app->actConvert->trigger();
  ASSERT_TRUE(list->Converting());
  EXPECT_FALSE(app->actClip->isEnabled());
  EXPECT_FALSE(app->actItemProperty->isEnabled());
  // A press on the row that is already the only selected one changes nothing: its buttons still open nothing.
  QTest::mouseClick(row->imgSlit, Qt::LeftButton);
  QTest::mouseClick(row->btnPopupEffect, Qt::LeftButton);
  EXPECT_TRUE(app->ItmDetailFM == nullptr || !app->ItmDetailFM->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  for (QComboBox* choice : app->QuickParamsFrm->findChildren<QComboBox*>())
    EXPECT_FALSE(choice->isEnabled()) << choice->objectName().toStdString();
  app->actCvtStop->trigger();
  ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }, 120000));
  // A run that ends by itself keeps its current item, which can be edited again.
  ClickRow(shortRow);
  app->actConvert->trigger();
  ASSERT_TRUE(list->Converting());
  EXPECT_FALSE(app->actClip->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }, 300000));
  ASSERT_EQ(app->Adapter().CurrentItem, &shortRow->MediaInfo());
  EXPECT_TRUE(app->actClip->isEnabled());
  EXPECT_TRUE(app->actItemProperty->isEnabled());
  // The panels agree on it: the profile box and the quick panel name its profile, and its lists take choices.
  const QString name = QString::fromStdString(FirstProfile(*app)->FullName);
  EXPECT_EQ(app->CtrlPanelFrm->edtProfileName->text(), name);
  EXPECT_TRUE(app->QuickParamsFrm->mmoProDescrip->toPlainText().startsWith(name + "\n"));
  EXPECT_TRUE(app->QuickParamsFrm->cbbVQuality->isEnabled());
}
