// The panel the players draw into: a black area with an optional caption, on which the player's pictures are
// shown. It is the player's video surface.
#pragma once
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <mutex>

#include "FFPlayer.h"

class TVideoPanel : public QWidget, public media::IVideoSurface {
  Q_OBJECT
 public:
  explicit TVideoPanel(QWidget* parent = nullptr);

  // Player's video thread: copies the picture and asks the UI thread to repaint; never waits for it.
  void Present(const media::TBitmap& picture, int left, int top) override;
  // UI thread: nothing is on display any more.
  void Clear() override;

  // Drops the picture on display and repaints, so that only the background and the caption show.
  void Refresh();
  bool HasPicture() const;

  QString Caption() const { return CaptionText; }
  void SetCaption(const QString& text);
  void SetCaptionColor(const QColor& color);
  // A dim outline drawn under the pictures: where the item's picture lies in the panel. Empty: none.
  void SetPictureOutline(const QRect& rect);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  mutable std::mutex Mutex;  // guards Picture and Origin, written on the player's thread
  QImage Picture;
  QPoint Origin;
  QString CaptionText;
  QColor CaptionColor{192, 192, 192};
  QRect Outline;
};
