// The splash window shown while the main window is being created.
#pragma once
#include <QWidget>

class QLabel;

class TLoadFm : public QWidget {
  Q_OBJECT
 public:
  explicit TLoadFm(const QString& appDir);
  // Shows the window and paints it at once.
  void ShowNow();
  // Fades the window out over ms milliseconds (events keep flowing), then closes it.
  void FadeOut(int ms);

  QLabel* imgLoad = nullptr;
};
