/*
 * Loads a picture by its base path and derives the disabled form from it pixel by pixel. Icon
 * builds both states from a single Picture call, and a null pixmap ends as an empty icon.
 */
#include "Icons.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace icons {

namespace {

QPixmap RenderSvg(const QString& file) {
  QSvgRenderer renderer(file);
  if (!renderer.isValid() || renderer.defaultSize().isEmpty()) return QPixmap();
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  // A 16 x 16 drawing at a ratio of 1.5 gets 24 x 24 pixels; the ratio set on the image below
  // makes it still count as 16 x 16 in layouts.
  QImage image(renderer.defaultSize() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    renderer.render(&painter);
  }
  image.setDevicePixelRatio(ratio);
  return QPixmap::fromImage(image);
}

}  // namespace

QPixmap Picture(const QString& base) {
  const QString svg = base + ".svg";
  // Existence alone decides: the PNG is looked for only when there is no SVG.
  if (QFileInfo::exists(svg)) return RenderSvg(svg);
  return QPixmap(base + ".png");
}

QPixmap DisabledLook(const QPixmap& picture) {
  if (picture.isNull()) return QPixmap();
  // This format is not premultiplied, so the colours can be computed without regard to alpha.
  QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = row[x];
      const int a = qAlpha(c);
      if (a == 0) continue;
      // Four tenths white over the grey keeps the lightest parts from turning into holes.
      const double grey = 0.30 * qRed(c) + 0.59 * qGreen(c) + 0.11 * qBlue(c);
      // Opaque black becomes grey 102 with blue 105 and alpha 178; white stays at 255, where the
      // extra blue is capped.
      const int v = static_cast<int>(std::lround(grey * 0.6 + 255 * 0.4));
      row[x] = qRgba(v, v, v + 3 > 255 ? 255 : v + 3, static_cast<int>(a * 0.7));
    }
  }
  image.setDevicePixelRatio(picture.devicePixelRatio());
  return QPixmap::fromImage(image);
}

QIcon Icon(const QString& base) {
  QIcon icon;
  const QPixmap normal = Picture(base);
  if (normal.isNull()) return icon;
  icon.addPixmap(normal, QIcon::Normal);
  icon.addPixmap(DisabledLook(normal), QIcon::Disabled);
  return icon;
}

}  // namespace icons
