// Two passive pieces of the effects editor's edit area: a paint box that hands its painting and its mouse to
// the form through its signals, and a shape that draws a red dotted outline (the rubber band).
#pragma once
#include <QWidget>

class QMouseEvent;
class QPainter;

class TPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPaintBox(QWidget* parent = nullptr);

 signals:
  // Raised inside the paint event, with a painter on the box.
  void paint(QPainter& painter);
  void mouseDown(QMouseEvent* event);
  void mouseMove(QMouseEvent* event);
  void mouseUp(QMouseEvent* event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TShape : public QWidget {
  Q_OBJECT
 public:
  explicit TShape(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
