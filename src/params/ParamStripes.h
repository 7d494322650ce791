// The background of the video and audio sections: horizontal bands under the rows and a line between the label
// column and the list column.
#pragma once
#include <QColor>
#include <QWidget>

class TParamStripesBox : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBandHeight = 28;
  static constexpr int kLeft = 1;
  static constexpr int kRight = 206;  // last column painted
  static constexpr int kLineX = 78;
  static QColor BandColor(int band) { return band % 2 == 0 ? QColor(220, 233, 242) : QColor(245, 250, 255); }
  static QColor LineColor() { return QColor(198, 198, 198); }

  explicit TParamStripesBox(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

