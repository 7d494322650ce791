// The metadata section of the detailed panel: shown for a profile that offers metadata; it has no controls.
#pragma once
#include <QFrame>

class TParamMetadataFrm : public QFrame {
  Q_OBJECT
 public:
  explicit TParamMetadataFrm(QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(216, 240); }
};

