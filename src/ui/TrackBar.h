// A horizontal track bar: a slider that can show a selection range on its groove, can hide its thumb, and tells
// of every mouse press and release on it (not only those on the thumb). A press on the groove moves the thumb
// to the pressed point. SetQuietly moves the thumb without raising a change: every change raised is the user's.
#pragma once
#include <QSlider>

class TTrackBar : public QSlider {
  Q_OBJECT
 public:
  explicit TTrackBar(QWidget* parent = nullptr);

  int SelStart() const { return SelFrom; }
  int SelEnd() const { return SelTo; }
  void SetSelStart(int v);
  void SetSelEnd(int v);
  bool ThumbVisible() const { return Thumb; }
  void SetThumbVisible(bool visible);
  void SetQuietly(int value);
  // Where the thumb is, in the bar's coordinates.
  QRect HandleRect() const;

 signals:
  void mouseDown();
  void mouseUp();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int SelFrom = 0;
  int SelTo = 0;
  bool Thumb = true;
};
