// From the effects editor to the converted file: a trim, a top crop and a watermark set with the editor's own
// controls on one item of the item list, converted by the item list, checked with ffprobe and in a decoded picture.
#include <QCoreApplication>
#include <QImage>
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
#include "FRMTrackBar.h"
#include "FRMVideoItem.h"
#include "FRMVideoList.h"
#include "Fixtures.h"
#include "UnitPfDataAdapter.h"
#include "support_gui.h"

namespace fs = std::filesystem;
using namespace guitest;

namespace {

class TTestDispatcher : public media::IDispatcher {
 public:
  void post(std::function<void()> fn) override {
    QMetaObject::invokeMethod(qApp, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
  }
  void processPending() override { QCoreApplication::processEvents(); }
};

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

TEST(PreviewToConversion, TrimCropAndWatermarkReachTheOutput) {
  TDialogStub dialogs;
  std::string outDir;
  auto app = MakeMainApp(&outDir);
  TVideoListFrm* list = app->VideoListFrm;
  ASSERT_NE(list, nullptr);
  AddFilesByCommand(*app, dialogs, {BlueSixSeconds()});
  ASSERT_EQ(list->RowCount(), 1);
  ClickRow(list->Row(0));
  profiles::TMediaInfo& job = list->Row(0)->MediaInfo();
  ASSERT_EQ(app->Adapter().CurrentItem, &job);
  app->Adapter().SetCurrentProfile(FirstProfile(*app));
  ASSERT_NE(job.Profile, nullptr);
  int outW = 0, outH = 0;
  ASSERT_EQ(std::sscanf(job.FrameSize.c_str(), "%dx%d", &outW, &outH), 2) << job.FrameSize;

  // The editor, as the clip command runs it (shown here without a modal loop).
  TTestDispatcher dispatcher;
  {
    TEffectForm form(app->Adapter(), dispatcher, app.get());
    form.show();
    ASSERT_EQ(form.MediaDuration(), 6000000);
    form.strckbrProcess->setValue(239);  // 2 s on the 717 steps
    form.btnSetBegin->click();
    form.strckbrProcess->setValue(598);  // 5 s
    form.btnSetEnd->click();
    form.pbPreviewMouseDown(Qt::LeftButton, 172, 2);  // the top handle down by 10 % of the area
    form.pbPreviewMouseMove(Qt::LeftButton, 172, 28);
    form.pbPreviewMouseUp(Qt::LeftButton, 172, 28);
    ASSERT_EQ(form.editTop->text(), "10");
    form.editWMContent->setText("ZELVANO");
    form.editWRTop->setValue(20);
    form.editWRLeft->setValue(10);
    form.btnAllEffect->click();
  }
  ASSERT_TRUE(job.DurationEft && job.DurationEft->Enabled);
  ASSERT_TRUE(job.CropEft && job.CropEft->Enabled);
  ASSERT_TRUE(job.WaterMarkEft && job.WaterMarkEft->Enabled);
  EXPECT_EQ(job.CropEft->Top, 10);
  EXPECT_EQ(job.WaterMarkEft->FontName, "");  // no font chosen: the conversion's own default font

  const std::string marked = Convert(*list, outDir);
  ASSERT_FALSE(marked.empty()) << "no output";
  const double seconds = std::atof(fixtures::Probe(marked, "format", "duration").c_str());
  EXPECT_NEAR(seconds, 3.0, 0.25);
  EXPECT_EQ(fixtures::Probe(marked, "v:0", "width"), std::to_string(outW));
  EXPECT_EQ(fixtures::Probe(marked, "v:0", "height"), std::to_string(outH));

  // The text is drawn at 10 % / 20 % of the source size (320x240), in white Tahoma 18 points bold.
  const QRect box(32, 48, 160, 30);
  const QImage source = Picture(job.FileName);
  const QImage out = Picture(marked);
  ASSERT_FALSE(source.isNull() || out.isNull());
  EXPECT_GT(Count(out, box, White), 60);
  // The red band over the top of the source is cut away.
  EXPECT_GT(Count(source, QRect(0, 0, source.width(), 10), Red), source.width() * 5);
  EXPECT_EQ(Count(out, QRect(0, 0, out.width(), 10), Red), 0);

  // The same item without the watermark: nothing white there.
  job.WaterMarkEft.reset();
  ClickRow(list->Row(0));
  ASSERT_EQ(app->Adapter().CurrentItem, &job);
  const std::string plain = Convert(*list, outDir);
  ASSERT_FALSE(plain.empty());
  const QImage plainOut = Picture(plain);
  ASSERT_FALSE(plainOut.isNull());
  EXPECT_EQ(Count(plainOut, box, White), 0);
  EXPECT_NEAR(std::atof(fixtures::Probe(plain, "format", "duration").c_str()), 3.0, 0.25);
}

}  // namespace
