// The main window: layout, menus, commands and their enabling rules, adding files and folders, help pages.
// Mouse events go through the window system, as a person's would (hover and enter/leave included).
#define QTEST_QPA_MOUSE_HANDLING
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolButton>
#include <set>
#include <QSplitter>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "FMItmDetail.h"
#include "FRMCtrlPanel.h"
#include "FRMToolBar.h"
#include "FRMVideoItem.h"
#include "FRMVideoList.h"
#include "Fixtures.h"
#include "UnitPfDataAdapter.h"
#include "support_gui.h"

using namespace guitest;

namespace {

// Returns name and enabled flag pairs in the fixed order of the list below, so two snapshots, or a
// snapshot and a literal table, compare with plain equality. An action that is not in the list,
// such as moving a row up, can change without a test here noticing.
std::vector<std::pair<std::string, bool>> EnabledStates(TMainApp& app) {
  std::vector<std::pair<std::string, bool>> out;
  for (QAction* a : {app.actAddFile, app.actAddDic, app.actRmvItem, app.actClearAll, app.actItemProperty,
                     app.actSelectAll, app.actUnSelect, app.actConvert, app.actCvtPause, app.actCvtStop, app.actClip,
                     app.actPopupCvtWnd, app.actExit, app.actHelpOnline, app.actContactUs, app.actAboutUs})
    out.emplace_back(a->objectName().toStdString(), a->isEnabled());
  return out;
}

}  // namespace

TEST(MainWindow, LayoutMenusAndInitialCommands) {
  // Declared before the app, so it is destroyed after it and its replies stay in place while the
  // window closes.
  TDialogStub dialogs;
  auto app = MakeMainApp();
  EXPECT_EQ(app->windowTitle(), QString("ZelvanoiPad视频转换器 1.2.1"));
  EXPECT_EQ(app->centralWidget()->size(), QSize(980, 690));
  EXPECT_EQ(app->minimumSize(), app->maximumSize());  // a fixed border
  // 62 + 628 = 690, the full height of the central widget. The tool bar is 60 high, which leaves 2
  // pixels between the two.
  EXPECT_EQ(app->panelContent->geometry(), QRect(0, 62, 980, 628));
  EXPECT_EQ(app->panelPlay->width(), 236);
  // isHidden() reports the panel's own hidden flag, whereas isVisible() would also be false merely
  // because a parent is not on show.
  EXPECT_TRUE(app->panelParams->isHidden());
  ASSERT_NE(app->ToolBarFrm, nullptr);
  EXPECT_EQ(app->ToolBarFrm->height(), 60);
  EXPECT_EQ(app->ToolBarFrm->tbtnConvert->defaultAction(), app->actConvert);
  // Pointers are compared: the button has to drop down the very menu object the window holds, not
  // a second menu with equal entries.
  EXPECT_EQ(app->ToolBarFrm->tbtnAddFile->menu(), app->pmMainFile);
  EXPECT_EQ(app->ToolBarFrm->tbtnRmvFile->menu(), app->pmMainRmv);

  QStringList titles;
  for (QAction* m : app->menuBar()->actions()) titles << m->text();
  EXPECT_EQ(titles, QStringList({"   文件(&F)   ", "   编辑(&E)   ", "   转换(&C)   ", "   帮助(&H)   "}));
  QStringList edit;
  // Index 1 is the edit menu only because the titles were found in that order above. A separator
  // is written as "-" so that the grouping is compared along with the texts.
  for (QAction* a : app->menuBar()->actions()[1]->menu()->actions()) edit << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(edit, QStringList({"移除所选项", "清空列表", "-", "选择所有项目", "取消全部选择", "-", "上移", "下移", "-",
                               "媒体剪辑", "播放/暂停预览"}));
  QStringList convert;
  for (QAction* a : app->menuBar()->actions()[2]->menu()->actions()) convert << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(convert, QStringList({"开始转换所选项目", "暂停转换", "停止转换", "-", "高级参数设置"}));
  QStringList rmv;
  for (QAction* a : app->pmMainRmv->actions()) rmv << a->text().section('\t', 0, 0);  // after a tab: the key
  EXPECT_EQ(rmv, QStringList({"移除", "清空列表"}));

  // The rows follow the order of EnabledStates(), since the vectors are compared element by
  // element. actUnSelect starts enabled, although a change to no current item disables it (see
  // CurrentItemChangedRules), so the starting state differs from the state after such a change.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"actAddFile", true},     {"actAddDic", true},       {"actRmvItem", false},   {"actClearAll", false},
      {"actItemProperty", false}, {"actSelectAll", true},  {"actUnSelect", true},   {"actConvert", false},
      {"actCvtPause", false},   {"actCvtStop", false},     {"actClip", false},      {"actPopupCvtWnd", true},
      {"actExit", true},        {"actHelpOnline", true},   {"actContactUs", true},  {"actAboutUs", true}};
  EXPECT_EQ(EnabledStates(*app), expected);
  EXPECT_EQ(app->actConvert->toolTip(), QString("开始转换所选项"));
  EXPECT_EQ(app->actCvtPause->property("ImageIndex").toInt(), 6);
  // The proxy entry of the drop-down follows its action.
  EXPECT_FALSE(app->pmMainRmv->actions()[0]->isEnabled());
  // The action is switched directly, without any item, so the menu entry can only turn enabled by
  // following the action's change, not by a state copied when the menu was built.
  app->actRmvItem->setEnabled(true);
  EXPECT_TRUE(app->pmMainRmv->actions()[0]->isEnabled());
}

// The item commands need a current job that is not converting; actConvert needs a profile in that
// job as well. The idle job has no profile, so it gives true for the item commands and false for
// actConvert.
TEST(MainWindow, CurrentItemChangedRules) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  profiles::TProfile* profile = FirstProfile(*app);
  ASSERT_NE(profile, nullptr);
  profiles::TMediaInfo idle, converting, withProfile;
  converting.Converting = true;
  withProfile.Profile = profile;
  struct TCase {
    profiles::TMediaInfo* job;
    bool itemCommands;
    bool convert;
  };
  // The job with a profile comes first and last: the second pass shows that the commands come back
  // after the null and converting cases have switched them off.
  for (const TCase& c : {TCase{&withProfile, true, true}, TCase{nullptr, false, false}, TCase{&idle, true, false},
                         TCase{&converting, false, false}, TCase{&withProfile, true, true}}) {
    app->Adapter().SetCurrentItem(c.job);
    for (QAction* a : {app->actRmvItem, app->actClip, app->actItemProperty, app->actUnSelect})
      EXPECT_EQ(a->isEnabled(), c.itemCommands) << a->objectName().toStdString();
    EXPECT_EQ(app->actConvert->isEnabled(), c.convert);
  }
  // The jobs are locals declared after the app and die before it, so the adapter has to let go of
  // them first.
  app->Adapter().SetCurrentItem(nullptr);
}

TEST(MainWindow, CurrentProfileChangedRules) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  // Needs a first category with at least two profiles, because p and q must be different objects.
  auto& cats = app->Adapter().DataService->General->Categories;
  profiles::TProfile* p = cats[0].second->Profiles[0].get();
  profiles::TProfile* q = cats[0].second->Profiles[1].get();
  // No current item: nothing changes.
  app->actConvert->setEnabled(true);
  app->Adapter().SetCurrentProfile(q);
  EXPECT_TRUE(app->actConvert->isEnabled());
  // The current job holds p (the empty selection gets nothing applied).
  profiles::TMediaInfo job;
  // No row is selected, so SetCurrentProfile() leaves job.Profile at p. actConvert then tells
  // whether the chosen profile is the one the job holds: q gives false, p gives true.
  job.Profile = p;
  app->Adapter().SetCurrentItem(&job);
  app->Adapter().SetCurrentProfile(q);
  EXPECT_FALSE(app->actConvert->isEnabled());
  app->Adapter().SetCurrentProfile(p);
  EXPECT_TRUE(app->actConvert->isEnabled());
  // The job on the stack is destroyed before the app, so it must stop being the current item here.
  app->Adapter().SetCurrentItem(nullptr);
}

TEST(MainWindow, OpenDialogFilterAndCancel) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  EXPECT_EQ(std::string(TVideoListFrm::kMediaFilter).substr(0, 40), "Video/Audio/Picture Files|*.3GP;*.ASF;*.");
  const QString filter = TMainApp::DialogFilter();
  // The source filter lists upper-case masks separated by semicolons. The dialog's version offers
  // both cases of each mask shown here, separated by spaces, because name filters can be
  // case-sensitive.
  EXPECT_TRUE(filter.startsWith("Video/Audio/Picture Files (*.3gp *.3GP *.asf *.ASF")) << filter.toStdString();
  EXPECT_TRUE(filter.endsWith(";;All Files (*)"));
  // Four separators make five filter groups, the last of them "All Files".
  EXPECT_EQ(filter.count(";;"), 4);
  const auto before = EnabledStates(*app);
  AddFilesByCommand(*app, dialogs, {});  // cancelled
  EXPECT_EQ(app->VideoListFrm->RowCount(), 0);
  EXPECT_EQ(EnabledStates(*app), before);
}

TEST(MainWindow, AddFolderSearchesEveryDepthAndSkipsOtherFiles) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  namespace fs = std::filesystem;
  // One file lies at each depth: the folder itself, sub, and sub/deeper.
  const std::string dir = fixtures::TempDir("gui_folder");
  fs::create_directories(dir + "/sub/deeper");
  fs::copy_file(fixtures::VideoWithSound(), dir + "/a.mp4");
  fs::copy_file(fixtures::AudioOnly(), dir + "/sub/deeper/b.mp3");
  // The content is a real picture but the extension is .txt, so leaving it out shows that the
  // search goes by name.
  fs::copy_file(fixtures::Picture(), dir + "/sub/c.txt");
  dialogs.FolderToChoose = QString::fromStdString(dir);
  app->actAddDic->trigger();
  // Rows may arrive after trigger() has returned, hence the polling.
  ASSERT_TRUE(WaitFor([&] { return app->VideoListFrm->RowCount() == 2; }));
  // A set is used because the order in which the folder search delivers the files is not part of
  // this test.
  std::set<std::string> names;
  for (int i = 0; i < 2; ++i) names.insert(app->VideoListFrm->Row(i)->lblSourceName->text().toStdString());
  EXPECT_EQ(names, (std::set<std::string>{"a.mp4", "b.mp3"}));
  EXPECT_TRUE(app->actClearAll->isEnabled());
  // A cancelled browser adds nothing.
  dialogs.FolderToChoose.clear();
  app->actAddDic->trigger();
  EXPECT_EQ(app->VideoListFrm->RowCount(), 2);
}

TEST(MainWindow, HelpPagesOpenInTheBrowser) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  app->actHelpOnline->trigger();
  app->actContactUs->trigger();
  app->actAboutUs->trigger();
  // Stops the test on a wrong count, since the lines below index the list.
  ASSERT_EQ(dialogs.OpenedUrls.size(), 3u);
  EXPECT_EQ(dialogs.OpenedUrls[0], QUrl(weblinks::kHelpOnline));
  EXPECT_EQ(dialogs.OpenedUrls[1], QUrl(weblinks::kContactUs));
  EXPECT_EQ(dialogs.OpenedUrls[2], QUrl(weblinks::kContactUs));
}

TEST(MainWindow, DetailWindowShowsTheClickedItemOrNoDatas) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  AddFilesByCommand(*app, dialogs, {fixtures::VideoWithSound(), fixtures::AudioOnly()});
  ASSERT_EQ(app->VideoListFrm->RowCount(), 2);
  // The video was given first, yet the audio file is in row 0: the list shows the added files in
  // reverse order.
  TVidoeItemFrm* audio = app->VideoListFrm->Row(0);
  TVidoeItemFrm* video = app->VideoListFrm->Row(1);
  // Nothing current: the press makes the row current first, so the click shows its information.
  QTest::mouseClick(video->imgSlit, Qt::LeftButton);
  ASSERT_NE(app->ItmDetailFM, nullptr);
  EXPECT_TRUE(app->ItmDetailFM->isVisible());
  EXPECT_EQ(app->ItmDetailFM->windowTitle(), QString("媒体文件信息"));
  EXPECT_TRUE(app->ItmDetailFM->mmoMdInfo->toPlainText().startsWith("File Name: "));
  EXPECT_TRUE(app->ItmDetailFM->mmoMdInfo->isReadOnly());
  // Its one sound track is listed, and cannot be unticked.
  ASSERT_EQ(app->ItmDetailFM->chkAudio.size(), 1u);
  EXPECT_TRUE(app->ItmDetailFM->spnlTracks->isVisible());
  EXPECT_FALSE(app->ItmDetailFM->chkAudio[0]->isEnabled());
  // While it is the active window, the command does nothing.
  app->ItmDetailFM->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == app->ItmDetailFM; }));
  // Marker text: had the command run, the window would show "other" instead of the file's details.
  app->ItemInfoText = "other";
  app->actItemProperty->trigger();
  EXPECT_TRUE(app->ItmDetailFM->mmoMdInfo->toPlainText().startsWith("File Name: "));
  // With its text emptied, the audio row has to fall back to "No Datas" when it is clicked below.
  audio->MediaInfo().InfoText.clear();
  // Back in the main window, the detail window is no longer the active one.
  app->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == app.get(); }));
  QTest::mouseClick(audio->imgSlit, Qt::LeftButton);
  EXPECT_EQ(app->ItmDetailFM->mmoMdInfo->toPlainText(), QString("No Datas"));
  EXPECT_FALSE(app->ItmDetailFM->spnlTracks->isVisible());  // nothing known of its tracks

  // Esc closes it, and only it: the row stays selected.
  app->ItmDetailFM->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == app->ItmDetailFM; }));
  ASSERT_TRUE(audio->Selected());
  // The key goes to the text control inside the window, so closing has to work while that control
  // has the focus.
  QTest::keyClick(app->ItmDetailFM->mmoMdInfo, Qt::Key_Escape);
  EXPECT_FALSE(app->ItmDetailFM->isVisible());
  EXPECT_TRUE(audio->Selected());
}

TEST(DetailWindow, InitialTextAndEmptyText) {
  TItmDetailFM fm(nullptr);
  EXPECT_EQ(fm.size(), QSize(464, 262));
  // This text stands only until the first ShowInfo(); an empty string passed later gives "No
  // Datas" instead.
  EXPECT_EQ(fm.mmoMdInfo->toPlainText(), QString("暂无信息"));
  fm.ShowInfo("");
  EXPECT_EQ(fm.mmoMdInfo->toPlainText(), QString("No Datas"));
  fm.ShowInfo("A\r\nB");
  // The pair \r\n counts as one line break, so no blank line appears between A and B.
  EXPECT_EQ(fm.mmoMdInfo->toPlainText(), QString("A\nB"));
  EXPECT_EQ(fm.mmoMdInfo->palette().color(QPalette::Text), QColor(128, 0, 0));
}
