// The item list and its rows: adding and probing, thumbnail fit, selection with real clicks, removing,
// applying picked profiles, the header rule, and the control panel.
// Mouse events go through the window system, as a person's would (hover and enter/leave included).
#define QTEST_QPA_MOUSE_HANDLING
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "FMFloatConvert.h"
#include "FRMCtrlPanel.h"
#include "FRMToolBar.h"
#include "FRMVideoItem.h"
#include "FRMVideoList.h"
#include "FileDialogs.h"
#include "Fixtures.h"
#include "SizeEstimate.h"
#include "UnitPfDataAdapter.h"
#include "UnitTools.h"
#include "support_gui.h"

using namespace guitest;

namespace {

// The small buttons show while the mouse is over the row.
void HoverClick(TVideoListFrm* list, TVidoeItemFrm* row, QToolButton* button) {
  QTest::mouseMove(list->shdrcntrlHeader);  // from outside the rows, so that the row sees the mouse enter
  QTest::mouseMove(row->spnlVideoItem, QPoint(300, 25));
  ASSERT_TRUE(WaitFor([&] { return button->isVisible(); }));
  QTest::mouseMove(button);
  QTest::mouseClick(button, Qt::LeftButton);
}

std::string Look(TVidoeItemFrm* row) { return row->spnlVideoItem->property("look").toString().toStdString(); }

class ItemList : public ::testing::Test {
 protected:
  void SetUp() override {
    app = MakeMainApp(&outDir);
    list = app->VideoListFrm;
  }
  void AddRows(int n) {
    std::vector<std::string> files(static_cast<size_t>(n), fixtures::VideoWithSound());
    AddFilesByCommand(*app, dialogs, files);
    ASSERT_EQ(list->RowCount(), n);
  }
  std::vector<std::string> Names(std::initializer_list<int> positions) {
    std::vector<std::string> out;
    for (int p : positions) out.push_back(list->Row(p)->ItemName());
    return out;
  }
  profiles::TMediaInfo* Current() { return app->Adapter().CurrentItem; }
  profiles::TMediaInfo* Info(int p) { return &list->Row(p)->MediaInfo(); }

  TDialogStub dialogs;
  std::string outDir;
  std::unique_ptr<TMainApp> app;
  TVideoListFrm* list = nullptr;
};

}  // namespace

TEST_F(ItemList, RowsComeInTheGivenOrderWithWhatTheProbeFound) {
  const std::string dir = fixtures::TempDir("gui_broken");
  const std::string broken = dir + "/broken.mp4";
  std::ofstream(broken) << "not a media file";
  const std::string empty = dir + "/empty.avi";
  std::ofstream{empty};
  const std::string missing = dir + "/gone.mkv";
  std::vector<TAddFailure> failures;
  int failureReports = 0;
  QObject::connect(list, &TVideoListFrm::AddFailed, [&](const std::vector<TAddFailure>& f) {
    ++failureReports;
    failures = f;
  });
  EXPECT_TRUE(list->imgGuideInfo->isVisible());
  AddFilesByCommand(*app, dialogs,
                    {fixtures::VideoWithSound(), broken, fixtures::AudioOnly(), empty, fixtures::AviPal(), missing});
  ASSERT_EQ(list->RowCount(), 3);  // the files that cannot be opened get no row
  EXPECT_FALSE(list->imgGuideInfo->isVisible());
  EXPECT_FALSE(list->imgIdxpic->isVisible());
  // One report, naming each file with its reason, in the given order.
  EXPECT_EQ(failureReports, 1);
  ASSERT_EQ(failures.size(), 3u);
  const std::pair<std::string, std::string> expected[] = {
      {broken, "不是可识别的媒体文件"}, {empty, "文件为空"}, {missing, "无法读取"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(failures[i].File, expected[i].first);
    EXPECT_EQ(failures[i].Reason, expected[i].second) << failures[i].File;
    EXPECT_FALSE(failures[i].Detail.empty());
  }
  TVidoeItemFrm* mp4 = list->Row(0);
  TVidoeItemFrm* mp3 = list->Row(1);
  TVidoeItemFrm* avi = list->Row(2);
  EXPECT_EQ(avi->lblExt->text(), QString("avi"));
  EXPECT_EQ(mp3->lblExt->text(), QString("mp3"));
  EXPECT_EQ(mp4->lblSourceName->text().toStdString(), std::filesystem::path(fixtures::VideoWithSound()).filename());
  EXPECT_EQ(mp4->lblLength->text(), QString("00:00:02"));
  EXPECT_EQ(mp4->MediaInfo().SourceSize, "320x240");
  EXPECT_EQ(avi->MediaInfo().SourceSize, "352x288");
  // The first picture is kept at the size the row draws it, not at the source's size.
  ASSERT_FALSE(mp4->Thumbnail().isNull());
  EXPECT_LE(mp4->Thumbnail().width(), TVidoeItemFrm::kThumbWidth);
  EXPECT_LE(mp4->Thumbnail().height(), TVidoeItemFrm::kThumbHeight);
  EXPECT_EQ(mp4->Thumbnail().size(), TVidoeItemFrm::FitRect(320, 240, QRect(0, 0, 62, 41)).size());
  ASSERT_FALSE(mp4->imgSlit->pixmap().isNull());
  EXPECT_EQ(mp3->MediaInfo().SourceSize, "");
  EXPECT_TRUE(mp3->Thumbnail().isNull());
  EXPECT_TRUE(mp3->imgSlit->pixmap().isNull());
  EXPECT_EQ(mp3->lblStatu->text(), QString("未转换"));
  EXPECT_EQ(mp3->lblProfileName->text(), QString("请选择转换方案"));
  EXPECT_EQ(mp4->MediaInfo().FormatName.substr(0, 1), " ");  // the blank after the colon stays
  // Rows are stacked without gaps, 52 pixels each.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->Row(i)->geometry().top(), 52 * i);
  std::filesystem::remove_all(dir);
}

// A dropped folder is searched at every depth and its files come sorted as a file manager lists them (folders
// first, numbers in names by value); dropped
// files come as given.
TEST_F(ItemList, DroppedFolderRowsFollowThePathOrder) {
  namespace fs = std::filesystem;
  const std::string dir = fixtures::TempDir("gui_folder");
  fs::create_directories(dir + "/b");
  const char* const names[] = {"clip10.mp4", "clip2.mp4", "Clip3.mp4", "b/inner.mp4", "notes.txt"};
  for (const char* n : names) fs::copy_file(fixtures::VideoWithSound(), dir + "/" + n);
  list->AddPaths({QString::fromStdString(fixtures::AviPal()), QString::fromStdString(dir)});
  std::vector<std::string> shown;
  for (int i = 0; i < list->RowCount(); ++i) shown.push_back(list->Row(i)->MediaInfo().SourceName);
  EXPECT_EQ(shown, (std::vector<std::string>{fs::path(fixtures::AviPal()).filename().string(), "inner.mp4",
                                             "clip2.mp4", "Clip3.mp4", "clip10.mp4"}));
  fs::remove_all(dir);
}

// The add's progress dialog offers Cancel: the files probed so far keep their rows, in order, the rest are left.
TEST_F(ItemList, CancelledAddKeepsTheRowsSoFar) {
  std::vector<std::string> files(200, fixtures::VideoWithSound());
  files[0] = fixtures::AviPal();
  QTimer canceller;
  QObject::connect(&canceller, &QTimer::timeout, [&] {
    for (QProgressDialog* d : app->findChildren<QProgressDialog*>())
      if (d->value() >= 1) d->cancel();
  });
  canceller.start(1);
  AddFilesByCommand(*app, dialogs, files);
  canceller.stop();
  ASSERT_GE(list->RowCount(), 1);
  EXPECT_LT(list->RowCount(), 200);
  EXPECT_EQ(list->Row(0)->MediaInfo().SourceName, std::filesystem::path(fixtures::AviPal()).filename().string());
  // The list works on as before.
  AddFilesByCommand(*app, dialogs, {fixtures::AudioOnly()});
  EXPECT_EQ(list->Row(list->RowCount() - 1)->lblExt->text(), QString("mp3"));
}

TEST(ItemRow, ThumbnailFitRoundsHalvesToEven) {
  const QRect d(0, 0, 62, 41);
  struct TCase {
    int w, h;
    QRect expected;
  };
  for (const TCase& c : {TCase{57, 41, QRect(QPoint(2, 0), QPoint(59, 40))},    // margin 2.5 -> 2
                         TCase{55, 41, QRect(QPoint(4, 0), QPoint(57, 40))},    // margin 3.5 -> 4
                         TCase{124, 41, QRect(QPoint(0, 10), QPoint(61, 30))},  // fills the width, 10.25 -> 10
                         TCase{320, 240, QRect(QPoint(4, 0), QPoint(57, 40))},
                         TCase{0, 10, QRect()}})
    EXPECT_EQ(TVidoeItemFrm::FitRect(c.w, c.h, d), c.expected) << c.w << "x" << c.h;
}

TEST_F(ItemList, SelectionWithPlainCtrlAndShiftPresses) {
  AddRows(5);
  using V = std::vector<std::string>;
  ClickRow(list->Row(0));
  EXPECT_EQ(list->SelectionNames(), Names({0}));
  EXPECT_EQ(Current(), Info(0));
  EXPECT_EQ(Look(list->Row(0)), "selected");
  ClickRow(list->Row(0));  // the only selected row stays selected and highlighted
  EXPECT_EQ(list->SelectionNames(), Names({0}));
  EXPECT_EQ(Look(list->Row(0)), "selected");

  ClickRow(list->Row(3), Qt::ShiftModifier);
  EXPECT_EQ(list->SelectionNames(), Names({0, 1, 2, 3}));
  EXPECT_EQ(Current(), Info(3));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Look(list->Row(i)), "selected");

  ClickRow(list->Row(1), Qt::ControlModifier);
  EXPECT_EQ(list->SelectionNames(), Names({0, 2, 3}));
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(Look(list->Row(1)), "normal");
  EXPECT_FALSE(app->actRmvItem->isEnabled());

  ClickRow(list->Row(4), Qt::ControlModifier);
  EXPECT_EQ(list->SelectionNames(), Names({0, 2, 3, 4}));
  EXPECT_EQ(Current(), Info(4));

  ClickRow(list->Row(2));
  EXPECT_EQ(list->SelectionNames(), Names({2}));
  for (int i : {0, 1, 3, 4}) EXPECT_EQ(Look(list->Row(i)), "normal");

  app->actSelectAll->trigger();
  EXPECT_EQ(list->SelectionNames(), Names({2, 4, 3, 1, 0}));
  EXPECT_EQ(Current(), Info(0));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Look(list->Row(i)), "selected");

  app->actUnSelect->trigger();
  EXPECT_EQ(list->SelectionNames(), V{});
  EXPECT_EQ(Current(), nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Look(list->Row(i)), "normal");

  // A Shift press with nothing selected: the pressed row is its own anchor.
  ClickRow(list->Row(2), Qt::ShiftModifier);
  EXPECT_EQ(list->SelectionNames(), Names({2}));
  EXPECT_EQ(Current(), Info(2));
}

TEST_F(ItemList, RemoveSelectedSkipsConvertingItems) {
  AddRows(4);
  const std::vector<std::string> names = Names({0, 1, 2, 3});
  ClickRow(list->Row(1));
  ClickRow(list->Row(2), Qt::ControlModifier);
  ClickRow(list->Row(3), Qt::ControlModifier);
  Info(2)->Converting = true;
  ASSERT_TRUE(app->actRmvItem->isEnabled());
  QTest::mouseClick(app->ToolBarFrm->tbtnRmvFile, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  ASSERT_EQ(list->RowCount(), 2);
  EXPECT_EQ(list->Row(0)->ItemName(), names[0]);
  EXPECT_EQ(list->Row(1)->ItemName(), names[2]);
  EXPECT_EQ(list->SelectionNames(), std::vector<std::string>{names[2]});
  EXPECT_EQ(list->Row(1)->geometry().top(), 52);  // restacked
  // The removed current item is not left behind in the adapter.
  EXPECT_EQ(Current(), nullptr);
  Info(1)->Converting = false;
  // The row's own delete button, and clearing the list.
  HoverClick(list, list->Row(0), list->Row(0)->btnDel);
  EXPECT_EQ(list->RowCount(), 1);
  app->actClearAll->trigger();
  EXPECT_EQ(list->RowCount(), 0);
  EXPECT_EQ(Current(), nullptr);
}

TEST_F(ItemList, MoveUpAndDown) {
  AddRows(3);
  const std::vector<std::string> n = Names({0, 1, 2});
  HoverClick(list, list->Row(0), list->Row(0)->btnUp);  // the first row stays
  EXPECT_EQ(Names({0, 1, 2}), n);
  HoverClick(list, list->Row(0), list->Row(0)->btnDown);
  EXPECT_EQ(Names({0, 1, 2}), (std::vector<std::string>{n[1], n[0], n[2]}));
  HoverClick(list, list->Row(2), list->Row(2)->btnUp);
  EXPECT_EQ(Names({0, 1, 2}), (std::vector<std::string>{n[1], n[2], n[0]}));
  EXPECT_EQ(list->Row(2)->geometry().top(), 104);
  // Leaving the row hides its buttons; the delete button never shows beside the gauge.
  QTest::mouseMove(list->shdrcntrlHeader);
  QTest::mouseMove(list->Row(1)->spnlVideoItem, QPoint(300, 25));
  ASSERT_TRUE(WaitFor([&] { return !list->Row(2)->btnUp->isVisible() && list->Row(1)->btnDel->isVisible(); }));
  list->Row(0)->SetState(TItemState::Converting, 40);
  QTest::mouseMove(list->shdrcntrlHeader);
  QTest::mouseMove(list->Row(0)->spnlVideoItem, QPoint(300, 25));
  ASSERT_TRUE(WaitFor([&] { return list->Row(0)->btnUp->isVisible(); }));
  EXPECT_FALSE(list->Row(0)->btnDel->isVisible());
  EXPECT_EQ(list->Row(0)->sprgrsbrCvt->value(), 40);
  list->Row(0)->SetState(TItemState::Ended);
}

TEST_F(ItemList, PanelPickAppliesToSelectionUpToAConvertingItem) {
  AddRows(4);
  // Selection order A=row 3, B=row 1 (converting), C=row 0.
  ClickRow(list->Row(3));
  ClickRow(list->Row(1), Qt::ControlModifier);
  ClickRow(list->Row(0), Qt::ControlModifier);
  Info(1)->Converting = true;
  QTest::mouseClick(app->CtrlPanelFrm->btnOpenCvtWnd, Qt::LeftButton);
  ASSERT_NE(app->FloatConvertForm, nullptr);
  ASSERT_TRUE(app->FloatConvertForm->isVisible());
  EXPECT_FALSE(app->PopupForItem);
  // Placed above the profile-name box.
  const QPoint box = app->CtrlPanelFrm->edtProfileName->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(app->FloatConvertForm->pos(), QPoint(box.x() - 4, box.y() - app->FloatConvertForm->height() - 4));
  PickInPicker(*app, 0, 0);
  EXPECT_FALSE(app->FloatConvertForm->isVisible());
  profiles::TProfile* p = FirstProfile(*app);
  EXPECT_EQ(Info(3)->Profile, p);
  EXPECT_EQ(Info(1)->Profile, nullptr);
  EXPECT_EQ(Info(0)->Profile, nullptr);
  EXPECT_EQ(list->Row(3)->lblProfileName->toolTip().toStdString(), p->FullName);
  EXPECT_EQ(app->CtrlPanelFrm->edtProfileName->text().toStdString(), p->FullName);
  // The estimate column shows the size text of the estimate.
  profiles::TMediaInfo copy;
  copy.VBitrate = Info(3)->VBitrate;
  copy.ABitrate = Info(3)->ABitrate;
  copy.SourceDuration = Info(3)->SourceDuration;
  EXPECT_EQ(list->Row(3)->lblSize_C->text().toStdString(),
            profiles::TPFTools::SizeToText(queue::EstimateOutputSize(copy, nullptr, nullptr)));
  Info(1)->Converting = false;
}

TEST_F(ItemList, RowPickAppliesToThatItemOnly) {
  AddRows(2);
  ClickRow(list->Row(0));
  ClickRow(list->Row(1), Qt::ControlModifier);
  QTest::mouseClick(list->Row(0)->imgProfile, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_TRUE(app->PopupForItem);
  ASSERT_TRUE(app->FloatConvertForm && app->FloatConvertForm->isVisible());
  const QPoint pic = list->Row(0)->imgProfile->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(app->PopupLeft, pic.x() + 42);
  EXPECT_EQ(app->PopupTop, pic.y() - 18);
  // Where it fits wholly on the screen: on the 800-pixel offscreen screen it moves left.
  const QRect screen = app->screen()->availableGeometry();
  EXPECT_EQ(app->FloatConvertForm->pos(),
            QPoint(std::min(app->PopupLeft, screen.right() + 1 - app->FloatConvertForm->width()), app->PopupTop));
  PickInPicker(*app, 0, 1);
  auto& cats = app->Adapter().DataService->General->Categories;
  EXPECT_EQ(Info(0)->Profile, cats[0].second->Profiles[1].get());
  EXPECT_EQ(Info(1)->Profile, nullptr);
  EXPECT_TRUE(app->actConvert->isEnabled());  // the current item now has the picked profile
}

TEST_F(ItemList, HeaderFileNameSectionFollowsTheWidth) {
  EXPECT_EQ(list->shdrcntrlHeader->sectionSize(0), 108);
  EXPECT_EQ(list->shdrcntrlHeader->sectionSize(6), 100);
  EXPECT_FALSE(list->shdrcntrlHeader->sectionsClickable());
  list->scrlbxVLContent->resize(1000, 300);
  EXPECT_EQ(list->shdrcntrlHeader->sectionSize(1), 150);
  list->scrlbxVLContent->resize(1001, 300);
  EXPECT_EQ(list->shdrcntrlHeader->sectionSize(1), 450);
}

TEST_F(ItemList, ControlPanelFolderLogAndProfileBox) {
  TCtrlPanelFrm* panel = app->CtrlPanelFrm;
  EXPECT_EQ(panel->mmoLog->toPlainText().split('\n').first(), QString("系统操作日志"));
  app->Adapter().AddLogLine("line one");
  app->Adapter().AddLogLine("");
  EXPECT_TRUE(panel->mmoLog->toPlainText().endsWith("\nline one\n"));
  list->FFLoggerLog(12, media::llError, "[mp4 @ 0x1] No space left on device");
  EXPECT_TRUE(panel->mmoLog->toPlainText().endsWith("\n#12.3: 错误: 磁盘空间不足")) << panel->mmoLog->toPlainText().toStdString();
  list->FFLoggerLog(12, media::llError, "boom");  // no reason the program knows: not in the window
  EXPECT_TRUE(panel->mmoLog->toPlainText().endsWith("\n#12.3: 错误: 磁盘空间不足"));

  EXPECT_EQ(panel->edtOutputBro->text().toStdString(), outDir);
  // The folder box's checks when its editing ends are tested with the main window.
  const std::string other = fixtures::TempDir("gui_other");
  panel->edtOutputBro->setText(QString::fromStdString(other));
  panel->edtOutputBroChange(panel->edtOutputBro->text());
  EXPECT_EQ(app->Adapter().OutputDir, other);
  QTest::mouseClick(panel->btnOutputOpen, Qt::LeftButton);
  ASSERT_EQ(dialogs.OpenedUrls.size(), 1u);
  EXPECT_EQ(dialogs.OpenedUrls[0], QUrl::fromLocalFile(QString::fromStdString(other)));
  // Nothing on the desktop opens folders: the user is told, not left waiting.
  dialogs.OpenUrlAnswer = false;
  const size_t before = dialogs.Messages.size();
  QTest::mouseClick(panel->btnOutputOpen, Qt::LeftButton);
  ASSERT_EQ(dialogs.Messages.size(), before + 1);
  EXPECT_TRUE(dialogs.Messages.back().Text.startsWith("无法打开这个文件夹")) << dialogs.Messages.back().Text.toStdString();
  dialogs.OpenUrlAnswer = true;
  // The browser starts at the output folder, or the nearest folder above it that exists.
  dialogs.FolderToChoose.clear();
  panel->edtOutputBroBrowse();
  ASSERT_FALSE(dialogs.FolderStarts.empty());
  EXPECT_EQ(dialogs.FolderStarts.back(), QString::fromStdString(other));
  panel->edtOutputBro->setText(QString::fromStdString(other) + "/not/yet");
  panel->edtOutputBroBrowse();
  EXPECT_EQ(dialogs.FolderStarts.back(), QString::fromStdString(other));
  panel->edtOutputBro->setText(QString::fromStdString(other));

  AddRows(1);
  ClickRow(list->Row(0));
  EXPECT_EQ(panel->edtProfileName->text(), QString("请为媒体文件选择转换方案"));
  app->actUnSelect->trigger();
  EXPECT_EQ(panel->edtProfileName->text(), QString(""));
  // A press on the name box opens the picker for the selection.
  app->PopupForItem = true;
  QTest::mouseClick(panel->edtProfileName, Qt::LeftButton);
  EXPECT_FALSE(app->PopupForItem);
  EXPECT_TRUE(app->FloatConvertForm && app->FloatConvertForm->isVisible());
}

TEST(ControlPanel, CreatesTheOutputFolderWithItsParents) {
  TDialogStub dialogs;
  auto app = std::make_unique<TMainApp>();
  const std::string dir = fixtures::TempDir("gui_parents") + "/My Documents/Video Converter";
  app->Adapter().OutputDir = dir;
  app->show();
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_TRUE(dialogs.Messages.empty());
}

// An add opens at home first, then where the last add took its files from; the list shows the first added row;
// a row without a profile shows no estimate, effects or not.
TEST_F(ItemList, AnAddOpensWhereTheLastOneTookFilesAndShowsItsFirstRow) {
  ui::LastFolder().clear();
  AddRows(12);
  ASSERT_FALSE(dialogs.OpenStarts.empty());
  EXPECT_EQ(dialogs.OpenStarts.back(), QDir::homePath());
  const QString fixtureDir = QFileInfo(QString::fromStdString(fixtures::VideoWithSound())).absolutePath();
  EXPECT_EQ(ui::LastFolder(), fixtureDir);
  QScrollBar* bar = list->scrlbxVLContent->verticalScrollBar();
  EXPECT_EQ(bar->value(), 0);
  ASSERT_GT(bar->maximum(), 0);
  AddFilesByCommand(*app, dialogs, {fixtures::AudioOnly(), fixtures::AudioOnly()});
  ASSERT_EQ(list->RowCount(), 14);
  EXPECT_EQ(dialogs.OpenStarts.back(), fixtureDir);
  QWidget* port = list->scrlbxVLContent->viewport();
  const QRect first(list->Row(12)->mapTo(port, QPoint(0, 0)), list->Row(12)->size());
  EXPECT_TRUE(port->rect().contains(first)) << first.y() << " in " << port->height();

  TVidoeItemFrm* row = list->Row(0);
  ASSERT_EQ(row->MediaInfo().Profile, nullptr);
  row->MediaInfo().DurationEft = std::make_unique<profiles::TDurationEft>();
  row->MediaInfo().DurationEft->Enabled = true;
  row->MediaInfo().DurationEft->Duration = 1000000;
  row->RefreshSizeEstimate();
  EXPECT_EQ(row->lblSize_C->text(), QString("未知"));
}
