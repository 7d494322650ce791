// The program's pictures, read from files beside it: an SVG drawing where there is one, else a PNG of the same
// name. Needs a running QGuiApplication.
#pragma once
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace icons {

// <base>.svg drawn at its own size (and sharp on a high-density screen), else <base>.png; a null pixmap when
// neither can be read, so that the control shows no picture.
QPixmap Picture(const QString& base);

// How a picture looks on a disabled control: grey, lighter and partly transparent, the shape still recognisable.
QPixmap DisabledLook(const QPixmap& picture);

// Picture(base) for the normal state and its DisabledLook for the disabled one; empty when there is no picture.
QIcon Icon(const QString& base);

}  // namespace icons
