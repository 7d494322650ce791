// What the effects editor shows is what the output holds, by pixels: a 16:9 clip and a phone clip stored sideways
// with a rotation, cropped with the mouse on the editor's handles and watermarked, then converted. The fixture's
// colour tells where a pixel came from (red grows to the right of the stored picture, green downwards), so the
// editor's first and last visible rows and columns can be compared with the output's edges. The previews show
// the turned clip upright, and so does the snapshot.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>

#include "FMEffects.h"
#include "FRMPlayControl.h"
#include "FRMVideoItem.h"
#include "FRMVideoList.h"
#include "Fixtures.h"
#include "PaintBox.h"
#include "UnitPfDataAdapter.h"
#include "VideoPanel.h"
#include "support_gui.h"

namespace fs = std::filesystem;
using namespace guitest;
using preview::TRect;

namespace {

// 320x180 stored, red = x * 255 / w, green = y * 255 / h, blue 128, nearly lossless.
std::string Gradient() {
  return fixtures::Make("geometry_gradient_320x180.mp4",
                        "-f lavfi -i \"nullsrc=s=320x180:r=25:d=3,format=rgb24,"
                        "geq=r='X*255/W':g='Y*255/H':b=128\" -c:v libx264 -preset ultrafast -qp 4 -pix_fmt yuv444p");
}

// The same picture stored sideways, with a display rotation that turns it upright to 180x320.
std::string PhoneGradient() {
  return fixtures::Make("geometry_gradient_rot90.mp4",
                        "-i " + fixtures::Quote(Gradient()) + " -c copy -metadata:s:v rotate=90");
}

bool PictureColour(const QColor& c) { return c.blue() > 90 && c.blue() < 170; }
bool Bright(const QColor& c) { return c.red() > 225 && c.green() > 225 && c.blue() > 225; }
QRect Box(const QImage& img, const QRect& box, const std::function<bool(const QColor&)>& match);
QRect text0(const QImage& img, const QRect& area) { return Box(img, area, Bright); }

// The mean of one channel over a few pixels of a row (dx) or a column (dy) around (x, y).
double Mean(const QImage& img, int x, int y, int dx, int dy, int (QColor::*channel)() const) {
  double sum = 0;
  int n = 0;
  for (int k = -3; k <= 3; ++k) {
    const int px = x + k * dx, py = y + k * dy;
    if (px < 0 || py < 0 || px >= img.width() || py >= img.height()) continue;
    sum += (img.pixelColor(px, py).*channel)();
    ++n;
  }
  return n ? sum / n : -1;
}

// The bounding box of the pixels that match, inside box.
QRect Box(const QImage& img, const QRect& box, const std::function<bool(const QColor&)>& match) {
  int l = INT32_MAX, t = INT32_MAX, r = -1, b = -1;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (match(img.pixelColor(x, y))) {
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x);
        b = std::max(b, y);
      }
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// The colours at the four edges of a picture region, each in the middle of its edge: of the channel that changes
// downwards on the top and bottom rows, of the one that changes across on the left and right columns. Upright, the
// turned clip has red changing downwards and green across (from right to left).
struct TEdges {
  double Top = 0, Bottom = 0, Left = 0, Right = 0;
};
TEdges EdgesOf(const QImage& img, const QRect& r, bool portrait) {
  const int cx = r.center().x(), cy = r.center().y();
  auto down = portrait ? &QColor::red : &QColor::green;
  auto across = portrait ? &QColor::green : &QColor::red;
  return TEdges{Mean(img, cx, r.top(), 1, 0, down), Mean(img, cx, r.bottom(), 1, 0, down),
                Mean(img, r.left(), cy, 0, 1, across), Mean(img, r.right(), cy, 0, 1, across)};
}

// A drag on the frame with the mouse, in the frame's own coordinates.
void DragOnFrame(TEffectForm& form, QPoint from, QPoint to) {
  TPaintBox* box = form.pbPreview;
  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(box, (from + to) / 2);
  QTest::mouseMove(box, to);
  QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, to);
}

QImage Grab(QWidget* w) {
  QCoreApplication::processEvents();
  return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void SaveShot(const QImage& img, const std::string& name) {
  const QByteArray dir = qgetenv("PREVIEW_SHOTS");
  if (!dir.isEmpty()) img.save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name));
}

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().string());
  return out;
}

// The picture at 1 s, decoded by the ffmpeg command line (which turns a rotated stream upright).
QImage Decoded(const std::string& video) {
  // A folder of its own: test programs run side by side decode the same fixtures.
  const std::string dir = fixtures::TempDir("geometry_frame");
  const std::string png = dir + "/frame.png";
  const bool ok = fixtures::Run("ffmpeg -nostdin -hide_banner -loglevel error -y -ss 1 -i " + fixtures::Quote(video) +
                                " -frames:v 1 " + fixtures::Quote(png)) == 0;
  QImage img(ok ? QString::fromStdString(png) : QString());
  fs::remove_all(dir);
  if (img.isNull()) return QImage();
  return img.convertToFormat(QImage::Format_RGB32);
}

// What the editor showed, measured on its own pictures.
struct TEditorView {
  TRect Picture;     // where the picture lies in the areas
  QRect Kept;        // the part of the picture the masks leave, found by pixels in the preview area
  TEdges Edges;      // its edge colours
  QRect Text;        // the watermark sample's white pixels in the edit area
  TRect Frame;       // the crop frame
  bool BarsClear = true;  // the bars beside or above the picture stay black: no mask over them
};

struct TCase {
  const char* Name;
  std::function<std::string()> Clip;
  TRect Picture;  // expected rectangle of the picture in the 345 x 260 areas
  bool Portrait;
};

class EditorGeometry : public ::testing::TestWithParam<TCase> {
 protected:
  // Runs the clip command with the effects made through the editor's own controls.
  bool Edit(TMainApp& app, TEditorView& view) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* form = qobject_cast<TEffectForm*>(QApplication::activeModalWidget());
      if (ran || !form || form->MediaDuration() <= 0) return;
      ran = true;
      poll.stop();
      Work(*form, view);
      if (form->isVisible()) form->close();
    });
    poll.start();
    app.actClip->trigger();
    return ran;
  }

  void Work(TEffectForm& form, TEditorView& view) {
    ASSERT_TRUE(WaitFor([&] { return form.spnlOriginalVdo->HasPicture(); }));
    view.Picture = form.PictureRect();
    const TRect& p = view.Picture;
    EXPECT_EQ(form.CropDrag().Frame, p);  // the frame starts on the picture, not on the whole area

    // Upright before any crop: the picture's top-left corner is where the upright source has it.
    const QImage before = Grab(form.spnlOriginalVdo);
    const QRect shown = Box(before, before.rect(), PictureColour);
    EXPECT_NEAR(shown.left(), p.Left, 1);
    EXPECT_NEAR(shown.top(), p.Top, 1);
    EXPECT_NEAR(shown.width(), p.Width, 1);
    EXPECT_NEAR(shown.height(), p.Height, 1);
    // The command line turns the clip upright by itself: its top-left corner is the reference.
    const QColor corner = before.pixelColor(p.Left + 1, p.Top + 1);
    const QColor upright = Decoded(GetParam().Clip()).pixelColor(0, 0);
    EXPECT_NEAR(corner.red(), upright.red(), 12);
    EXPECT_NEAR(corner.green(), upright.green(), 12);

    // The handles: top down, left to the right, bottom-right corner up and in.
    form.lTSPageEffect->setCurrentIndex(1);
    const int midX = 2 + (p.Width - 4) / 2;
    DragOnFrame(form, QPoint(midX, 2), QPoint(midX, 2 + p.Height / 6));
    TRect f = form.CropDrag().Frame;
    DragOnFrame(form, QPoint(2, 2 + (f.Height - 4) / 2), QPoint(2 + p.Width / 5, 2 + (f.Height - 4) / 2));
    f = form.CropDrag().Frame;
    DragOnFrame(form, QPoint(f.Width - 2, f.Height - 2), QPoint(f.Width - 2 - p.Width / 8, f.Height - 2 - p.Height / 7));
    view.Frame = form.CropDrag().Frame;
    EXPECT_GT(view.Frame.Top, p.Top + 10);
    EXPECT_GT(view.Frame.Left, p.Left + 10);

    // The watermark, placed inside the crop.
    form.lTSPageEffect->setCurrentIndex(2);
    form.editWMContent->setText("HH");
    form.editWRTop->setValue(30);
    form.editWRLeft->setValue(20);

    const QImage preview = Grab(form.spnlOriginalVdo);
    const QImage edit = Grab(form.spnlOpparea);
    SaveShot(Grab(&form), std::string("geometry_") + GetParam().Name + ".png");
    view.Kept = Box(preview, preview.rect(), PictureColour);
    view.Edges = EdgesOf(preview, view.Kept, GetParam().Portrait);
    view.Text = Box(edit, QRect(view.Frame.Left, view.Frame.Top, view.Frame.Width, view.Frame.Height), Bright);
    // Bars: the row above the picture (16:9) or the column left of it (portrait) is still black.
    if (p.Top > 0) view.BarsClear = preview.pixelColor(p.Left + p.Width / 2, p.Top - 1) == QColor(Qt::black);
    if (p.Left > 0)
      view.BarsClear = view.BarsClear && preview.pixelColor(p.Left - 1, p.Top + p.Height / 2) == QColor(Qt::black);
    QTest::mouseClick(form.btnAllEffect, Qt::LeftButton);
  }
};

TEST_P(EditorGeometry, OutputHoldsWhatTheEditorShows) {
  const TCase& c = GetParam();
  TDialogStub dialogs;
  std::string outDir;
  auto app = MakeMainApp(&outDir);
  TVideoListFrm* list = app->VideoListFrm;
  AddFilesByCommand(*app, dialogs, {c.Clip()});
  ASSERT_EQ(list->RowCount(), 1);
  ClickRow(list->Row(0));
  app->Adapter().SetCurrentProfile(FirstProfile(*app));
  profiles::TMediaInfo& job = list->Row(0)->MediaInfo();

  TEditorView view;
  ASSERT_TRUE(Edit(*app, view));
  EXPECT_EQ(view.Picture, c.Picture);
  EXPECT_TRUE(view.BarsClear) << "a mask lies over the bars";
  ASSERT_TRUE(job.CropEft && job.WaterMarkEft);
  // The masks leave exactly the frame's part of the picture.
  EXPECT_NEAR(view.Kept.left(), view.Frame.Left, 1);
  EXPECT_NEAR(view.Kept.top(), view.Frame.Top, 1);
  EXPECT_NEAR(view.Kept.right(), view.Frame.Left + view.Frame.Width - 1, 1);
  EXPECT_NEAR(view.Kept.bottom(), view.Frame.Top + view.Frame.Height - 1, 1);
  ASSERT_FALSE(view.Text.isNull()) << "no watermark sample";

  const auto before = FilesIn(outDir);
  ASSERT_TRUE(list->StartConversion());
  ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }, 300000));
  std::string output;
  for (const std::string& f : FilesIn(outDir))
    if (!before.count(f) && f.size() > 4 && f.substr(f.size() - 4) != ".png") output = f;
  ASSERT_FALSE(output.empty()) << "no output";
  const QImage out = Decoded(output);
  ASSERT_FALSE(out.isNull());
  SaveShot(out, std::string("geometry_") + c.Name + "_output.png");
  const QRect area = Box(out, out.rect(), PictureColour);
  ASSERT_FALSE(area.isNull());
  // The kept part has the editor's shape.
  EXPECT_NEAR(static_cast<double>(area.width()) / area.height(),
              static_cast<double>(view.Kept.width()) / view.Kept.height(), 0.03);

  // The same source rows and columns at the four edges. One level of the fixture's colour is 180/255 (stored
  // rows) or 320/255 (stored columns) of a source pixel. The edges agree within 3 source pixels: the encoder cuts
  // whole chroma pairs (up to 1), the lossy output shifts the levels by one or two (about 1), and the editor's
  // edge pixel stands for half a source pixel.
  const TEdges o = EdgesOf(out, area, c.Portrait);
  const double downPerLevel = (c.Portrait ? 320.0 : 180.0) / 255, acrossPerLevel = (c.Portrait ? 180.0 : 320.0) / 255;
  constexpr double kSourcePixels = 3;
  EXPECT_NEAR(o.Top, view.Edges.Top, kSourcePixels / downPerLevel);
  EXPECT_NEAR(o.Bottom, view.Edges.Bottom, kSourcePixels / downPerLevel);
  EXPECT_NEAR(o.Left, view.Edges.Left, kSourcePixels / acrossPerLevel);
  EXPECT_NEAR(o.Right, view.Edges.Right, kSourcePixels / acrossPerLevel);
  std::printf("[%s] editor edges %.1f %.1f %.1f %.1f, output %.1f %.1f %.1f %.1f; editor text %d,%d %dx%d in %dx%d, "
              "output text %d,%d %dx%d in %dx%d\n",
              c.Name, view.Edges.Top, view.Edges.Bottom, view.Edges.Left, view.Edges.Right, o.Top, o.Bottom, o.Left,
              o.Right, view.Text.left() - view.Frame.Left, view.Text.top() - view.Frame.Top, view.Text.width(),
              view.Text.height(), view.Frame.Width, view.Frame.Height, text0(out, area).left() - area.left(),
              text0(out, area).top() - area.top(), text0(out, area).width(), text0(out, area).height(), area.width(),
              area.height());

  // The watermark: the same place and size against the kept picture.
  const QRect text = text0(out, area);
  ASSERT_FALSE(text.isNull()) << "no watermark in the output";
  auto rel = [](int v, int origin, int size) { return static_cast<double>(v - origin) / size; };
  EXPECT_NEAR(rel(text.left(), area.left(), area.width()), rel(view.Text.left(), view.Frame.Left, view.Frame.Width), 0.02);
  EXPECT_NEAR(rel(text.top(), area.top(), area.height()), rel(view.Text.top(), view.Frame.Top, view.Frame.Height), 0.02);
  EXPECT_NEAR(static_cast<double>(text.width()) / area.width(),
              static_cast<double>(view.Text.width()) / view.Frame.Width, 0.03);
  EXPECT_NEAR(static_cast<double>(text.height()) / area.height(),
              static_cast<double>(view.Text.height()) / view.Frame.Height, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Clips, EditorGeometry,
                         ::testing::Values(TCase{"wide", Gradient, TRect{0, 33, 344, 194}, false},
                                           TCase{"phone", PhoneGradient, TRect{99, 0, 146, 260}, true}),
                         [](const ::testing::TestParamInfo<TCase>& i) { return std::string(i.param.Name); });

}  // namespace

namespace {

// The main window's preview shows the phone clip upright, in its own shape, and its snapshot is upright too.
TEST(PreviewRotation, PhoneClipPlaysAndSnapsUpright) {
  TDialogStub dialogs;
  std::string outDir;
  auto app = MakeMainApp(&outDir);
  TVideoListFrm* list = app->VideoListFrm;
  AddFilesByCommand(*app, dialogs, {PhoneGradient()});
  ASSERT_EQ(list->RowCount(), 1);
  ClickRow(list->Row(0));
  TPlayControlFrm* preview = app->PlayControlFrm;
  ASSERT_NE(preview, nullptr);
  const QImage reference = Decoded(PhoneGradient());
  ASSERT_EQ(reference.size(), QSize(180, 320));

  preview->sbtbtnCanPlay->click();
  ASSERT_TRUE(WaitFor([&] { return preview->spnlPlay->HasPicture(); }));
  const QImage shown = Grab(preview->spnlPlay);
  SaveShot(shown, "preview_phone.png");
  const QRect box = Box(shown, shown.rect(), PictureColour);
  ASSERT_FALSE(box.isNull());
  EXPECT_EQ(box.height(), preview->spnlPlay->height() & ~1);  // portrait: full height, bars left and right
  EXPECT_NEAR(static_cast<double>(box.width()) / box.height(), 180.0 / 320, 0.02);
  for (const QPoint at : {QPoint(1, 1), QPoint(178, 1), QPoint(1, 318), QPoint(90, 160)}) {
    const QColor want = reference.pixelColor(at);
    const QColor got = shown.pixelColor(box.left() + at.x() * box.width() / 180, box.top() + at.y() * box.height() / 320);
    EXPECT_NEAR(got.red(), want.red(), 14) << at.x() << "," << at.y();
    EXPECT_NEAR(got.green(), want.green(), 14) << at.x() << "," << at.y();
  }

  const auto before = FilesIn(outDir);
  QTest::mouseClick(preview->btnSnap, Qt::LeftButton);
  std::string snap;
  for (const std::string& f : FilesIn(outDir))
    if (!before.count(f) && f.size() > 4 && f.substr(f.size() - 4) == ".jpg") snap = f;
  ASSERT_FALSE(snap.empty()) << "no snapshot";
  const QImage jpeg(QString::fromStdString(snap));
  ASSERT_EQ(jpeg.size(), QSize(180, 320));
  for (const QPoint at : {QPoint(2, 2), QPoint(177, 2), QPoint(2, 317)}) {
    EXPECT_NEAR(jpeg.pixelColor(at).red(), reference.pixelColor(at).red(), 14) << at.x() << "," << at.y();
    EXPECT_NEAR(jpeg.pixelColor(at).green(), reference.pixelColor(at).green(), 14) << at.x() << "," << at.y();
  }
}

}  // namespace
