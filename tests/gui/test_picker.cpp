// The profile picker: hover rules with the two remembered texts, scroll buttons, the description cut, placing.
// Mouse events go through the window system, as a person's would (hover and enter/leave included).
#define QTEST_QPA_MOUSE_HANDLING
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "FMFloatConvert.h"
#include "FRMCtrlPanel.h"
#include "FRMVideoItem.h"
#include "FRMVideoList.h"
#include "Fixtures.h"
#include "UnitPfDataAdapter.h"
#include "support_gui.h"

using namespace guitest;

namespace {

class Picker : public ::testing::Test {
 protected:
  void SetUp() override {
    app = MakeMainApp();
    app->PopupForItem = false;
    app->actPopupCvtWnd->trigger();
    picker = app->FloatConvertForm;
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    ASSERT_TRUE(WaitFor([&] { return picker->lstCatelog->count() == 8 && ItemAt(picker->lstCatelog, 0) != nullptr; }));
    QTest::mouseMove(picker->spnlCattitle);  // the mouse starts inside the picker, over no list
  }
  static QListWidgetItem* ItemAt(QListWidget* l, int row) {
    return l->itemAt(l->visualItemRect(l->item(row)).center());
  }
  void OverCategory(int row) {
    QListWidget* l = picker->lstCatelog;
    QTest::mouseMove(l->viewport(), l->visualItemRect(l->item(row)).center());
  }
  void OverProfile(int row) {
    QListWidget* l = picker->lstProfiles;
    WaitFor([&] { return l->count() > row && ItemAt(l, row); });
    QTest::mouseMove(l->viewport(), l->visualItemRect(l->item(row)).center());
  }
  void Enter(QWidget* w) {
    QTest::mouseMove(picker->spnlCattitle);
    QTest::mouseMove(w);
  }

  TDialogStub dialogs;
  std::unique_ptr<TMainApp> app;
  TFloatConvertForm* picker = nullptr;
};

}  // namespace

TEST_F(Picker, HoverRulesWithTheRememberedTexts) {
  EXPECT_EQ(picker->size(), QSize(492, 409));
  EXPECT_TRUE(picker->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(picker->lstCatelog->visualItemRect(picker->lstCatelog->item(0)).height(), 34);
  OverCategory(1);  // Apple: 5 profiles, no scrolling
  EXPECT_EQ(picker->LastCategoryText().toStdString(), app->Adapter().GetCategoryList()[1]);
  ASSERT_EQ(picker->lstProfiles->count(), 5);
  EXPECT_EQ(picker->lstProfiles->item(0)->text(), QString("Profile0"));
  EXPECT_EQ(picker->lstProfiles->visualItemRect(picker->lstProfiles->item(0)).height(), 44);
  EXPECT_FALSE(picker->btnScrollUP->isEnabled());  // 5 profiles
  OverCategory(2);                                  // 10 profiles
  EXPECT_EQ(picker->lstProfiles->count(), 10);
  EXPECT_TRUE(picker->btnScrollDown->isEnabled());
  OverProfile(3);
  EXPECT_EQ(picker->lstProfiles->currentRow(), 3);
  EXPECT_EQ(picker->LastProfileText(), QString("Profile3"));

  // Another category: the entry with the remembered text is not highlighted until another one was.
  OverCategory(1);
  EXPECT_EQ(picker->lstProfiles->count(), 5);
  EXPECT_TRUE(picker->lstProfiles->selectedItems().isEmpty());
  OverProfile(3);
  EXPECT_TRUE(picker->lstProfiles->selectedItems().isEmpty());
  OverProfile(2);
  EXPECT_EQ(picker->lstProfiles->currentRow(), 2);
  OverProfile(3);
  EXPECT_EQ(picker->lstProfiles->currentRow(), 3);

  // The remembered category survives hiding: moving over it again does not reload the profiles.
  picker->hide();
  app->actPopupCvtWnd->trigger();
  ASSERT_TRUE(WaitFor([&] { return picker->isVisible() && ItemAt(picker->lstCatelog, 0); }));
  EXPECT_TRUE(picker->lstCatelog->selectedItems().isEmpty());  // reloaded without a selection
  QTest::mouseMove(picker->spnlCattitle);
  OverCategory(1);
  EXPECT_EQ(picker->lstProfiles->currentRow(), 3);
  EXPECT_EQ(picker->lstProfiles->count(), 5);
}

TEST_F(Picker, ScrollButtonsStepEvery100msWhileTheMouseIsOverThem) {
  OverCategory(1);
  Enter(picker->btnScrollDown);  // disabled with 5 profiles: no timer
  EXPECT_FALSE(picker->tmrSrollDown->isActive());
  OverCategory(2);
  ASSERT_EQ(picker->lstProfiles->count(), 10);
  ASSERT_EQ(picker->lstProfiles->currentRow(), -1);
  EXPECT_EQ(picker->tmrSrollDown->interval(), 100);
  Enter(picker->btnScrollDown);
  EXPECT_TRUE(picker->tmrSrollDown->isActive());
  // From no selection: the first entry, then each following one, stopping at the last.
  ASSERT_TRUE(WaitFor([&] { return picker->lstProfiles->currentRow() == 9; }));
  QTest::qWait(350);  // a few more ticks must not move past the last entry
  EXPECT_EQ(picker->lstProfiles->currentRow(), 9);
  QTest::mouseMove(picker->spnlCattitle);
  EXPECT_FALSE(picker->tmrSrollDown->isActive());
  Enter(picker->btnScrollUP);
  EXPECT_TRUE(picker->tmrScrollUP->isActive());
  ASSERT_TRUE(WaitFor([&] { return picker->lstProfiles->currentRow() == 0; }));
  QTest::mouseMove(picker->spnlCattitle);
  EXPECT_FALSE(picker->tmrScrollUP->isActive());
}

TEST_F(Picker, MovesWhenAskedAgain) {
  app->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == app.get(); }));
  EXPECT_TRUE(picker->isVisible());
  app->PopupForItem = true;
  app->PopupLeft = 123;
  app->PopupTop = 77;
  app->actPopupCvtWnd->trigger();
  EXPECT_EQ(picker->pos(), QPoint(123, 77));
  EXPECT_TRUE(picker->isVisible());
}

// Esc (wherever the focus is), a click outside and a second click on the picture close the picker; the closing
// key or click changes neither the selection nor any item's profile, and the next pick reaches the selection.
TEST_F(Picker, ClosedByEscOrAClickOutsideWithoutChangingTheSelection) {
  picker->hide();
  AddFilesByCommand(*app, dialogs, {fixtures::VideoWithSound(), fixtures::VideoWithSound()});
  TVideoListFrm* list = app->VideoListFrm;
  ASSERT_EQ(list->RowCount(), 2);
  TVidoeItemFrm* rows[] = {list->Row(0), list->Row(1)};
  auto bothSelected = [&] {
    return rows[0]->Selected() && rows[1]->Selected() && !rows[0]->MediaInfo().Profile && !rows[1]->MediaInfo().Profile;
  };
  auto openFromPanel = [&] {
    QTest::mouseClick(app->CtrlPanelFrm->btnOpenCvtWnd, Qt::LeftButton);
    return WaitFor([&] { return picker->isVisible(); }) && QTest::qWaitForWindowExposed(picker);
  };
  struct TCase {
    const char* how;
    std::function<void()> close;
  };
  const TCase cases[] = {
      {"Esc in the picker", [&] { QTest::keyClick(picker->scrlbxProList, Qt::Key_Escape); }},
      {"Esc in the main window", [&] { QTest::keyClick(app.get(), Qt::Key_Escape); }},
      {"a click on a row", [&] { QTest::mouseClick(rows[0]->lblSourceName, Qt::LeftButton); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.how);
    ClickRow(rows[0]);
    ClickRow(rows[1], Qt::ControlModifier);
    ASSERT_TRUE(bothSelected());
    ASSERT_TRUE(openFromPanel());
    c.close();
    QTest::qWait(20);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(bothSelected());
    EXPECT_EQ(app->Adapter().CurrentItem, &rows[1]->MediaInfo());
    EXPECT_EQ(app->Adapter().CurrentProfile, nullptr);
  }
  ASSERT_TRUE(openFromPanel());
  PickInPicker(*app, 0, 0);
  EXPECT_EQ(rows[0]->MediaInfo().Profile, FirstProfile(*app));
  EXPECT_EQ(rows[1]->MediaInfo().Profile, FirstProfile(*app));

  // The picture opens it; a second click on the same picture only closes it.
  QTest::mouseClick(rows[0]->imgProfile, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  ASSERT_TRUE(WaitFor([&] { return picker->isVisible(); }));
  QTest::mouseClick(rows[0]->imgProfile, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::qWait(20);
  EXPECT_FALSE(picker->isVisible());
  QTest::mouseClick(rows[0]->imgProfile, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(WaitFor([&] { return picker->isVisible(); }));
}

TEST(PickerPlace, WhollyInsideTheScreenArea) {
  const QRect laptop(0, 0, 1366, 768 - 32);  // a panel at the bottom
  const QSize picker(492, 409);
  struct TCase {
    QPoint wanted, placed;
  };
  for (const TCase& c : {TCase{{300, 200}, {300, 200}}, TCase{{1300, 700}, {874, 327}}, TCase{{900, 100}, {874, 100}},
                         TCase{{-40, -409 - 4}, {0, 0}}, TCase{{874, 327}, {874, 327}}})
    EXPECT_EQ(TFloatConvertForm::PlaceOnScreen(c.wanted, picker, laptop), c.placed) << c.wanted.x() << "," << c.wanted.y();
  // A second screen to the right: its own edges count.
  EXPECT_EQ(TFloatConvertForm::PlaceOnScreen({3000, 0}, picker, QRect(1366, 0, 1920, 1080)), QPoint(2794, 0));
}

// On a screen smaller than the window (the offscreen one is 800 x 600), opened from the lowest row's profile
// picture and from the control panel: every category and profile of the picker can be reached.
TEST_F(Picker, OpensWhollyOnTheMainWindowsScreen) {
  picker->hide();
  std::vector<std::string> files(8, fixtures::VideoWithSound());
  AddFilesByCommand(*app, dialogs, files);
  TVideoListFrm* list = app->VideoListFrm;
  ASSERT_EQ(list->RowCount(), 8);
  const QRect screen = app->screen()->availableGeometry();
  auto wholly = [&](QWidget* w) { return screen.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())); };
  // The lowest row that is on the screen at all.
  TVidoeItemFrm* low = nullptr;
  for (int i = 0; i < list->RowCount(); ++i)
    if (screen.contains(list->Row(i)->imgProfile->mapToGlobal(QPoint(5, 5)))) low = list->Row(i);
  ASSERT_NE(low, nullptr);
  QWidget* opener[] = {low->imgProfile, app->CtrlPanelFrm->btnOpenCvtWnd};
  for (QWidget* w : opener) {
    SCOPED_TRACE(w->objectName().toStdString());
    picker->hide();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(WaitFor([&] { return picker->isVisible() && ItemAt(picker->lstCatelog, 0); }));
    EXPECT_TRUE(screen.contains(picker->frameGeometry())) << picker->x() << "," << picker->y();
    EXPECT_TRUE(wholly(picker->lstCatelog));
    EXPECT_TRUE(wholly(picker->lstProfiles));
    EXPECT_TRUE(wholly(picker->btnScrollDown));
  }
}

TEST(PickerDescription, CutToFortyEightUnitsWhenWiderThan450Pixels) {
  const QFontMetrics fm(ui::PixelFont("宋体", 13));
  const QString cjk40 = QString("视频转换高画质适合平板电脑播放").repeated(3).left(40);
  ASSERT_GT(fm.horizontalAdvance(cjk40), 450);
  EXPECT_EQ(TFloatConvertForm::CutDescription(cjk40, fm), cjk40.left(24) + "..");
  const QString mixed = "A" + cjk40;
  EXPECT_EQ(TFloatConvertForm::CutDescription(mixed, fm), "A" + cjk40.left(23) + "..");
  const QString ascii(120, QChar('w'));
  EXPECT_EQ(TFloatConvertForm::CutDescription(ascii, fm), ascii.left(48) + "..");
  const QString shortText = "iPad 全系列可播放的 H.264 高画质视频";
  EXPECT_EQ(TFloatConvertForm::CutDescription(shortText, fm), shortText);
  // Measured, not counted: 30 characters that fit stay whole.
  const QString fits = cjk40.left(30);
  ASSERT_LE(fm.horizontalAdvance(fits), 450);
  EXPECT_EQ(TFloatConvertForm::CutDescription(fits, fm), fits);
}
