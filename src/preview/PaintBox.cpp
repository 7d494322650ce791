/*
 * Forwards a widget's painting and mouse events as signals, and draws a dotted red frame that lets
 * the mouse through to what lies below.
 */
#include "PaintBox.h"

#include <QMouseEvent>
#include <QPainter>

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
  // The interior is not painted: what lies below shows through.
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, Qt reports moves only while a button is held.
  setMouseTracking(true);
}

void TPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  emit paint(p);
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
  emit mouseDown(event);
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
  emit mouseMove(event);
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
  emit mouseUp(event);
}

TShape::TShape(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TShape::paintEvent(QPaintEvent*) {
  if (width() <= 0 || height() <= 0) return;
  QPainter p(this);
  QPen pen(QColor(255, 0, 0));
  pen.setStyle(Qt::DotLine);
  pen.setWidth(0);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // A thin outline extends one pixel past the given size, so a width of 10 passes 9 to keep the
  // right edge visible.
  p.drawRect(QRect(0, 0, width() - 1, height() - 1));
}
