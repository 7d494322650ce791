// The preview frame of the main window, headless: its states through item changes, start, stop, pause and the
// end of playback, mute, volume and aspect, releasing the player, the seek bar under real clicks and drags, and
// the snapshot.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "PictureList.h"
#include "PlaybackMath.h"
#include "FRMPlayControl.h"
#include "TrackBar.h"
#include "VideoPanel.h"
#include "Fixtures.h"
#include "UnitPfDataAdapter.h"
#include "support_gui.h"

namespace fs = std::filesystem;
using guitest::WaitFor;

namespace {

// Six seconds, so that nothing ends by itself while a test works on a playing item.
std::string SixSeconds() {
  return fixtures::Make("preview_testsrc_6s.mp4",
                        "-f lavfi -i testsrc=size=320x240:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 "
                        "-ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

// Thirty seconds of a small picture: long enough that every bar step is several pictures.
std::string ThirtySeconds() {
  return fixtures::Make("preview_testsrc_30s.mp4",
                        "-f lavfi -i testsrc=size=160x120:rate=25:duration=30 -f lavfi -i sine=frequency=440:duration=30 "
                        "-ac 2 -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -c:a aac -shortest");
}

// Under a second: 15 pictures.
std::string ShortClip() {
  return fixtures::Make("preview_testsrc_0_6s.mp4",
                        "-f lavfi -i testsrc=size=160x120:rate=25:duration=0.6 -f lavfi -i sine=frequency=440:duration=0.6 "
                        "-ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

// A file whose header promises 2 s of which only the first half is there: what a broken download leaves.
std::string Truncated() {
  const std::string whole = fixtures::Make("preview_testsrc_2s.mkv",
                                           "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i "
                                           "sine=frequency=440:duration=2 -ac 2 -c:v libx264 -preset ultrafast "
                                           "-pix_fmt yuv420p -c:a aac -shortest");
  const std::string half = whole.substr(0, whole.size() - 4) + "_half.mkv";
  if (!fs::exists(half)) {
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string tmp = half + ".tmp" + std::to_string(::getpid());
    std::ofstream(tmp, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    fs::rename(tmp, half);
  }
  return half;
}

// A mouse event sent to a widget as the window system would.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Player events on the UI thread through Qt's queue.
class TTestDispatcher : public media::IDispatcher {
 public:
  void post(std::function<void()> fn) override {
    QMetaObject::invokeMethod(qApp, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
  }
  void processPending() override { QCoreApplication::processEvents(); }
};

class PreviewFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter = std::make_unique<profiles::TPfDataAdapter>();
    outDir = fixtures::TempDir("preview_frame");
    adapter->SetOutputDir(outDir);
    adapter->SetLogSink({[this](const std::string& line) { log += line + "\r\n"; },
                         [this](const std::string& text) { log = text; }});
    frame = std::make_unique<TPlayControlFrm>(*adapter, dispatcher, nullptr);
    frame->show();
    video.FileName = SixSeconds();
    shortVideo.FileName = fixtures::VideoWithSound();
    audio.FileName = fixtures::AudioOnly();
  }
  void TearDown() override {
    frame.reset();
    adapter.reset();
    QCoreApplication::processEvents();  // queued position reports of the closed player find it gone
  }

  // The controls that ResetControlPanelState switches together, and whether each is enabled.
  std::vector<bool> PanelState() const {
    return {frame->strckbrProcess->isEnabled(), frame->cbbScreen->isEnabled(), frame->btnPlayPause->isEnabled(),
            frame->btnStop->isEnabled(),        frame->strckbrVolumn->isEnabled(), frame->btnSnap->isEnabled(),
            frame->btnSilent->isEnabled()};
  }
  bool AllEnabled() const {
    for (bool b : PanelState())
      if (!b) return false;
    return true;
  }
  bool NoneEnabled() const {
    for (bool b : PanelState())
      if (b) return false;
    return true;
  }
  int PlayPicture() const { return ui::PictureOf(frame->btnPlayPause); }
  void StartVideo(profiles::TMediaInfo& item) {
    adapter->SetCurrentItem(&item);
    frame->sbtbtnCanPlay->click();
    ASSERT_TRUE(AllEnabled()) << log;  // the file-open event arrives inside the open
  }
  std::vector<std::string> Jpegs() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(outDir))
      if (e.path().extension() == ".jpg") out.push_back(e.path().string());
    return out;
  }

  TTestDispatcher dispatcher;
  std::unique_ptr<profiles::TPfDataAdapter> adapter;
  std::unique_ptr<TPlayControlFrm> frame;
  std::string outDir;
  std::string log;
  guitest::TDialogStub dialogs;  // the errors shown are in dialogs.Errors
  profiles::TMediaInfo video;       // 6 s
  profiles::TMediaInfo shortVideo;  // 2 s
  profiles::TMediaInfo audio;
};

TEST_F(PreviewFrame, StatesThroughItemChangesStartAndEndOfPlayback) {
  // No item: caption, no start button, nothing enabled.
  EXPECT_EQ(frame->spnlPlay->Caption(), "无视频");
  EXPECT_FALSE(frame->sbtbtnCanPlay->isVisible());
  EXPECT_TRUE(NoneEnabled());
  EXPECT_EQ(frame->strckbrVolumn->value(), 64);
  EXPECT_EQ(frame->size(), QSize(236, 270));

  // Ready: the start button over the panel; nothing plays by itself.
  adapter->SetCurrentItem(&shortVideo);
  EXPECT_EQ(frame->Item(), &shortVideo);
  EXPECT_TRUE(frame->sbtbtnCanPlay->isVisible());
  EXPECT_EQ(frame->spnlPlay->Caption(), "");
  EXPECT_TRUE(NoneEnabled());
  EXPECT_EQ(frame->Player()->State(), media::psStop);

  // Playing: the file-open event enables everything and sets up the seek bar.
  frame->sbtbtnCanPlay->click();
  EXPECT_FALSE(frame->sbtbtnCanPlay->isVisible());
  EXPECT_EQ(PlayPicture(), ui::cpPause);
  EXPECT_TRUE(AllEnabled());
  EXPECT_EQ(frame->lblDuration->text(), "00:00:02");
  EXPECT_EQ(frame->strckbrProcess->maximum(), 224);
  EXPECT_TRUE(frame->strckbrProcess->ThumbVisible());
  EXPECT_NE(log.find("Duration: 00:00:02, Resolution: 320x240\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(frame->Player()->FileInfoText()), std::string::npos);

  // The end of playback: the player has played to its end, and the frame stops as Stop does.
  ASSERT_TRUE(WaitFor([&] { return frame->sbtbtnCanPlay->isVisible(); }, 60000));
  EXPECT_EQ(frame->lblTime->text(), "00:00:00");  // with the thumb
  EXPECT_EQ(frame->strckbrProcess->value(), 0);
  EXPECT_EQ(PlayPicture(), ui::cpPlay);
  EXPECT_TRUE(frame->btnPlayPause->isEnabled());
  EXPECT_FALSE(frame->btnStop->isEnabled());
  EXPECT_FALSE(frame->btnSnap->isEnabled());
  EXPECT_EQ(frame->Player()->State(), media::psStop);

  // From there play/pause starts the item again.
  frame->btnPlayPause->click();
  EXPECT_TRUE(AllEnabled());
  EXPECT_FALSE(frame->sbtbtnCanPlay->isVisible());

  // Another item while one plays: stopped, start button, nothing enabled, the time texts the new item's, the
  // aspect back at the item's own.
  frame->cbbScreen->setCurrentIndex(4);
  frame->cbbScreenChange(4);
  ASSERT_FLOAT_EQ(frame->Player()->AspectRatio, 1.85f);
  ASSERT_TRUE(WaitFor([&] { return frame->lblTime->text() == "00:00:01"; }));
  audio.SourceDuration = 2500000;
  adapter->SetCurrentItem(&audio);
  EXPECT_EQ(frame->Player()->State(), media::psStop);
  EXPECT_TRUE(frame->sbtbtnCanPlay->isVisible());
  EXPECT_TRUE(NoneEnabled());
  EXPECT_EQ(frame->strckbrProcess->value(), 0);
  EXPECT_EQ(frame->lblTime->text(), "00:00:00");
  EXPECT_EQ(frame->lblDuration->text(), "00:00:02");
  EXPECT_EQ(frame->cbbScreen->currentIndex(), 0);
  EXPECT_FLOAT_EQ(frame->Player()->AspectRatio, 0.0f);

  // No item again.
  adapter->SetCurrentItem(nullptr);
  EXPECT_EQ(frame->spnlPlay->Caption(), "无视频");
  EXPECT_FALSE(frame->sbtbtnCanPlay->isVisible());
  EXPECT_TRUE(NoneEnabled());
  EXPECT_EQ(frame->Item(), nullptr);
}

TEST_F(PreviewFrame, PauseStopMuteVolumeAndAspect) {
  StartVideo(video);
  frame->btnPlayPause->click();
  EXPECT_EQ(frame->Player()->State(), media::psPause);
  EXPECT_EQ(PlayPicture(), ui::cpPlay);
  frame->btnPlayPause->click();
  EXPECT_EQ(frame->Player()->State(), media::psResume);
  EXPECT_EQ(PlayPicture(), ui::cpPause);

  frame->btnSilent->click();
  EXPECT_TRUE(frame->Player()->Mute);
  EXPECT_EQ(ui::PictureOf(frame->btnSilent), ui::cpMuted);
  EXPECT_FALSE(frame->strckbrVolumn->isEnabled());
  frame->btnSilent->click();
  EXPECT_FALSE(frame->Player()->Mute);
  EXPECT_EQ(ui::PictureOf(frame->btnSilent), ui::cpSoundOn);
  EXPECT_TRUE(frame->strckbrVolumn->isEnabled());
  frame->strckbrVolumn->setValue(100);
  EXPECT_EQ(frame->Player()->AudioVolume, 100);

  const struct {
    const char* item;
    float aspect;
  } aspects[] = {{"原始比例", 0.0f},         {"适应屏幕", -1.0f},     {"4:3 视图", 1.3333334f},
                 {"16:9 视图", 1.7777778f}, {"1.85:1 视图", 1.85f}, {"2.35:1 视图", 2.35f}};
  ASSERT_EQ(frame->cbbScreen->count(), 6);
  for (int i = 5; i >= 0; --i) {
    EXPECT_EQ(frame->cbbScreen->itemText(i).toStdString(), aspects[i].item);
    frame->cbbScreen->setCurrentIndex(i);
    emit frame->cbbScreen->activated(i);  // as the user's choice
    EXPECT_EQ(frame->Player()->AspectRatio.load(), aspects[i].aspect) << i;
  }

  frame->btnStopClick();
  EXPECT_EQ(frame->Player()->State(), media::psStop);
  EXPECT_TRUE(frame->sbtbtnCanPlay->isVisible());
  EXPECT_EQ(PlayPicture(), ui::cpPlay);
  EXPECT_TRUE(frame->btnPlayPause->isEnabled());
  EXPECT_FALSE(frame->strckbrProcess->isEnabled());
  EXPECT_FALSE(frame->spnlPlay->HasPicture());
}

TEST_F(PreviewFrame, NegativeTimesAndAZeroDuration) {
  StartVideo(video);
  frame->btnPlayPause->click();  // hold it, so that no report of the player comes in between
  frame->strckbrProcess->SetQuietly(50);
  frame->FFPlayerPosition(-40000);  // only the time text changes
  EXPECT_EQ(frame->lblTime->text(), "00:00:00");
  EXPECT_EQ(frame->strckbrProcess->value(), 50);
  EXPECT_TRUE(AllEnabled());

  // A media that reports no duration: no thumb, position reports never end playback; the player's end does.
  int sw = 0, sh = 0;
  frame->FFPlayerFileOpen(0, 320, 240, sw, sh);
  EXPECT_EQ(sw, 220);
  EXPECT_EQ(sh, 157);
  EXPECT_FALSE(frame->strckbrProcess->ThumbVisible());
  EXPECT_EQ(frame->lblDuration->text(), "00:00:00");
  frame->btnPlayPause->click();
  frame->FFPlayerPosition(500000);
  frame->FFPlayerPosition(3000000);
  EXPECT_FALSE(frame->sbtbtnCanPlay->isVisible());
  EXPECT_EQ(frame->strckbrProcess->value(), 0);
  frame->FFPlayerEnd();
  EXPECT_TRUE(frame->sbtbtnCanPlay->isVisible());
  EXPECT_EQ(frame->Player()->State(), media::psStop);
  EXPECT_FALSE(frame->btnStop->isEnabled());
}

// Each move of the user puts the thumb where the pointer is and the player there: a click on the groove, a
// click right after a report that lands on the value the bar already shows, a drag of the thumb; playing and
// paused. Then twenty clicks in a row, of which none may be lost.
TEST_F(PreviewFrame, SeekBarTakesEveryUserMove) {
  profiles::TMediaInfo clip;
  clip.FileName = ThirtySeconds();
  StartVideo(clip);
  TTrackBar* bar = frame->strckbrProcess;
  media::TFFPlayer* player = frame->Player();
  const int64_t duration = frame->MediaDuration();
  ASSERT_GT(duration, 29000000);
  const int y = bar->height() / 2;
  auto xAt = [&](double fraction) { return static_cast<int>(fraction * bar->width()); };
  auto userPaused = [&] { return ui::PictureOf(frame->btnPlayPause) == ui::cpPlay; };

  // The move landed: the thumb is under the pointer and stays there (paused) or goes on from there (playing),
  // and the player plays from the time of that step.
  auto landed = [&](int x, bool paused) {
    const int value = bar->value();
    if (std::abs(bar->HandleRect().center().x() - x) > 2) return false;
    const int64_t target = playback::SeekTarget(duration, value, bar->maximum());
    if (paused)
      return WaitFor([&] {
               return player->Position() == target &&
                      frame->lblTime->text().toStdString() == playback::TimeText(target);
             }, 20000) &&
             bar->value() == value;
    return WaitFor([&] { return player->Position() >= target && player->Position() < target + 3000000; }, 20000) &&
           bar->value() >= value;
  };

  struct Move {
    const char* what;
    bool paused;
    bool reportOnShownValue;
    bool drag;
    double at;
  };
  const Move moves[] = {
      {"click on the groove", false, false, false, 0.70},
      {"click after a report on the value shown", false, true, false, 0.30},
      {"drag the thumb", false, false, true, 0.55},
      {"paused: click on the groove", true, false, false, 0.85},
      {"paused: a report on the value shown, then a click", true, true, false, 0.15},
      {"paused: drag the thumb", true, false, true, 0.45},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    if (m.paused != userPaused()) QTest::mouseClick(frame->btnPlayPause, Qt::LeftButton);
    ASSERT_EQ(userPaused(), m.paused);
    if (m.reportOnShownValue)
      frame->FFPlayerPosition(playback::SeekTarget(duration, bar->value(), bar->maximum()));
    const int x = xAt(m.at);
    if (m.drag) {
      const QPoint from = bar->HandleRect().center();
      SendMouse(bar, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
      for (int i = 1; i <= 4; ++i)
        SendMouse(bar, QEvent::MouseMove, QPoint(from.x() + (x - from.x()) * i / 4, y), Qt::NoButton, Qt::LeftButton);
      SendMouse(bar, QEvent::MouseButtonRelease, QPoint(x, y), Qt::LeftButton, Qt::NoButton);
    } else {
      QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }
    EXPECT_TRUE(landed(x, m.paused));
    EXPECT_EQ(userPaused(), m.paused);  // the press held the picture only while the button was down
  }

  if (userPaused()) QTest::mouseClick(frame->btnPlayPause, Qt::LeftButton);
  int lost = 0;
  for (int i = 0; i < 20; ++i) {
    const int x = xAt(0.05 + 0.9 * ((i * 7) % 20) / 20.0);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    if (!landed(x, false)) ++lost;
  }
  EXPECT_EQ(lost, 0) << "of 20 moves";
}

// A clip under a second and a file that ends before its header says: both play to their last picture, and then
// playback ends by itself.
TEST_F(PreviewFrame, PlaysToTheTrueEnd) {
  struct Case {
    const char* what;
    std::string file;
    int64_t promised;  // the duration of the file-open event, about
    int pictures;      // the pictures the file holds, at least
  };
  const Case cases[] = {{"0.6 s clip", ShortClip(), 600000, 15}, {"truncated file", Truncated(), 2000000, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    profiles::TMediaInfo item;
    item.FileName = c.file;
    adapter->SetCurrentItem(&item);
    frame->sbtbtnCanPlay->click();
    media::TFFPlayer* player = frame->Player();
    ASSERT_TRUE(AllEnabled()) << log;
    EXPECT_NEAR(static_cast<double>(frame->MediaDuration()), static_cast<double>(c.promised), 100000.0);
    std::vector<int64_t> seen;
    bool ended = false;
    player->OnPosition = [&](int64_t pts) {
      seen.push_back(pts);
      frame->FFPlayerPosition(pts);
    };
    player->OnEnd = [&] {
      ended = true;
      frame->FFPlayerEnd();
    };
    ASSERT_TRUE(WaitFor([&] { return frame->sbtbtnCanPlay->isVisible(); }, 60000)) << "still playing";
    EXPECT_TRUE(ended || (!seen.empty() && seen.back() >= frame->MediaDuration()));
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(seen.size(), 3u);
    const media::TPlayerStats stats = player->Stats();
    EXPECT_GE(stats.Presented + stats.Dropped, c.pictures);
    EXPECT_EQ(player->State(), media::psStop);
    EXPECT_TRUE(frame->btnPlayPause->isEnabled());
    EXPECT_EQ(frame->strckbrProcess->value(), 0);
  }
}

// The aspect choice, the mute state and the volume the frame shows are what every player of the frame plays
// with: the first one, one created after a release (the effects editor), and each newly opened item.
TEST_F(PreviewFrame, EveryPlayerGetsTheFramesAspectMuteAndVolume) {
  EXPECT_EQ(frame->Player()->AudioVolume.load(), frame->strckbrVolumn->value());
  StartVideo(video);
  frame->cbbScreen->setFocus();
  for (int i = 0; i < 3; ++i) QTest::keyClick(frame->cbbScreen, Qt::Key_Down);  // "16:9 视图"
  ASSERT_EQ(frame->cbbScreen->currentIndex(), 3);
  QTest::keyClick(frame->strckbrVolumn, Qt::Key_PageUp);
  const int volume = frame->strckbrVolumn->value();
  ASSERT_EQ(volume, 74);
  QTest::mouseClick(frame->btnSilent, Qt::LeftButton);
  EXPECT_TRUE(frame->Player()->Mute);

  frame->EnablePlayer(false);  // the effects editor opens and closes
  frame->EnablePlayer(true);
  auto check = [&](const char* when, float aspect = 16.0f / 9.0f) {
    SCOPED_TRACE(when);
    media::TFFPlayer* p = frame->Player();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->AspectRatio.load(), aspect);
    EXPECT_TRUE(p->Mute);
    EXPECT_EQ(p->AudioVolume.load(), volume);
    EXPECT_EQ(ui::PictureOf(frame->btnSilent), ui::cpMuted);
  };
  check("fresh player");
  frame->sbtbtnCanPlay->click();
  check("reopened");
  EXPECT_FALSE(frame->strckbrVolumn->isEnabled());  // muted: the volume stays off while the rest is on
  EXPECT_TRUE(frame->btnSnap->isEnabled());
  adapter->SetCurrentItem(&shortVideo);
  frame->sbtbtnCanPlay->click();
  check("another item", 0.0f);  // in its own aspect: the choice was the last item's
  EXPECT_EQ(frame->cbbScreen->currentIndex(), 0);

  QTest::mouseClick(frame->btnSilent, Qt::LeftButton);
  EXPECT_FALSE(frame->Player()->Mute);
  EXPECT_TRUE(frame->strckbrVolumn->isEnabled());
  // A click on the volume's groove puts it there, not a page further.
  QSlider* v = frame->strckbrVolumn;
  QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, QPoint(v->width() * 3 / 4, v->height() / 2));
  EXPECT_NEAR(v->value(), 96, 10);
  EXPECT_EQ(frame->Player()->AudioVolume.load(), v->value());
}

TEST_F(PreviewFrame, ReleasedPlayerAndFreshOne) {
  StartVideo(video);
  frame->EnablePlayer(false);
  EXPECT_EQ(frame->Player(), nullptr);
  EXPECT_TRUE(frame->sbtbtnCanPlay->isVisible());
  EXPECT_TRUE(NoneEnabled());
  frame->sbtbtnCanPlay->click();  // nothing to play with: no crash, nothing enabled
  EXPECT_TRUE(NoneEnabled());

  frame->EnablePlayer(true);
  ASSERT_NE(frame->Player(), nullptr);
  EXPECT_EQ(frame->Item(), &video);  // the remembered item is what the start button opens
  frame->sbtbtnCanPlay->click();
  EXPECT_TRUE(AllEnabled());
  EXPECT_EQ(frame->Player()->State(), media::psPlay);
}

TEST_F(PreviewFrame, SnapshotWritesAJpegAndOnlyItsLogLine) {
  StartVideo(video);
  ASSERT_TRUE(WaitFor([&] {
    media::TBitmap b;
    return frame->Player()->CurrentFrame(b) && b.Width > 0;
  }));
  frame->btnSnap->click();
  const auto files = Jpegs();
  ASSERT_EQ(files.size(), 1u);
  const std::string name = fs::path(files[0]).stem().string();
  EXPECT_EQ(name.size(), 16u);
  for (char c : name) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c))) << name;
  EXPECT_EQ(log, "截图成功: " + outDir + "/" + name + ".jpg");
  QImage shot(QString::fromStdString(files[0]));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(320, 240));  // the video's own frame size
  EXPECT_TRUE(dialogs.Errors.empty());

  frame->btnSnap->click();  // a new random name every time
  EXPECT_EQ(Jpegs().size(), 2u);
}

TEST_F(PreviewFrame, AudioOnlyItemSavesNothing) {
  StartVideo(audio);
  EXPECT_NE(log.find("Resolution: -1x-1"), std::string::npos) << log;
  const std::string before = log;
  frame->btnSnap->click();
  EXPECT_TRUE(Jpegs().empty());
  EXPECT_EQ(log, before);
  EXPECT_TRUE(dialogs.Errors.empty());
}

TEST_F(PreviewFrame, SnapshotIntoAMissingFolderIsAnErrorNotASuccess) {
  adapter->SetOutputDir(outDir + "/missing/deeper");
  StartVideo(video);
  ASSERT_TRUE(WaitFor([&] {
    media::TBitmap b;
    return frame->Player()->CurrentFrame(b) && b.Width > 0;
  }));
  const std::string before = log;
  frame->btnSnap->click();
  ASSERT_EQ(dialogs.Errors.size(), 1u);
  EXPECT_NE(dialogs.Errors[0].toStdString().find(outDir + "/missing/deeper/"), std::string::npos);
  EXPECT_EQ(log, before);
}

TEST_F(PreviewFrame, UnreadableFileLogsTheErrorAndKeepsTheControls) {
  profiles::TMediaInfo broken;
  broken.FileName = outDir + "/no such file.mp4";
  adapter->SetCurrentItem(&broken);
  frame->sbtbtnCanPlay->click();
  EXPECT_FALSE(log.empty());
  EXPECT_TRUE(NoneEnabled());
  EXPECT_FALSE(frame->sbtbtnCanPlay->isVisible());
  EXPECT_EQ(PlayPicture(), ui::cpPause);
}

// With the program's skin, set before the frame is made as at start-up, and set again afterwards: every text of
// the frame's controls has the room it needs, the aspect list's entries included.
TEST_F(PreviewFrame, NoClippedTextsWithTheSkin) {
  QFile skin(QString::fromStdString(adapter->AppDir) + "Skin/Snow Leopard.qss");
  ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
  const QString sheet = QString::fromUtf8(skin.readAll());
  auto clipped = [](TPlayControlFrm& f) {
    std::vector<std::string> out;
    QComboBox* c = f.cbbScreen;
    for (int i = 0; i < c->count(); ++i) {
      c->setCurrentIndex(i);
      QStyleOptionComboBox opt;
      opt.initFrom(c);
      opt.currentText = c->itemText(i);
      const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
      if (c->fontMetrics().horizontalAdvance(c->itemText(i)) > field.width())
        out.push_back(c->itemText(i).toStdString());
    }
    c->setCurrentIndex(0);
    if (c->geometry().right() >= f.width() || c->geometry().intersects(f.lblPreview->geometry()))
      out.push_back("cbbScreen outside its room");
    for (QLabel* l : f.findChildren<QLabel*>())
      if (!l->text().isEmpty() && l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width())
        out.push_back(l->objectName().toStdString());
    return out;
  };
  qApp->setStyleSheet(sheet);
  {
    TPlayControlFrm skinned(*adapter, dispatcher, nullptr);
    skinned.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(clipped(skinned), std::vector<std::string>{});
    EXPECT_GE(skinned.cbbScreen->width(), 86);
  }
  // The frame of the fixture was made before the skin: it follows.
  QCoreApplication::processEvents();
  EXPECT_EQ(clipped(*frame), std::vector<std::string>{});
  qApp->setStyleSheet(QString());
  QCoreApplication::processEvents();
  EXPECT_EQ(clipped(*frame), std::vector<std::string>{});
}

// Pictures for a person to look at: set PREVIEW_SHOTS to a folder.
TEST_F(PreviewFrame, ScreenshotWhilePlaying) {
  const QByteArray dir = qgetenv("PREVIEW_SHOTS");
  if (dir.isEmpty()) GTEST_SKIP() << "PREVIEW_SHOTS not set";
  QFile skin(QString::fromStdString(adapter->AppDir) + "Skin/Snow Leopard.qss");
  if (skin.open(QIODevice::ReadOnly)) qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
  StartVideo(video);
  ASSERT_TRUE(WaitFor([&] { return frame->spnlPlay->HasPicture() && frame->lblTime->text() == "00:00:01"; }));
  frame->btnPlayPause->click();  // hold the picture
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame->grab().save(QString::fromUtf8(dir) + "/preview_playing.png"));
  for (int i : {3, 5}) {
    frame->cbbScreen->setCurrentIndex(i);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->grab().save(QString::fromUtf8(dir) + QString("/preview_aspect_%1.png").arg(i)));
  }
  qApp->setStyleSheet(QString());
}

}  // namespace
