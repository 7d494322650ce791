// The program's pictures come from files beside it: SVG drawings drawn at their own size, a PNG where there is
// no drawing, and a greyed copy of a picture for a disabled control.
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Icons.h"

namespace {

const QString kResource = QStringLiteral(TEST_APP_DIR "Resource/");

// Share of pixels that are not fully transparent: a drawing that failed to render has none.
double Covered(const QPixmap& p) {
  const QImage img = p.toImage().convertToFormat(QImage::Format_ARGB32);
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 0;
  return img.isNull() ? 0.0 : double(n) / (img.width() * img.height());
}

TEST(Icons, EveryPictureTheProgramReadsIsThereAtItsSize) {
  struct TCase {
    QString name;
    const char* kind;
    QSize size;
  };
  std::vector<TCase> cases = {{"app", "svg", {64, 64}},           {"skin_arrow_down", "svg", {7, 5}},
                              {"skin_arrow_down_d", "svg", {7, 5}}, {"skin_arrow_up", "svg", {7, 5}},
                              {"skin_arrow_up_d", "svg", {7, 5}},   {"mp4", "png", {42, 42}},
                              {"splash", "png", {400, 260}},        {"guide_info", "png", {604, 198}},
                              {"guide_idx", "png", {656, 139}}};
  const struct {
    const char* prefix;
    int count, side;
  } lists[] = {{"main43", 11, 43}, {"main16", 8, 16}, {"control16", 6, 16}, {"main64", 2, 64}, {"category", 9, 24}};
  for (const auto& l : lists)
    for (int i = 0; i < l.count; ++i)
      cases.push_back({QString("%1_%2").arg(l.prefix).arg(i), "svg", {l.side, l.side}});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_TRUE(QFile::exists(kResource + c.name + "." + c.kind));
    const QPixmap p = icons::Picture(kResource + c.name);
    EXPECT_EQ(p.size(), c.size);
    EXPECT_GT(Covered(p), 0.05);
  }
  // The picker's profile picture is a JPEG of its own name.
  EXPECT_EQ(QImage(kResource + "mp4.jpg").size(), QSize(36, 36));
  // Disabled looks are made at run time, never shipped.
  EXPECT_FALSE(QFile::exists(kResource + "main43_d_0.png"));
}

TEST(Icons, TheDrawingIsPreferredToThePngAndNothingGivesNoPicture) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString base = dir.path() + "/pic";
  QFile svg(base + ".svg");
  ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
  svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"6\" viewBox=\"0 0 5 3\">"
            "<rect x=\"0\" y=\"0\" width=\"5\" height=\"3\" fill=\"#ff0000\"/></svg>");
  svg.close();
  QImage blue(3, 3, QImage::Format_ARGB32);
  blue.fill(QColor(0, 0, 255));
  ASSERT_TRUE(blue.save(base + ".png"));
  ASSERT_TRUE(blue.save(dir.path() + "/only.png"));

  const QImage drawn = icons::Picture(base).toImage();
  ASSERT_EQ(drawn.size(), QSize(10, 6));  // the drawing's own size, its viewBox scaled into it
  EXPECT_EQ(QColor(drawn.pixel(9, 5)), QColor(255, 0, 0));
  const QImage png = icons::Picture(dir.path() + "/only").toImage();
  ASSERT_EQ(png.size(), QSize(3, 3));
  EXPECT_EQ(QColor(png.pixel(1, 1)), QColor(0, 0, 255));
  EXPECT_TRUE(icons::Picture(dir.path() + "/none").isNull());
  EXPECT_TRUE(icons::Icon(dir.path() + "/none").isNull());
}

TEST(Icons, ADisabledPictureIsGreyLighterAndPartlyTransparent) {
  QImage img(2, 1, QImage::Format_ARGB32);
  img.setPixel(0, 0, qRgba(255, 0, 0, 255));
  img.setPixel(1, 0, qRgba(0, 0, 0, 0));
  const QPixmap normal = QPixmap::fromImage(img);
  const QImage grey = icons::DisabledLook(normal).toImage().convertToFormat(QImage::Format_ARGB32);
  // 0.3 x 255 grey, six tenths of it over four tenths of white, at seven tenths of the alpha.
  const QRgb red = grey.pixel(0, 0);
  EXPECT_NEAR(qAlpha(red), 178, 1);
  EXPECT_NEAR(qRed(red), 148, 2);
  EXPECT_NEAR(qBlue(red) - qRed(red), 3, 2);
  EXPECT_EQ(qAlpha(grey.pixel(1, 0)), 0);

  // An icon shows that look when it is disabled.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(img.save(dir.path() + "/p.png"));
  const QIcon icon = icons::Icon(dir.path() + "/p");
  const QImage off = icon.pixmap(QSize(2, 1), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(off.pixel(0, 0), red);
  const QImage on = icon.pixmap(QSize(2, 1), QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(on.pixel(0, 0), qRgba(255, 0, 0, 255));
}

}  // namespace
