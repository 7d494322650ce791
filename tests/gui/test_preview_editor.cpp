// The effects editor, headless: its player, the trim taken at the seek bar under real clicks, the crop frame
// dragged with the mouse, the watermark tab, loading stored effects, Done, Clear all and the close box.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "CropGeometry.h"
#include "FMEffects.h"
#include "PaintBox.h"
#include "PictureList.h"
#include "TrackBar.h"
#include "VideoPanel.h"
#include "Fixtures.h"
#include "UnitPfDataAdapter.h"
#include "support_gui.h"

using guitest::WaitFor;
using preview::TRect;

namespace {

class TTestDispatcher : public media::IDispatcher {
 public:
  void post(std::function<void()> fn) override {
    QMetaObject::invokeMethod(qApp, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
  }
  void processPending() override { QCoreApplication::processEvents(); }
};

std::string SixSeconds() {
  return fixtures::Make("preview_testsrc_6s.mp4",
                        "-f lavfi -i testsrc=size=320x240:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 "
                        "-ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// A press on the thumb, a drag to x and the release there.
void DragThumb(TTrackBar* bar, int x) {
  const QPoint from = bar->HandleRect().center();
  const int y = bar->height() / 2;
  SendMouse(bar, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= 4; ++i)
    SendMouse(bar, QEvent::MouseMove, QPoint(from.x() + (x - from.x()) * i / 4, y), Qt::NoButton, Qt::LeftButton);
  SendMouse(bar, QEvent::MouseButtonRelease, QPoint(x, y), Qt::LeftButton, Qt::NoButton);
}

// Clicks a set button; returns the thumb's step when the click came: the one it had, or the last one a report of
// playback moved it to meanwhile.
int ClickAndTrackThumb(TTrackBar* bar, QPushButton* button) {
  int shown = bar->value();
  bool clicked = false;
  const QMetaObject::Connection moved = QObject::connect(bar, &QSlider::valueChanged, [&](int v) {
    if (!clicked) shown = v;
  });
  // Connected after the form's own handler, so it runs once the button has taken its step.
  const QMetaObject::Connection done = QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
  QTest::mouseClick(button, Qt::LeftButton);
  QObject::disconnect(moved);
  QObject::disconnect(done);
  return shown;
}

TRect FrameOf(const TEffectForm& f) {
  const QRect g = f.pbPreview->geometry();
  return TRect{g.x(), g.y(), g.width(), g.height()};
}

class EffectsEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter = std::make_unique<profiles::TPfDataAdapter>();
    adapter->SetLogSink({[this](const std::string& line) { log += line + "\r\n"; },
                         [this](const std::string& text) { log = text; }});
    item.FileName = SixSeconds();
    adapter->SetCurrentItem(&item);
  }
  void TearDown() override {
    form.reset();
    adapter.reset();
    QCoreApplication::processEvents();
  }
  // Creates and shows the window; the player opens the item inside the showing.
  void Open() {
    form = std::make_unique<TEffectForm>(*adapter, dispatcher, nullptr);
    dialogs.FontAnswer = [this](QFont& font, QColor& color) {
      fontDialogStart = font;
      colorDialogStart = color;
      if (!fontAnswer) return false;
      font = *fontAnswer;
      color = colorAnswer;
      return true;
    };
    form->show();
  }
  void Drag(QPoint from, QPoint to) {
    form->pbPreviewMouseDown(Qt::LeftButton, from.x(), from.y());
    form->pbPreviewMouseMove(Qt::LeftButton, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
    form->pbPreviewMouseMove(Qt::LeftButton, to.x(), to.y());
    form->pbPreviewMouseUp(Qt::LeftButton, to.x(), to.y());
  }

  TTestDispatcher dispatcher;
  guitest::TDialogStub dialogs;
  std::unique_ptr<profiles::TPfDataAdapter> adapter;
  std::unique_ptr<TEffectForm> form;
  profiles::TMediaInfo item;
  std::string log;
  std::optional<QFont> fontAnswer;
  QColor colorAnswer;
  QFont fontDialogStart;
  QColor colorDialogStart;
};

TEST_F(EffectsEditor, OpensPlayingWithTheControlsEnabled) {
  const std::string before = log;
  Open();
  EXPECT_EQ(form->windowTitle(), "编辑影片效果");
  EXPECT_EQ(form->size(), QSize(740, 573));
  EXPECT_EQ(form->Item(), &item);
  ASSERT_NE(form->Player(), nullptr);
  EXPECT_EQ(form->Player()->State(), media::psPlay);
  EXPECT_EQ(form->strckbrProcess->maximum(), 717);
  EXPECT_EQ(form->lblDuration->text(), "00:00:06");
  for (QWidget* w : std::initializer_list<QWidget*>{form->strckbrProcess, form->btnPlayPause, form->btnStop,
                                                    form->strckbrVolumn, form->btnSilent, form->btnSetBegin,
                                                    form->btnSetEnd})
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_EQ(log, before);  // the editor writes nothing to the log when a file opens
  EXPECT_EQ(form->lTSPageEffect->currentIndex(), 0);
  EXPECT_EQ(form->lTSPageEffect->tabText(1), "  图像剪辑  ");
  // A new editor: the watermark box checked, the sample at the top-left corner of the edit area.
  EXPECT_TRUE(form->chkAlowWM->isChecked());
  EXPECT_TRUE(form->editWMContent->isEnabled());
  EXPECT_FALSE(form->editWRTop->isEnabled());
  EXPECT_FALSE(form->sbtbtnWMOK->isEnabled());
  EXPECT_TRUE(form->lblWMInfo->isVisible());
  EXPECT_EQ(form->lblWMInfo->text(), "示例水印文字");
  EXPECT_EQ(form->lblWMInfo->pos(), QPoint(0, 0));

  // Pause and stop as the preview frame does; play/pause then starts again.
  form->btnPlayPause->click();
  EXPECT_EQ(form->Player()->State(), media::psPause);
  EXPECT_EQ(ui::PictureOf(form->btnPlayPause), ui::cpPlay);
  form->btnStop->click();
  EXPECT_TRUE(form->sbtbtnCanPlay->isVisible());
  EXPECT_FALSE(form->btnSetBegin->isEnabled());
  EXPECT_TRUE(form->btnPlayPause->isEnabled());
  form->btnPlayPause->click();
  EXPECT_EQ(form->Player()->State(), media::psPlay);
  EXPECT_FALSE(form->sbtbtnCanPlay->isVisible());

  form->close();  // the close box: the player is stopped and dropped
  EXPECT_EQ(form->Player(), nullptr);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(EffectsEditor, TrimIsTakenAtTheThumb) {
  Open();
  ASSERT_EQ(form->MediaDuration(), 6000000);
  form->strckbrProcess->setValue(598);  // the end first: from the start of the media to there
  form->btnSetEnd->click();
  EXPECT_EQ(form->sTimePickerEnd->text(), "00:00:05");
  ASSERT_TRUE(item.DurationEft);
  EXPECT_FALSE(item.DurationEft->Enabled);
  EXPECT_EQ(item.DurationEft->SelEnd, 598);
  EXPECT_TRUE(form->sbtbtnDuraOK->isEnabled());

  form->strckbrProcess->setValue(700);  // a begin after the end: nothing to apply
  form->btnSetBegin->click();
  EXPECT_FALSE(form->sbtbtnDuraOK->isEnabled());
  form->strckbrProcess->setValue(239);  // 239 / 717 of 6 s = 2 s
  form->btnSetBegin->click();
  EXPECT_EQ(form->sTimePickerStart->text(), "00:00:02");
  EXPECT_EQ(form->strckbrProcess->SelStart(), 239);
  ASSERT_TRUE(form->sbtbtnDuraOK->isEnabled());

  form->btnAllEffect->click();  // Done applies what is pending
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->Player(), nullptr);
  EXPECT_TRUE(item.DurationEft->Enabled);
  EXPECT_EQ(item.DurationEft->StartTime, 2000000);
  EXPECT_EQ(item.DurationEft->Duration, 598 * 6000000LL / 717 - 2000000);  // 5004184.1 rounded, less 2 s
  EXPECT_EQ(item.DurationEft->SelStart, 239);
  EXPECT_EQ(item.CropEft, nullptr);
  EXPECT_EQ(item.WaterMarkEft, nullptr);
}

TEST_F(EffectsEditor, CropFrameDraggedWithTheMouse) {
  Open();
  form->lTSPageEffect->setCurrentIndex(1);
  EXPECT_EQ(FrameOf(*form), (TRect{0, 0, 345, 260}));
  EXPECT_EQ(form->editTop->text(), "0");

  // A real click on the frame without movement: the fields are rewritten in the cut form.
  QTest::mouseClick(form->pbPreview, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_TRUE(form->CropDrag().PressedOnce);
  EXPECT_EQ(FrameOf(*form), (TRect{0, 0, 345, 260}));

  // The top middle handle down by 26 pixels: 10 % of the height.
  form->pbPreviewMouseDown(Qt::LeftButton, 172, 2);
  form->pbPreviewMouseMove(Qt::LeftButton, 172, 20);
  EXPECT_TRUE(form->Shape1->isVisible());
  EXPECT_EQ(form->pbPreview->cursor().shape(), Qt::SizeVerCursor);
  form->pbPreviewMouseMove(Qt::LeftButton, 172, 28);
  EXPECT_EQ(form->Shape1->geometry(), QRect(2, 28, 341, 230));
  form->pbPreviewMouseUp(Qt::LeftButton, 172, 28);
  EXPECT_FALSE(form->Shape1->isVisible());
  EXPECT_EQ(FrameOf(*form), (TRect{0, 26, 345, 234}));
  EXPECT_EQ(form->spnlhideTop->height(), 26);
  EXPECT_EQ(form->spnlhideTop->width(), 345);
  EXPECT_EQ(form->spnlhideBtm->height(), 0);
  EXPECT_EQ(form->editTop->text(), "10");
  EXPECT_EQ(form->editLeft->text(), "0");
  EXPECT_EQ(form->editBtm->text(), "0");
  ASSERT_TRUE(form->sbtbtnMarOK->isEnabled());

  // The frame moved right: the masks follow, the band stops at the border.
  Drag(QPoint(100, 100), QPoint(200, 100));
  EXPECT_EQ(FrameOf(*form), (TRect{2, 26, 345, 234}));  // the band stopped at the border, 2 px in
  EXPECT_EQ(form->spnlhideRight->width(), 0);            // the frame lies beyond the area on the right
  Drag(QPoint(343, 117), QPoint(300, 117));             // right middle handle: 43 pixels narrower
  EXPECT_EQ(FrameOf(*form), (TRect{2, 26, 302, 234}));
  EXPECT_EQ(form->spnlhideRight->width(), 41);
  EXPECT_EQ(form->spnlhideRight->x(), 304);
  EXPECT_EQ(form->spnlhideLeft->width(), 2);
  EXPECT_EQ(form->editRight->text(), "11.8");
  EXPECT_EQ(form->editLeft->text(), "0.57");

  form->sbtbtnMarOK->click();
  ASSERT_TRUE(item.CropEft);
  EXPECT_TRUE(item.CropEft->Enabled);
  EXPECT_EQ(item.CropEft->Top, 10);
  EXPECT_EQ(item.CropEft->Right, 11.8);
  EXPECT_EQ(item.CropEft->Left, 0.57);
  EXPECT_EQ(item.CropEft->Bottom, 0);

  // Reset: "0%" everywhere, the whole area, no entity, Apply off. A click then stores four zeros.
  form->sbtbtnMarCancel->click();
  EXPECT_EQ(form->editTop->text(), "0%");
  EXPECT_EQ(form->editLeft->text(), "0%");
  EXPECT_FALSE(form->sbtbtnMarOK->isEnabled());
  EXPECT_EQ(FrameOf(*form), (TRect{0, 0, 345, 260}));
  EXPECT_EQ(form->spnlhideTop->height(), 0);
  EXPECT_EQ(item.CropEft, nullptr);
  form->pbPreviewMouseDown(Qt::LeftButton, 100, 100);
  form->pbPreviewMouseUp(Qt::LeftButton, 100, 100);
  EXPECT_EQ(form->editTop->text(), "0");
  ASSERT_TRUE(form->sbtbtnMarOK->isEnabled());
  form->sbtbtnMarOK->click();
  ASSERT_TRUE(item.CropEft);
  EXPECT_EQ(item.CropEft->Top + item.CropEft->Left + item.CropEft->Right + item.CropEft->Bottom, 0);
}

TEST_F(EffectsEditor, WatermarkTabAndSample) {
  Open();
  // Blank text: position fields and Apply stay off.
  form->editWMContent->setText("   ");
  EXPECT_FALSE(form->sbtbtnWMOK->isEnabled());
  EXPECT_FALSE(form->editWRTop->isEnabled());
  EXPECT_EQ(form->lblWMInfo->text(), "示例水印文字");

  form->editWMContent->setText(" Zelvano ");
  EXPECT_EQ(form->lblWMInfo->text(), " Zelvano ");
  EXPECT_TRUE(form->sbtbtnWMOK->isEnabled());
  EXPECT_TRUE(form->editWRTop->isEnabled());
  form->editWMContent->setText("  ");
  EXPECT_EQ(form->lblWMInfo->text(), " Zelvano ");  // keeps the last non-blank text
  form->editWMContent->setText("Zelvano");

  // Positions inside the crop frame: after a crop the sample moves with the frame.
  form->editWRTop->setValue(50);
  form->editWRLeft->setValue(10);
  EXPECT_EQ(form->lblWMInfo->pos(), QPoint(34, 130));  // trunc(0.1 * 345), trunc(0.5 * 260)
  form->pbPreviewMouseDown(Qt::LeftButton, 172, 2);
  form->pbPreviewMouseMove(Qt::LeftButton, 172, 28);
  form->pbPreviewMouseUp(Qt::LeftButton, 172, 28);
  EXPECT_EQ(form->lblWMInfo->pos(), QPoint(34, 26 + 117));

  // An emptied position field reads 0 again.
  QLineEdit* topEdit = form->editWRTop->findChild<QLineEdit*>();
  ASSERT_NE(topEdit, nullptr);
  topEdit->clear();
  EXPECT_EQ(form->editWRTop->text(), "0");
  EXPECT_EQ(form->lblWMInfo->y(), 26);

  // Unchecking hides the sample and disables the text, the font button, the positions and Apply.
  form->chkAlowWM->click();
  EXPECT_FALSE(form->lblWMInfo->isVisible());
  EXPECT_FALSE(form->editWMContent->isEnabled());
  EXPECT_FALSE(form->btnWMFont->isEnabled());
  EXPECT_FALSE(form->editWRTop->isEnabled());
  EXPECT_FALSE(form->sbtbtnWMOK->isEnabled());
  form->chkAlowWM->click();
  EXPECT_TRUE(form->sbtbtnWMOK->isEnabled());

  // A cancelled font dialog chooses nothing. With nothing chosen the dialogs start on what the conversion
  // draws with by default: white Tahoma 18 points bold.
  form->btnWMFont->click();
  EXPECT_FALSE(form->FontChosen());
  EXPECT_EQ(fontDialogStart.family(), "Tahoma");
  EXPECT_EQ(fontDialogStart.pointSize(), 18);
  EXPECT_TRUE(fontDialogStart.bold());
  EXPECT_EQ(colorDialogStart, QColor(255, 255, 255));
  QFont chosen("DejaVu Sans");
  chosen.setPointSize(18);
  chosen.setBold(true);
  fontAnswer = chosen;
  colorAnswer = QColor(255, 0, 0);
  form->btnWMFont->click();
  ASSERT_TRUE(form->FontChosen());
  EXPECT_EQ(form->SampleFont().pixelSize(), 24);  // 18 points on a 96-DPI canvas
  EXPECT_TRUE(form->SampleFont().bold());
  EXPECT_EQ(form->SampleColor(), QColor(255, 0, 0));
  fontAnswer.reset();
  form->btnWMFont->click();  // the next time the dialogs start on the choice
  EXPECT_EQ(colorDialogStart, QColor(255, 0, 0));
  EXPECT_EQ(fontDialogStart.family(), "DejaVu Sans");

  form->sbtbtnWMOK->click();
  ASSERT_TRUE(item.WaterMarkEft);
  const profiles::TWarterMarkEft& wm = *item.WaterMarkEft;
  EXPECT_TRUE(wm.Enabled);
  EXPECT_EQ(wm.Text, "Zelvano");
  EXPECT_EQ(wm.Top, 0);
  EXPECT_EQ(wm.Left, 10);
  EXPECT_EQ(wm.FontName, "DejaVu Sans");
  EXPECT_EQ(wm.FontSize, 18);
  EXPECT_EQ(wm.FontColor.R, 255);
  EXPECT_EQ(wm.FontStyle, profiles::fsBold);

  // Reset keeps the chosen font: a new text applied afterwards is stored with it.
  form->sbtbtnWMCancel->click();
  EXPECT_EQ(item.WaterMarkEft, nullptr);
  EXPECT_FALSE(form->chkAlowWM->isChecked());
  EXPECT_FALSE(form->lblWMInfo->isVisible());
  EXPECT_EQ(form->editWMContent->text(), "");
  EXPECT_FALSE(form->sbtbtnWMOK->isEnabled());
  EXPECT_EQ(form->lblWMInfo->text(), "示例水印文字");
  form->chkAlowWM->click();
  form->editWMContent->setText("Again");
  form->sbtbtnWMOK->click();
  ASSERT_TRUE(item.WaterMarkEft);
  EXPECT_EQ(item.WaterMarkEft->FontName, "DejaVu Sans");
  EXPECT_EQ(item.WaterMarkEft->Text, "Again");

  // Unchecked, Done stores no watermark: the applied one is released.
  form->chkAlowWM->click();
  form->btnAllEffect->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(item.WaterMarkEft, nullptr);
}

// The trim takes the time the user pointed at: clicks on the groove (also right after a report that lands on
// the value shown) and drags, playing and paused; and the end can be set at the real end of the media.
TEST_F(EffectsEditor, SetButtonsTakeTheTimeThePointerChose) {
  Open();
  TTrackBar* bar = form->strckbrProcess;
  const int64_t duration = form->MediaDuration();
  ASSERT_EQ(duration, 6000000);
  const int y = bar->height() / 2;
  auto paused = [&] { return ui::PictureOf(form->btnPlayPause) == ui::cpPlay; };
  struct Move {
    const char* what;
    bool paused;
    bool reportOnShownValue;
    bool drag;
    int x;
    QPushButton* set;
  };
  const Move moves[] = {
      {"playing: click, set end", false, false, false, 600, form->btnSetEnd},
      {"playing: report on the value shown, click, set begin", false, true, false, 150, form->btnSetBegin},
      {"paused: drag, set end", true, false, true, 500, form->btnSetEnd},
      {"paused: report on the value shown, click, set begin", true, true, false, 250, form->btnSetBegin},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    if (paused() != m.paused) QTest::mouseClick(form->btnPlayPause, Qt::LeftButton);
    if (m.reportOnShownValue) form->FFPlayerPosition(preview::SeekTarget(duration, bar->value(), bar->maximum()));
    if (m.drag)
      DragThumb(bar, m.x);
    else
      QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(m.x, y));
    EXPECT_LE(std::abs(bar->HandleRect().center().x() - m.x), 2);
    if (m.paused) {
      // Reports of the new place leave the thumb where the user put it.
      const int value = bar->value();
      const int64_t target = preview::SeekTarget(duration, value, bar->maximum());
      ASSERT_TRUE(WaitFor([&] { return form->Player()->Position() == target; }, 20000));
      QCoreApplication::processEvents();
      EXPECT_EQ(bar->value(), value);
    }
    const int value = bar->value();
    EXPECT_EQ(form->ThumbTime(), preview::ThumbTime(value, bar->maximum(), duration));
    const int shown = ClickAndTrackThumb(bar, m.set);
    // The step the set button took: the one clicked, or while playing the one a report moved the thumb on to.
    const int taken = m.set == form->btnSetEnd ? bar->SelEnd() : bar->SelStart();
    if (m.paused) {
      EXPECT_EQ(taken, value);
    }
    EXPECT_GE(taken, value);
    EXPECT_EQ(taken, shown);
    const int64_t picked = preview::ThumbTime(taken, bar->maximum(), duration);
    if (m.set == form->btnSetEnd) {
      EXPECT_EQ(form->Trim().End, picked);
      EXPECT_EQ(form->sTimePickerEnd->text().toStdString(), preview::TimeText(picked));
    } else {
      EXPECT_EQ(form->Trim().Begin, picked);
    }
  }

  // Twenty clicks in a row while playing (in the first two thirds, so that the clip does not end meanwhile),
  // each taken by set begin: none may be lost.
  if (paused()) QTest::mouseClick(form->btnPlayPause, Qt::LeftButton);
  // Every position the player reports is kept, so that a busy machine misses none of them.
  std::vector<int64_t> reports;
  media::TFFPlayer* player = form->Player();
  const auto original = player->OnPosition;
  player->OnPosition = [&reports, original](int64_t at) {
    reports.push_back(at);
    if (original) original(at);
  };
  int lost = 0;
  for (int i = 0; i < 20; ++i) {
    const int x = 40 + 420 * ((i * 7) % 20) / 20;
    reports.clear();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    const int value = bar->value();
    const int64_t target = preview::SeekTarget(duration, value, bar->maximum());
    // Landed: a report from the target on, within the frames that follow it.
    const bool there = WaitFor([&] {
      return std::any_of(reports.begin(), reports.end(), [&](int64_t at) { return at >= target && at < target + 1000000; });
    }, 20000);
    const int shown = ClickAndTrackThumb(bar, form->btnSetBegin);
    const int64_t begin = form->Trim().Begin;
    const int64_t picked = preview::ThumbTime(value, bar->maximum(), duration);
    if (!there || begin < picked || begin != preview::ThumbTime(shown, bar->maximum(), duration)) ++lost;
  }
  player->OnPosition = original;
  EXPECT_EQ(lost, 0) << "of 20 moves";
  QTest::mouseClick(form->btnPlayPause, Qt::LeftButton);

  // Paused, the thumb dragged to the far end: the end is the media's end, and playback waits for the user.
  ASSERT_TRUE(paused());
  DragThumb(bar, bar->width() - 1);
  ASSERT_EQ(bar->value(), bar->maximum());
  ASSERT_TRUE(WaitFor([&] { return form->lblTime->text() == "00:00:06"; }, 20000));
  EXPECT_EQ(bar->value(), bar->maximum());
  ASSERT_TRUE(form->btnSetEnd->isEnabled());
  QTest::mouseClick(form->btnSetEnd, Qt::LeftButton);
  EXPECT_EQ(form->Trim().End, duration);
  EXPECT_EQ(form->sTimePickerEnd->text(), "00:00:06");
  QTest::mouseClick(form->sbtbtnDuraOK, Qt::LeftButton);
  EXPECT_EQ(item.DurationEft->StartTime + item.DurationEft->Duration, duration);
  // Play again at the end: playback ends.
  QTest::mouseClick(form->btnPlayPause, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return form->sbtbtnCanPlay->isVisible(); }, 20000));
  EXPECT_FALSE(form->btnSetEnd->isEnabled());
  EXPECT_EQ(bar->value(), 0);
}

// The close box is a cancel: the item's effects are as they were when the window opened, whatever the set,
// Apply, Reset and Clear-all buttons did meanwhile.
TEST_F(EffectsEditor, CloseBoxLeavesTheEffectsAsTheyWere) {
  struct Case {
    const char* what;
    bool stored;
  };
  for (Case c : {Case{"no effects", false}, Case{"trim, crop and watermark", true}}) {
    SCOPED_TRACE(c.what);
    item.DurationEft.reset();
    item.CropEft.reset();
    item.WaterMarkEft.reset();
    if (c.stored) {
      item.DurationEft = std::make_unique<profiles::TDurationEft>(profiles::TDurationEft{true, 1000000, 119, 2000000, 358});
      item.CropEft = std::make_unique<profiles::TCropEft>(profiles::TCropEft{true, 1, 2, 3, 4});
      item.WaterMarkEft = std::make_unique<profiles::TWarterMarkEft>();
      item.WaterMarkEft->Enabled = true;
      item.WaterMarkEft->Text = "kept";
    }
    Open();
    QTest::mouseClick(form->strckbrProcess, Qt::LeftButton, Qt::NoModifier, QPoint(500, form->strckbrProcess->height() / 2));
    QTest::mouseClick(form->btnSetEnd, Qt::LeftButton);
    QTest::mouseClick(form->sbtbtnDuraOK, Qt::LeftButton);
    form->lTSPageEffect->setCurrentIndex(1);
    Drag(QPoint(172, 2), QPoint(172, 28));
    QTest::mouseClick(form->sbtbtnMarOK, Qt::LeftButton);
    form->lTSPageEffect->setCurrentIndex(2);
    if (c.stored) QTest::mouseClick(form->sbtbtnWMCancel, Qt::LeftButton);
    else {
      form->editWMContent->setText("new");
      QTest::mouseClick(form->sbtbtnWMOK, Qt::LeftButton);
    }
    ASSERT_TRUE(item.HasEffects());
    form->close();
    EXPECT_EQ(form->Player(), nullptr);
    EXPECT_EQ(item.HasEffects(), c.stored);
    if (c.stored) {
      ASSERT_TRUE(item.DurationEft && item.CropEft && item.WaterMarkEft);
      EXPECT_EQ(item.DurationEft->StartTime, 1000000);
      EXPECT_EQ(item.DurationEft->Duration, 2000000);
      EXPECT_EQ(item.DurationEft->SelEnd, 358);
      EXPECT_EQ(item.CropEft->Top, 2);
      EXPECT_EQ(item.WaterMarkEft->Text, "kept");
    }
    form.reset();
  }
}

// A trim set but not applied is asked about when the window closes: kept on Yes (with the fractions of its
// times), dropped on No.
TEST_F(EffectsEditor, ClosingWithAnUnappliedTrimAsksWhetherToKeepIt) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "dropped");
    item.DurationEft.reset();
    dialogs.Questions.clear();
    dialogs.ConfirmAnswer = keep;
    Open();
    QTest::mouseClick(form->strckbrProcess, Qt::LeftButton, Qt::NoModifier, QPoint(500, form->strckbrProcess->height() / 2));
    QTest::mouseClick(form->btnSetEnd, Qt::LeftButton);
    const int64_t end = form->Trim().End;
    ASSERT_GT(end, 0);
    ASSERT_TRUE(form->sbtbtnDuraOK->isEnabled());
    form->close();
    ASSERT_EQ(dialogs.Questions.size(), 1u);
    EXPECT_EQ(dialogs.Questions[0], QString("截取的片段还没有应用, 要保留它吗?"));
    if (keep) {
      ASSERT_TRUE(item.DurationEft && item.DurationEft->Enabled);
      EXPECT_EQ(item.DurationEft->StartTime, 0);
      EXPECT_EQ(item.DurationEft->Duration, end);  // to the microsecond, not whole seconds
      EXPECT_GT(item.DurationEft->SelEnd, 0);
    } else {
      EXPECT_FALSE(item.DurationEft && item.DurationEft->Enabled);
    }
    form.reset();
  }
}

TEST_F(EffectsEditor, StoredEffectsShowAndDoneStoresThemAgain) {
  item.DurationEft = std::make_unique<profiles::TDurationEft>();
  *item.DurationEft = profiles::TDurationEft{true, 1000000, 119, 2000000, 358};
  item.CropEft = std::make_unique<profiles::TCropEft>();
  *item.CropEft = profiles::TCropEft{true, 0.28, 12.3, 14.4, 7.69};
  item.WaterMarkEft = std::make_unique<profiles::TWarterMarkEft>();
  profiles::TWarterMarkEft& wm = *item.WaterMarkEft;
  wm.Enabled = true;
  wm.Text = " Hello ";
  wm.Left = 10;
  wm.Top = 20;
  wm.FontName = "DejaVu Sans";
  wm.FontSize = 18;
  wm.FontColor = profiles::TRGBColor{0, 128, 255};
  wm.FontStyle = profiles::fsItalic;
  Open();

  // Trim: selection, both fields, Apply left off.
  EXPECT_EQ(form->strckbrProcess->SelStart(), 119);  // the file-open event came first and did not clear it
  EXPECT_EQ(form->strckbrProcess->SelEnd(), 358);
  EXPECT_EQ(form->sTimePickerStart->text(), "00:00:01");
  EXPECT_EQ(form->sTimePickerEnd->text(), "00:00:03");
  EXPECT_EQ(form->Trim().Begin, 1000000);
  EXPECT_EQ(form->Trim().End, 3000000);
  EXPECT_FALSE(form->sbtbtnDuraOK->isEnabled());
  // Crop: the frame and masks in whole pixels, the fields in full.
  const TRect frame = preview::FrameOfStoredCrop(12.3, 0.28, 14.4, 7.69);
  EXPECT_EQ(FrameOf(*form), frame);
  EXPECT_EQ(form->spnlhideTop->height(), frame.Top);
  EXPECT_EQ(form->editTop->text(), "12.3");
  EXPECT_EQ(form->editLeft->text(), "0.28");
  EXPECT_EQ(form->editRight->text(), "14.4");
  EXPECT_EQ(form->editBtm->text(), "7.69");
  EXPECT_TRUE(form->sbtbtnMarOK->isEnabled());
  // Watermark: box, text as typed, positions, the sample in the stored font inside the frame.
  EXPECT_TRUE(form->chkAlowWM->isChecked());
  EXPECT_EQ(form->editWMContent->text(), " Hello ");
  EXPECT_EQ(form->editWRTop->value(), 20);
  EXPECT_EQ(form->editWRLeft->value(), 10);
  EXPECT_EQ(form->lblWMInfo->text(), " Hello ");
  EXPECT_TRUE(form->SampleFont().italic());
  EXPECT_EQ(form->SampleColor(), QColor(0, 128, 255));
  const preview::TPoint at = preview::PlaceSample(20, 10, frame);
  EXPECT_EQ(form->lblWMInfo->pos(), QPoint(at.X, at.Y));
  EXPECT_TRUE(form->sbtbtnWMOK->isEnabled());

  form->btnAllEffect->click();
  ASSERT_TRUE(item.DurationEft && item.CropEft && item.WaterMarkEft);
  EXPECT_EQ(item.DurationEft->StartTime, 1000000);
  EXPECT_EQ(item.DurationEft->Duration, 2000000);
  EXPECT_EQ(item.CropEft->Top, 12.3);
  EXPECT_EQ(item.CropEft->Left, 0.28);
  EXPECT_EQ(item.CropEft->Right, 14.4);
  EXPECT_EQ(item.CropEft->Bottom, 7.69);
  EXPECT_EQ(item.WaterMarkEft->Text, " Hello ");
  EXPECT_EQ(item.WaterMarkEft->Top, 20);
  EXPECT_EQ(item.WaterMarkEft->Left, 10);
  EXPECT_EQ(item.WaterMarkEft->FontName, "DejaVu Sans");  // no font chosen in this window: kept
  EXPECT_EQ(item.WaterMarkEft->FontSize, 18);
  EXPECT_EQ(item.WaterMarkEft->FontStyle, profiles::fsItalic);
}

TEST_F(EffectsEditor, ClearAllReleasesAllThree) {
  item.DurationEft = std::make_unique<profiles::TDurationEft>(profiles::TDurationEft{true, 1000000, 119, 2000000, 358});
  item.CropEft = std::make_unique<profiles::TCropEft>(profiles::TCropEft{true, 10, 10, 10, 10});
  item.WaterMarkEft = std::make_unique<profiles::TWarterMarkEft>();
  item.WaterMarkEft->Enabled = true;
  item.WaterMarkEft->Text = "x";
  Open();
  form->btnClearall->click();
  EXPECT_FALSE(item.HasEffects());
  EXPECT_TRUE(form->isVisible());  // the window stays open
  EXPECT_EQ(form->sTimePickerStart->text(), "00:00:00");
  EXPECT_EQ(form->strckbrProcess->SelEnd(), 0);
  EXPECT_EQ(FrameOf(*form), (TRect{0, 0, 345, 260}));
  EXPECT_EQ(form->editBtm->text(), "0%");
  EXPECT_FALSE(form->chkAlowWM->isChecked());
  EXPECT_FALSE(form->sbtbtnDuraOK->isEnabled() || form->sbtbtnMarOK->isEnabled() || form->sbtbtnWMOK->isEnabled());
  form->btnAllEffect->click();  // Done has nothing to apply
  EXPECT_FALSE(item.HasEffects());
}

TEST_F(EffectsEditor, UnreadableFileStillLetsTheEffectsBeEdited) {
  item.FileName = fixtures::TempDir("preview_editor") + "/missing.mp4";
  const std::string before = log;
  Open();
  EXPECT_NE(log, before);
  EXPECT_TRUE(form->btnPlayPause->isEnabled());
  EXPECT_FALSE(form->btnStop->isEnabled());
  EXPECT_FALSE(form->btnSetBegin->isEnabled());
  form->editWMContent->setText("still works");
  form->btnAllEffect->click();
  ASSERT_TRUE(item.WaterMarkEft);
  EXPECT_EQ(item.WaterMarkEft->Text, "still works");
}

// Pictures for a person to look at: set PREVIEW_SHOTS to a folder.
TEST_F(EffectsEditor, ScreenshotWithCropAndWatermark) {
  const QByteArray dir = qgetenv("PREVIEW_SHOTS");
  if (dir.isEmpty()) GTEST_SKIP() << "PREVIEW_SHOTS not set";
  QFile skin(QString::fromStdString(adapter->AppDir) + "Skin/Snow Leopard.qss");
  if (skin.open(QIODevice::ReadOnly)) qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
  Open();
  form->lTSPageEffect->setCurrentIndex(1);
  Drag(QPoint(172, 2), QPoint(172, 28));     // 10 % off the top
  Drag(QPoint(2, 117), QPoint(30, 117));     // and some off the left
  form->editWMContent->setText("Zelvano iPad");
  form->editWRTop->setValue(10);
  form->editWRLeft->setValue(10);
  form->pbPreviewMouseDown(Qt::LeftButton, 300, 200);  // a band on its way
  form->pbPreviewMouseMove(Qt::LeftButton, 280, 190);
  ASSERT_TRUE(WaitFor([&] { return form->spnlOriginalVdo->HasPicture() && form->lblTime->text() == "00:00:01"; }));
  form->btnPlayPause->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->grab().save(QString::fromUtf8(dir) + "/editor_crop_watermark.png"));
  form->lTSPageEffect->setCurrentIndex(2);
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->grab().save(QString::fromUtf8(dir) + "/editor_watermark_tab.png"));
  form->pbPreviewMouseUp(Qt::LeftButton, 280, 190);
  qApp->setStyleSheet(QString());
}

}  // namespace
