/*
 * Shows the latest picture given to Present on a black ground, above an optional outline and
 * caption. Present stores a copy and queues a repaint; paintEvent does the drawing. The mutex
 * guards the picture and its origin only, so the caption and outline setters belong on the
 * widget's own thread.
 */
#include "VideoPanel.h"

#include <QMetaObject>
#include <QPainter>

TVideoPanel::TVideoPanel(QWidget* parent) : QWidget(parent) {
  // Qt then does not clear the background, which obliges paintEvent to fill the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
}

void TVideoPanel::Present(const media::TBitmap& picture, int left, int top) {
  // A buffer shorter than stride times height is refused, and the previous picture stays: 480 rows
  // of 1920 bytes need 921600.
  if (picture.Empty() || picture.Pixels.size() < static_cast<size_t>(picture.Stride) * picture.Height) return;
  // The player's bitmap is only valid during this call: take a deep copy before leaving.
  QImage copy = QImage(picture.Pixels.data(), picture.Width, picture.Height, picture.Stride, QImage::Format_RGB888)
                    .copy();
  {
    // The copy is made before locking, so painting waits only for a move; picture and origin
    // change together.
    std::lock_guard<std::mutex> lock(Mutex);
    Picture = std::move(copy);
    Origin = QPoint(left, top);
  }
  // Widgets may be updated only on their own thread; the queued call runs there whichever thread
  // presents.
  QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

void TVideoPanel::Clear() { Refresh(); }

void TVideoPanel::Refresh() {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Picture = QImage();
  }
  update();
}

bool TVideoPanel::HasPicture() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return !Picture.isNull();
}

void TVideoPanel::SetCaption(const QString& text) {
  CaptionText = text;
  update();
}

void TVideoPanel::SetCaptionColor(const QColor& color) {
  CaptionColor = color;
  update();
}

void TVideoPanel::SetPictureOutline(const QRect& rect) {
  Outline = rect;
  update();
}

void TVideoPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!Outline.isEmpty()) {
    p.setPen(QColor(72, 72, 72));
    p.drawRect(Outline.adjusted(0, 0, -1, -1));
  }
  if (!CaptionText.isEmpty()) {
    p.setPen(CaptionColor);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, CaptionText);
  }
  // Held while drawing, because Present may replace the picture meanwhile.
  std::lock_guard<std::mutex> lock(Mutex);
  if (!Picture.isNull()) p.drawImage(Origin, Picture);
}
