/*
 * Paints alternating bands and one vertical line, and lets mouse events through.
 */
#include "ParamStripes.h"

#include <QPainter>

TParamStripesBox::TParamStripesBox(QWidget* parent) : QWidget(parent) {
  setObjectName("pbBackground");
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TParamStripesBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Rounded up: a height of 60 gives 3 bands, the last one clipped.
  const int bands = (height() + kBandHeight - 1) / kBandHeight;
  for (int i = 0; i < bands; ++i)
    p.fillRect(QRect(QPoint(kLeft, i * kBandHeight), QPoint(kRight, (i + 1) * kBandHeight - 1)), BandColor(i));
  p.setPen(LineColor());
  p.drawLine(kLineX, 0, kLineX, height() - 1);
}

