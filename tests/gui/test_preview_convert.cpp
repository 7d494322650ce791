// From the effects editor to the converted file and back to the main window, through the main window's clip
// command: a trim, a top crop and a watermark set with the editor's own controls, converted by the item list and
// checked with ffprobe and in a decoded picture; an unchecked watermark box that leaves the output without text;
// the close box as a cancel; the preview's own settings after the editor.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpinBox>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>

#include "FMEffects.h"
#include "FRMPlayControl.h"
#include "TrackBar.h"
#include "FRMVideoItem.h"
#include "FRMVideoList.h"
#include "Fixtures.h"
#include "UnitPfDataAdapter.h"
#include "support_gui.h"

namespace fs = std::filesystem;
using namespace guitest;

namespace {

// A flat blue picture with a red band over its top 10 %: the white watermark is easy to find, and the band
// tells whether the top crop was made.
std::string BlueSixSeconds() {
  return fixtures::Make("preview_blue_band_6s.mp4",
                        "-f lavfi -i color=c=blue:size=320x240:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 "
                        "-vf drawbox=x=0:y=0:w=320:h=24:color=red:t=fill "
                        "-ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().string());
  return out;
}

// Converts the list's current item (selected) and returns the new file in the output folder.
std::string Convert(TVideoListFrm& list, const std::string& outDir) {
  const auto before = FilesIn(outDir);
  if (!list.StartConversion()) return "";
  if (!WaitFor([&] { return !list.Converting(); }, 300000)) return "";
  for (const std::string& f : FilesIn(outDir))
    if (!before.count(f)) return f;
  return "";
}

// The picture at 1.5 s, decoded by the ffmpeg command line.
QImage Picture(const std::string& video) {
  const std::string png = video + ".png";
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -ss 1.5 -i " + fixtures::Quote(video) +
                          " -frames:v 1 " + fixtures::Quote(png);
  if (fixtures::Run(cmd) != 0) return QImage();
  return QImage(QString::fromStdString(png));
}

int Count(const QImage& img, const QRect& box, const std::function<bool(const QColor&)>& match) {
  int n = 0;
  for (int y = box.top(); y <= box.bottom() && y < img.height(); ++y)
    for (int x = box.left(); x <= box.right() && x < img.width(); ++x)
      if (match(img.pixelColor(x, y))) ++n;
  return n;
}

bool White(const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }
bool Red(const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }

// Runs the main window's clip command; work gets the modal editor once its player has opened the item, and
// ends it (Done or the close box). False when no editor came.
bool RunClip(TMainApp& app, const std::function<void(TEffectForm&)>& work) {
  bool ran = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* form = qobject_cast<TEffectForm*>(QApplication::activeModalWidget());
    if (ran || !form || form->MediaDuration() <= 0) return;
    ran = true;
    poll.stop();
    work(*form);
    if (form->isVisible()) form->close();  // never leave the modal loop hanging
  });
  poll.start();
  app.actClip->trigger();
  return ran;
}

// A press at a fraction of the seek bar's width.
void ClickBar(TTrackBar* bar, double fraction) {
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                    QPoint(static_cast<int>(fraction * bar->width()), bar->height() / 2));
}

// The main window with one selected item of the blue clip, with a profile.
struct TOneItem {
  TDialogStub dialogs;
  std::string outDir;
  std::unique_ptr<TMainApp> app;
  TVideoListFrm* list = nullptr;
  TVidoeItemFrm* row = nullptr;
  profiles::TMediaInfo* job = nullptr;

  bool Make() {
    app = MakeMainApp(&outDir);
    list = app->VideoListFrm;
    AddFilesByCommand(*app, dialogs, {BlueSixSeconds()});
    if (!list || list->RowCount() != 1) return false;
    row = list->Row(0);
    ClickRow(row);
    job = &row->MediaInfo();
    app->Adapter().SetCurrentProfile(FirstProfile(*app));
    return app->Adapter().CurrentItem == job && job->Profile != nullptr;
  }
  std::string Mark() const { return row->btnPopupEffect->toolTip().toStdString(); }
  std::string Estimate() const { return row->lblSize_C->text().toStdString(); }
};

TEST(PreviewToConversion, TrimCropAndWatermarkReachTheOutput) {
  TOneItem one;
  ASSERT_TRUE(one.Make());
  profiles::TMediaInfo& job = *one.job;
  EXPECT_EQ(one.Mark(), "编辑特效");

  ASSERT_TRUE(RunClip(*one.app, [](TEffectForm& form) {
    ASSERT_EQ(form.MediaDuration(), 6000000);
    QTest::mouseClick(form.btnPlayPause, Qt::LeftButton);  // hold the picture: the thumb stays where clicked
    form.strckbrProcess->setValue(239);                    // 2 s on the 717 steps
    QTest::mouseClick(form.btnSetBegin, Qt::LeftButton);
    form.strckbrProcess->setValue(598);  // 5 s
    QTest::mouseClick(form.btnSetEnd, Qt::LeftButton);
    form.pbPreviewMouseDown(Qt::LeftButton, 172, 2);  // the top handle down by 10 % of the area
    form.pbPreviewMouseMove(Qt::LeftButton, 172, 28);
    form.pbPreviewMouseUp(Qt::LeftButton, 172, 28);
    ASSERT_EQ(form.editTop->text(), "10.0");  // 26 of the 4:3 picture's 258 rows
    form.editWMContent->setText("ZELVANO");
    form.editWRTop->setValue(20);
    form.editWRLeft->setValue(10);
    QTest::mouseClick(form.btnAllEffect, Qt::LeftButton);
  }));
  ASSERT_TRUE(job.DurationEft && job.DurationEft->Enabled);
  ASSERT_TRUE(job.CropEft && job.CropEft->Enabled);
  ASSERT_TRUE(job.WaterMarkEft && job.WaterMarkEft->Enabled);
  EXPECT_EQ(job.CropEft->Top, 10);
  EXPECT_EQ(job.WaterMarkEft->FontName, "");  // no font chosen: the conversion's own default font
  EXPECT_EQ(one.Mark(), "查看特效");

  const std::string marked = Convert(*one.list, one.outDir);
  ASSERT_FALSE(marked.empty()) << "no output";
  const double seconds = std::atof(fixtures::Probe(marked, "format", "duration").c_str());
  EXPECT_NEAR(seconds, 3.0, 0.25);
  EXPECT_EQ(fixtures::Probe(marked, "v:0", "codec_name"), "h264");

  // The text is drawn in white Tahoma 18 points bold: the only white on the blue picture. (Where exactly it
  // lands is the conversion's picture geometry, tested with it.)
  const QImage source = Picture(job.FileName);
  const QImage out = Picture(marked);
  ASSERT_FALSE(source.isNull() || out.isNull());
  EXPECT_EQ(Count(source, source.rect(), White), 0);
  EXPECT_GT(Count(out, out.rect(), White), 60);
  // The red band over the top of the source is cut away.
  EXPECT_GT(Count(source, QRect(0, 0, source.width(), 10), Red), source.width() * 5);
  EXPECT_EQ(Count(out, QRect(0, 0, out.width(), 10), Red), 0);
}

// A watermark applied, then the box unchecked with a real click: Apply goes off, Done releases the watermark,
// the row's mark follows and the conversion draws no text.
TEST(PreviewToConversion, UncheckedWatermarkBoxLeavesTheOutputWithoutText) {
  TOneItem one;
  ASSERT_TRUE(one.Make());
  profiles::TMediaInfo& job = *one.job;
  ASSERT_TRUE(RunClip(*one.app, [](TEffectForm& form) {
    form.editWMContent->setText("ZELVANO");
    form.editWRTop->setValue(20);
    form.editWRLeft->setValue(10);
    QTest::mouseClick(form.sbtbtnWMOK, Qt::LeftButton);
    QTest::mouseClick(form.btnAllEffect, Qt::LeftButton);
  }));
  ASSERT_TRUE(job.WaterMarkEft);
  EXPECT_EQ(one.Mark(), "查看特效");

  ASSERT_TRUE(RunClip(*one.app, [](TEffectForm& form) {
    ASSERT_TRUE(form.chkAlowWM->isChecked());  // the stored watermark shows
    form.lTSPageEffect->setCurrentIndex(2);
    QTest::mouseClick(form.chkAlowWM, Qt::LeftButton, Qt::NoModifier, QPoint(8, form.chkAlowWM->height() / 2));
    ASSERT_FALSE(form.chkAlowWM->isChecked());
    EXPECT_FALSE(form.sbtbtnWMOK->isEnabled());
    EXPECT_FALSE(form.lblWMInfo->isVisible());
    QTest::mouseClick(form.btnAllEffect, Qt::LeftButton);
  }));
  EXPECT_EQ(job.WaterMarkEft, nullptr);
  EXPECT_FALSE(job.HasEffects());
  EXPECT_EQ(one.Mark(), "编辑特效");

  const std::string plain = Convert(*one.list, one.outDir);
  ASSERT_FALSE(plain.empty()) << "no output";
  const QImage out = Picture(plain);
  ASSERT_FALSE(out.isNull());
  EXPECT_EQ(Count(out, out.rect(), White), 0);
  EXPECT_NEAR(std::atof(fixtures::Probe(plain, "format", "duration").c_str()), 6.0, 0.25);
}

// The close box is a cancel: a set end (which alone makes a disabled trim), an applied crop and an applied
// watermark all go, and the row's mark and size estimate are as before. Around the editor the preview keeps its
// aspect choice, mute state and volume, and its new player plays with them.
TEST(PreviewToConversion, CloseBoxCancelsAndThePreviewKeepsItsSettings) {
  TOneItem one;
  ASSERT_TRUE(one.Make());
  profiles::TMediaInfo& job = *one.job;
  TPlayControlFrm* preview = one.app->PlayControlFrm;
  ASSERT_NE(preview, nullptr);
  preview->sbtbtnCanPlay->click();
  ASSERT_TRUE(preview->cbbScreen->isEnabled());
  preview->cbbScreen->setFocus();
  QTest::keyClick(preview->cbbScreen, Qt::Key_Down);  // "适应屏幕"
  QTest::keyClick(preview->strckbrVolumn, Qt::Key_PageUp);
  const int volume = preview->strckbrVolumn->value();
  QTest::mouseClick(preview->btnSilent, Qt::LeftButton);
  ASSERT_TRUE(preview->Player()->Mute);

  const std::string mark = one.Mark();
  const std::string estimate = one.Estimate();
  ASSERT_FALSE(estimate.empty());
  ASSERT_FALSE(job.HasEffects());
  ASSERT_TRUE(RunClip(*one.app, [&](TEffectForm& form) {
    EXPECT_EQ(preview->Player(), nullptr);  // one player at a time
    ClickBar(form.strckbrProcess, 0.5);
    QTest::mouseClick(form.btnSetEnd, Qt::LeftButton);
    ASSERT_TRUE(job.DurationEft);
    form.pbPreviewMouseDown(Qt::LeftButton, 172, 2);
    form.pbPreviewMouseMove(Qt::LeftButton, 172, 28);
    form.pbPreviewMouseUp(Qt::LeftButton, 172, 28);
    QTest::mouseClick(form.sbtbtnMarOK, Qt::LeftButton);
    form.editWMContent->setText("gone");
    QTest::mouseClick(form.sbtbtnWMOK, Qt::LeftButton);
    ASSERT_TRUE(job.CropEft && job.WaterMarkEft);
    one.dialogs.ConfirmAnswer = false;  // the trim end was set, not applied: not kept either
    form.close();  // what the close box does
  }));
  ASSERT_EQ(one.dialogs.Questions.size(), 1u);
  EXPECT_FALSE(job.HasEffects());
  EXPECT_EQ(one.Mark(), mark);
  EXPECT_EQ(one.Estimate(), estimate);

  media::TFFPlayer* player = preview->Player();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->AspectRatio.load(), -1.0f);
  EXPECT_TRUE(player->Mute);
  EXPECT_EQ(player->AudioVolume.load(), volume);
  EXPECT_EQ(preview->cbbScreen->currentIndex(), 1);
  preview->sbtbtnCanPlay->click();
  EXPECT_EQ(preview->Player()->State(), media::psPlay);
  EXPECT_TRUE(preview->Player()->Mute);
  EXPECT_FALSE(preview->strckbrVolumn->isEnabled());
}

}  // namespace
