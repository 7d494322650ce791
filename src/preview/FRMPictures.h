// Small widget helpers of the preview frames: the picture lists from the program's Resource folder, picture
// buttons that remember which picture they show, text conversions and fonts as on a 96-DPI canvas.
#pragma once
#include "Icons.h"
#include <QAbstractButton>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <cmath>
#include <string>
#include <vector>

namespace previewui {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// Font sizes in points are meant for a 96-DPI canvas (18 points = 24 pixels).
inline int PointsToPixels(double points) { return static_cast<int>(std::lround(points * 96.0 / 72.0)); }
inline int PixelsToPoints(int pixels) { return static_cast<int>(std::lround(pixels * 72.0 / 96.0)); }

// <appDir>Resource/<prefix>_<i> (.svg, else .png); a missing picture is an empty pixmap (the button then shows none).
class TPictureList {
 public:
  void Load(const std::string& appDir, const QString& prefix, int count) {
    Pictures.clear();
    for (int i = 0; i < count; ++i)
      Pictures.emplace_back(icons::Picture(Q(appDir) + "Resource/" + prefix + "_" + QString::number(i)));
  }
  QPixmap Get(int i) const {
    return i >= 0 && i < static_cast<int>(Pictures.size()) ? Pictures[static_cast<size_t>(i)] : QPixmap();
  }

 private:
  std::vector<QPixmap> Pictures;
};

// Indexes of the 16-pixel control pictures.
enum TControlPicture { cpStop = 0, cpPause = 1, cpPlay = 2, cpSnapshot = 3, cpMuted = 4, cpSoundOn = 5 };

// Shows picture index of the list on the button and remembers the index.
inline void SetPicture(QAbstractButton* button, const TPictureList& list, int index) {
  button->setIcon(QIcon(list.Get(index)));
  button->setProperty("pictureIndex", index);
}
inline int PictureOf(const QAbstractButton* button) {
  const QVariant v = button->property("pictureIndex");
  return v.isValid() ? v.toInt() : -1;
}

}  // namespace previewui
