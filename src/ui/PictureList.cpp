/*
 * Loads a numbered series of pictures and hands them out by index; a button carries its index in a
 * dynamic property, so its picture can be recognised later.
 */
#include "PictureList.h"

#include <QIcon>
#include <QVariant>

#include "Icons.h"
#include "UiText.h"

namespace ui {

void TPictureList::Load(const std::string& appDir, const QString& prefix, int count) {
  Pictures.clear();
  const QString folder = Q(appDir) + "Resource/";
  // A picture that cannot be read still takes its slot, so the later indexes do not shift.
  for (int i = 0; i < count; ++i) Pictures.emplace_back(icons::Picture(folder + prefix + "_" + QString::number(i)));
}

QPixmap TPictureList::Get(int index) const {
  return index >= 0 && index < Count() ? Pictures[static_cast<size_t>(index)] : QPixmap();
}

void SetPicture(QAbstractButton* button, const TPictureList& list, int index) {
  button->setIcon(QIcon(list.Get(index)));
  button->setProperty("pictureIndex", index);
}

// Gives -1 for a button that never went through SetPicture.
int PictureOf(const QAbstractButton* button) {
  const QVariant v = button->property("pictureIndex");
  return v.isValid() ? v.toInt() : -1;
}

}  // namespace ui
