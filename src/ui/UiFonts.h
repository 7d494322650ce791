// Fonts as on a 96-DPI canvas: sizes in points mean the same pixels whatever the screen says (18 points = 24
// pixels).
#pragma once
#include <QFont>
#include <QString>
#include <cmath>

namespace ui {

inline int PointsToPixels(double points) { return static_cast<int>(std::lround(points * 96.0 / 72.0)); }
inline int PixelsToPoints(int pixels) { return static_cast<int>(std::lround(pixels * 72.0 / 96.0)); }

inline QFont PixelFont(const QString& family, int pixels, bool bold = false) {
  QFont f(family);
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

inline QFont PointFont(const QString& family, double points, bool bold = false) {
  return PixelFont(family, PointsToPixels(points), bold);
}

}  // namespace ui
