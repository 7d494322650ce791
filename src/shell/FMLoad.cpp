/*
 * Shows a fixed-size splash picture centred on the primary screen and later fades it away. Both
 * ShowNow and FadeOut run events themselves, with user input held back.
 */
#include "FMLoad.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>

TLoadFm::TLoadFm(const QString& appDir)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("TLoadFm");
  setFixedSize(400, 260);
  imgLoad = new QLabel(this);
  imgLoad->setObjectName("imgLoad");
  imgLoad->setGeometry(0, 0, 400, 260);
  imgLoad->setPixmap(QPixmap(appDir + "Resource/splash.png"));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->availableGeometry();
    move(r.center() - QPoint(200, 130));
  }
}

void TLoadFm::ShowNow() {
  show();
  raise();
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TLoadFm::FadeOut(int ms) {
  QPropertyAnimation fade(this, "windowOpacity");
  fade.setDuration(ms);
  fade.setStartValue(1.0);
  fade.setEndValue(0.0);
  // The local loop keeps this call, and with it the animation on the stack, alive until finished
  // arrives; close() therefore runs after the last step.
  QEventLoop loop;
  QObject::connect(&fade, &QPropertyAnimation::finished, &loop, &QEventLoop::quit);
  fade.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  close();
}
