// The video section of the detailed panel: the video codec entry and each of its choices.
#pragma once
#include <QComboBox>
#include <QFrame>

#include "ParamStripes.h"
#include "UnitPfDataAdapter.h"

class TParamVideoFrm : public QFrame {
  Q_OBJECT
 public:
  explicit TParamVideoFrm(profiles::TPfDataAdapter& adapter, QWidget* parent = nullptr);

  // Codec list from the profile (its default selected), then the sub-lists.
  void FillControlData();
  // The sub-lists from the job's video entry and values.
  void FillVideoSubItemData();
  void SetControlsState(bool clear, bool enabled);

  TParamStripesBox* pbBackground = nullptr;
  QComboBox* cbbVCdec = nullptr;
  QComboBox* cbbFrmSize = nullptr;
  QComboBox* cbbBitrate = nullptr;
  QComboBox* cbbFRate = nullptr;
  QComboBox* cbbZoom = nullptr;
  QComboBox* cbbScreen = nullptr;

  void cbbVCdecChange(int index);
  void cbbFrmSizeChange(int index);
  void cbbBitrateChange(int index);
  void cbbFRateChange(int index);
  void cbbZoomChange(int index);
  void cbbScreenChange(int index);

 signals:
  // The item list should refresh its size estimates.
  void sizeEstimatesChanged();
  // The quick panel should show the job again.
  void quickParamsChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  profiles::TMediaInfo* EditableJob() const;
  void Notify(bool quick, bool sizes);
  QList<QComboBox*> Lists() const;

  profiles::TPfDataAdapter& Adapter;
};

