// The preview frame of the main window, headless: its states through item changes, start, stop, pause and the
// end of playback, mute, volume and aspect, releasing the player, and the snapshot.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QSlider>
#include <QToolButton>
#include <filesystem>
#include <gtest/gtest.h>

#include "FRMPictures.h"
#include "FRMPlayControl.h"
#include "FRMTrackBar.h"
#include "FRMVideoPanel.h"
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
    frame->ErrorMessage = [this](QWidget*, const QString& text) { errors.push_back(text.toStdString()); };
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
  int PlayPicture() const { return previewui::PictureOf(frame->btnPlayPause); }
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
  std::vector<std::string> errors;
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
  EXPECT_EQ(PlayPicture(), previewui::cpPause);
  EXPECT_TRUE(AllEnabled());
  EXPECT_EQ(frame->lblDuration->text(), "00:00:02");
  EXPECT_EQ(frame->strckbrProcess->maximum(), 224);
  EXPECT_TRUE(frame->strckbrProcess->ThumbVisible());
  EXPECT_TRUE(frame->SyncGuard());
  EXPECT_NE(log.find("Duration: 00:00:02, Resolution: 320x240\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(frame->Player()->FileInfoText()), std::string::npos);

  // The end of playback: the time text reaches the duration text, and the frame stops as Stop does.
  ASSERT_TRUE(WaitFor([&] { return frame->sbtbtnCanPlay->isVisible(); }, 60000));
  EXPECT_EQ(frame->lblTime->text(), "00:00:02");
  EXPECT_EQ(frame->strckbrProcess->value(), 0);
  EXPECT_EQ(PlayPicture(), previewui::cpPlay);
  EXPECT_TRUE(frame->btnPlayPause->isEnabled());
  EXPECT_FALSE(frame->btnStop->isEnabled());
  EXPECT_FALSE(frame->btnSnap->isEnabled());
  EXPECT_EQ(frame->Player()->State(), media::psStop);

  // From there play/pause starts the item again.
  frame->btnPlayPause->click();
  EXPECT_TRUE(AllEnabled());
  EXPECT_FALSE(frame->sbtbtnCanPlay->isVisible());

  // Another item while one plays: stopped, start button, nothing enabled.
  adapter->SetCurrentItem(&audio);
  EXPECT_EQ(frame->Player()->State(), media::psStop);
  EXPECT_TRUE(frame->sbtbtnCanPlay->isVisible());
  EXPECT_TRUE(NoneEnabled());
  EXPECT_EQ(frame->strckbrProcess->value(), 0);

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
  EXPECT_EQ(PlayPicture(), previewui::cpPlay);
  frame->btnPlayPause->click();
  EXPECT_EQ(frame->Player()->State(), media::psResume);
  EXPECT_EQ(PlayPicture(), previewui::cpPause);

  frame->btnSilent->click();
  EXPECT_TRUE(frame->Player()->Mute);
  EXPECT_EQ(previewui::PictureOf(frame->btnSilent), previewui::cpMuted);
  EXPECT_FALSE(frame->strckbrVolumn->isEnabled());
  frame->btnSilent->click();
  EXPECT_FALSE(frame->Player()->Mute);
  EXPECT_EQ(previewui::PictureOf(frame->btnSilent), previewui::cpSoundOn);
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
  EXPECT_EQ(PlayPicture(), previewui::cpPlay);
  EXPECT_TRUE(frame->btnPlayPause->isEnabled());
  EXPECT_FALSE(frame->strckbrProcess->isEnabled());
  EXPECT_FALSE(frame->spnlPlay->HasPicture());
}

TEST_F(PreviewFrame, NegativeTimesAndAZeroDuration) {
  StartVideo(video);
  frame->strckbrProcess->setValue(0);
  const bool guard = frame->SyncGuard();
  frame->strckbrProcess->blockSignals(true);
  frame->strckbrProcess->setValue(50);
  frame->strckbrProcess->blockSignals(false);
  frame->FFPlayerPosition(-40000);  // only the time text changes
  EXPECT_EQ(frame->lblTime->text(), "00:00:00");
  EXPECT_EQ(frame->strckbrProcess->value(), 50);
  EXPECT_EQ(frame->SyncGuard(), guard);
  EXPECT_TRUE(AllEnabled());

  // A media that reports no duration: no thumb, and the first report under a second ends playback.
  int sw = 0, sh = 0;
  frame->FFPlayerFileOpen(0, 320, 240, sw, sh);
  EXPECT_EQ(sw, 220);
  EXPECT_EQ(sh, 157);
  EXPECT_FALSE(frame->strckbrProcess->ThumbVisible());
  EXPECT_EQ(frame->lblDuration->text(), "00:00:00");
  frame->FFPlayerPosition(500000);
  EXPECT_TRUE(frame->sbtbtnCanPlay->isVisible());
  EXPECT_EQ(frame->Player()->State(), media::psStop);
  EXPECT_FALSE(frame->btnStop->isEnabled());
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
  EXPECT_TRUE(errors.empty());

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
  EXPECT_TRUE(errors.empty());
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
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(outDir + "/missing/deeper/"), std::string::npos);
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
  EXPECT_EQ(PlayPicture(), previewui::cpPause);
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
  qApp->setStyleSheet(QString());
}

}  // namespace
