/*
 * Draws a slider with an optional selection band and an optional thumb, and turns a press on the
 * groove into a jump of the thumb. Painting and mouse handling use the same geometry, taken from
 * the style: the thumb's centre travels over the groove's width less one thumb width. The base
 * class still does the dragging and, when there is no band and the thumb shows, all the painting.
 */
#include "TrackBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void TTrackBar::SetSelStart(int v) {
  SelFrom = v;
  update();
}

void TTrackBar::SetSelEnd(int v) {
  SelTo = v;
  update();
}

void TTrackBar::SetThumbVisible(bool visible) {
  Thumb = visible;
  update();
}

void TTrackBar::SetQuietly(int value) {
  const bool blocked = blockSignals(true);
  setValue(value);
  // Restores the earlier state instead of unblocking, so a caller that had already blocked the
  // signals keeps them blocked.
  blockSignals(blocked);
}

QRect TTrackBar::HandleRect() const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

void TTrackBar::paintEvent(QPaintEvent* event) {
  if (Thumb && SelTo <= SelFrom) {
    QSlider::paintEvent(event);
    return;
  }
  QPainter p(this);
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  // Groove, band and thumb are drawn in separate passes, so that the band covers the groove but
  // stays under the thumb.
  opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
  style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
  if (SelTo > SelFrom && maximum() > minimum()) {
    // The selection as a band along the groove, at the thumb positions of its two ends.
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    // With a groove 200 wide from 0 and a thumb 10 wide, the span is 190; value 50 of 0 to 100
    // lies at 95, and half a thumb more puts the band's end at 100.
    const int span = groove.width() - handle.width();
    const int x0 = groove.left() + handle.width() / 2 +
                   QStyle::sliderPositionFromValue(minimum(), maximum(), SelFrom, span, opt.upsideDown);
    const int x1 = groove.left() + handle.width() / 2 +
                   QStyle::sliderPositionFromValue(minimum(), maximum(), SelTo, span, opt.upsideDown);
    const int cy = groove.center().y();
    p.fillRect(QRect(QPoint(x0, cy - 2), QPoint(x1, cy + 2)), QColor(51, 128, 230));
  }
  if (Thumb) {
    opt.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
  }
}

void TTrackBar::mousePressEvent(QMouseEvent* event) {
  // Sent before the value can change, so a directly connected listener hears of the press ahead of
  // the change raised by the jump.
  emit mouseDown();
  if (event->button() == Qt::LeftButton && maximum() > minimum()) {
    // A press on the groove puts the thumb where the user pointed (not a page further), and the drag goes on
    // from there.
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle = HandleRect();
    const QPoint at = event->position().toPoint();
    if (!handle.contains(at)) {
      const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
      const int span = groove.width() - handle.width();
      // The reverse of the painting sum: a press at 100 in that example gives 95, which is value
      // 50 again.
      const int x = at.x() - groove.left() - handle.width() / 2;
      setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, opt.upsideDown));
    }
  }
  // Comes after the jump, so that the base class finds the thumb under the pointer and starts a
  // drag, not a page step.
  QSlider::mousePressEvent(event);
}

void TTrackBar::mouseReleaseEvent(QMouseEvent* event) {
  // The base class goes first, so it has dealt with the release by the time listeners hear of it.
  QSlider::mouseReleaseEvent(event);
  emit mouseUp();
}
