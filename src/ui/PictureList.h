// The program's picture lists: <appDir>Resource/<prefix>_<i>.<ext>, read once, handed out by index. A missing
// picture is an empty pixmap: the control then shows none.
#pragma once
#include <QAbstractButton>
#include <QPixmap>
#include <QString>
#include <string>
#include <vector>

namespace ui {

class TPictureList {
 public:
  TPictureList() = default;
  TPictureList(const std::string& appDir, const QString& prefix, int count) { Load(appDir, prefix, count); }
  void Load(const std::string& appDir, const QString& prefix, int count);
  QPixmap Get(int index) const;
  int Count() const { return static_cast<int>(Pictures.size()); }

 private:
  std::vector<QPixmap> Pictures;
};

// Indexes of the 16-pixel control pictures of the players.
enum TControlPicture { cpStop = 0, cpPause = 1, cpPlay = 2, cpSnapshot = 3, cpMuted = 4, cpSoundOn = 5 };

// Shows picture index of the list on the button, and remembers the index: the players read back which picture
// a button shows.
void SetPicture(QAbstractButton* button, const TPictureList& list, int index);
int PictureOf(const QAbstractButton* button);

}  // namespace ui
