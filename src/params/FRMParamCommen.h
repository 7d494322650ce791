// The general section of the detailed panel: the output extension, and the start and length of the source shown
// in two time pickers that only show.
#pragma once
#include <QComboBox>
#include <QFrame>
#include <QTimeEdit>

#include "UnitPfDataAdapter.h"

class TParamCommenFrm : public QFrame {
  Q_OBJECT
 public:
  explicit TParamCommenFrm(profiles::TPfDataAdapter& adapter, QWidget* parent = nullptr);

  void FillControlData();
  void SetControlsState(bool clear, bool enabled);

  QComboBox* cbbExtName = nullptr;
  QTimeEdit* sTimePickerStart = nullptr;
  QTimeEdit* sTimePickerEnd = nullptr;

  void cbbExtNameChange(int index);

 signals:
  // The item list should refresh its size estimates.
  void sizeEstimatesChanged();

 private:
  profiles::TPfDataAdapter& Adapter;
};

namespace params {

// Shows an "HH:MM:SS" text in a picker; a length of a day or more shows the picker's last time, with the text as
// its tool tip, and an unreadable text shows 00:00:00.
void ShowTimeText(QTimeEdit* picker, const std::string& text);

}  // namespace params
