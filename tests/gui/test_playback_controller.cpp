// The playback controller of both players on its own, with the real player and a 2 s clip: the held seek bar,
// the end of playback, and play/pause with nothing open.
#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "PictureList.h"
#include "PlaybackController.h"
#include "PlaybackMath.h"
#include "TrackBar.h"
#include "VideoPanel.h"
#include "support_gui.h"

using guitest::WaitFor;

namespace {

class TTestDispatcher : public media::IDispatcher {
 public:
  void post(std::function<void()> fn) override {
    QMetaObject::invokeMethod(qApp, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
  }
  void processPending() override { QCoreApplication::processEvents(); }
};

void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The controls of a player in a bare window, as a frame builds them, and the controller over them.
class PlaybackController : public ::testing::Test {
 protected:
  void SetUp() override {
    pictures.Load(TEST_APP_DIR, "control16", 6);
    host.resize(400, 300);
    c.Surface = new TVideoPanel(&host);
    c.Surface->setGeometry(0, 0, 220, 157);
    c.CanPlay = new QToolButton(c.Surface);
    c.SeekBar = new TTrackBar(&host);
    c.SeekBar->setGeometry(0, 160, 224, 26);
    c.PlayPause = new QToolButton(&host);
    c.Stop = new QToolButton(&host);
    c.Silent = new QToolButton(&host);
    c.Volume = new QSlider(Qt::Horizontal, &host);
    c.Volume->setRange(0, 128);
    c.Time = new QLabel(&host);
    c.Duration = new QLabel(&host);
    extra = new QToolButton(&host);
    c.Together = {extra};
    ui::SetPicture(c.PlayPause, pictures, ui::cpPlay);
    player = std::make_unique<ui::TPlaybackController>(c, pictures, dispatcher);
    // As both frames wire it: the seek bar leads to the controller, the controls follow an opened file.
    ui::TPlaybackController* p = player.get();
    QObject::connect(c.SeekBar, &QSlider::valueChanged, p, &ui::TPlaybackController::Seek);
    QObject::connect(c.SeekBar, &TTrackBar::mouseDown, p, &ui::TPlaybackController::SeekBarPressed);
    QObject::connect(c.SeekBar, &TTrackBar::mouseUp, p, &ui::TPlaybackController::SeekBarReleased);
    QObject::connect(p, &ui::TPlaybackController::fileOpened, p, [p] { p->SetControlsEnabled(true); });
    player->SetControlsEnabled(false);
    host.show();
  }
  void TearDown() override {
    player.reset();
    QCoreApplication::processEvents();  // queued reports of the closed player find it gone
  }
  void Start() {
    ASSERT_TRUE(player->Open(fixtures::VideoWithSound())) << player->Player()->LastErrMsg();
    player->ShowStarted();
    ASSERT_TRUE(c.Stop->isEnabled());  // the file-open event arrives inside the open
  }

  TTestDispatcher dispatcher;
  ui::TPictureList pictures;
  QWidget host;
  ui::TPlaybackControls c;
  QToolButton* extra = nullptr;
  std::unique_ptr<ui::TPlaybackController> player;
};

TEST_F(PlaybackController, PlayPauseWithNothingOpenAsksForAStart) {
  EXPECT_FALSE(player->TogglePause());
  EXPECT_EQ(ui::PictureOf(c.PlayPause), ui::cpPlay);
}

TEST_F(PlaybackController, HeldSeekBarIgnoresPositionReports) {
  Start();
  const int64_t duration = player->MediaDuration();
  ASSERT_EQ(playback::TimeText(duration), "00:00:02");
  EXPECT_EQ(c.SeekBar->maximum(), 224);
  EXPECT_EQ(c.Duration->text(), "00:00:02");

  // A press on the thumb holds the picture; the player's reports move only the time text.
  const QPoint thumb = c.SeekBar->HandleRect().center();
  SendMouse(c.SeekBar, QEvent::MouseButtonPress, thumb, Qt::LeftButton, Qt::LeftButton);
  ASSERT_TRUE(c.SeekBar->isSliderDown());
  EXPECT_EQ(player->Player()->State(), media::psPause);
  const int held = c.SeekBar->value();
  player->Position(duration / 2);
  EXPECT_EQ(c.SeekBar->value(), held);
  EXPECT_EQ(c.Time->text(), QString::fromStdString(playback::TimeText(duration / 2)));
  // A report at the end while the thumb is held does not end playback: that comes with the release.
  player->Position(duration);
  EXPECT_TRUE(c.CanPlay->isHidden());

  SendMouse(c.SeekBar, QEvent::MouseButtonRelease, thumb, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(c.SeekBar->isSliderDown());
  EXPECT_NE(player->Player()->State(), media::psPause);
  // Let go, the thumb follows the reports again.
  player->Position(duration / 2);
  EXPECT_EQ(c.SeekBar->value(), playback::BarPosition(duration / 2, 224, duration));
}

TEST_F(PlaybackController, EndOfPlaybackResetsTheButtons) {
  Start();
  EXPECT_EQ(ui::PictureOf(c.PlayPause), ui::cpPause);
  EXPECT_TRUE(c.CanPlay->isHidden());
  ASSERT_TRUE(WaitFor([&] { return c.SeekBar->value() > 0; })) << "the thumb never moved";
  ASSERT_TRUE(WaitFor([&] { return c.CanPlay->isVisible(); })) << "playback never ended";
  EXPECT_EQ(ui::PictureOf(c.PlayPause), ui::cpPlay);
  EXPECT_EQ(c.SeekBar->value(), 0);
  EXPECT_TRUE(c.PlayPause->isEnabled());
  for (QWidget* w : std::initializer_list<QWidget*>{c.SeekBar, c.Stop, c.Silent, c.Volume, extra})
    EXPECT_FALSE(w->isEnabled());
  EXPECT_FALSE(c.Surface->HasPicture());
  // Play/pause starts again from here.
  EXPECT_FALSE(player->TogglePause());
}

TEST_F(PlaybackController, PausedAtTheEndEndsWithTheResume) {
  Start();
  ASSERT_TRUE(player->TogglePause());  // paused by the user
  EXPECT_TRUE(c.Stop->isEnabled());
  player->Position(player->MediaDuration());
  EXPECT_TRUE(c.CanPlay->isHidden());  // the picture stays for the user
  EXPECT_EQ(ui::PictureOf(c.PlayPause), ui::cpPlay);
  ASSERT_TRUE(player->TogglePause());  // resumed: the rest plays and playback ends
  ASSERT_TRUE(WaitFor([&] { return c.CanPlay->isVisible(); })) << "playback never ended";
  EXPECT_EQ(ui::PictureOf(c.PlayPause), ui::cpPlay);
  EXPECT_FALSE(c.Stop->isEnabled());
}

}  // namespace
