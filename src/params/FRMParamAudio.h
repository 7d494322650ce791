// The audio section of the detailed panel: the audio codec entry, its choices, and the volume.
#pragma once
#include <QComboBox>
#include <QFrame>

#include "ParamStripes.h"
#include "UnitPfDataAdapter.h"

class TParamAudioFrm : public QFrame {
  Q_OBJECT
 public:
  explicit TParamAudioFrm(profiles::TPfDataAdapter& adapter, QWidget* parent = nullptr);

  void FillControlData();
  // The sub-lists from the job's audio entry; the volume keeps its last choice.
  void FillAudioSubItemData();
  void SetControlsState(bool clear, bool enabled);

  TParamStripesBox* pbBackground = nullptr;
  QComboBox* cbbACdc = nullptr;
  QComboBox* cbbSRate = nullptr;
  QComboBox* cbbABitrate = nullptr;
  QComboBox* cbbAChanel = nullptr;
  QComboBox* cbbVolumn = nullptr;

  void cbbACdcChange(int index);
  void cbbSRateChange(int index);
  void cbbABitrateChange(int index);
  void cbbAChanelChange(int index);
  void cbbVolumnChange(int index);

 signals:
  // The item list should refresh its size estimates.
  void sizeEstimatesChanged();
  // The quick panel should show the job again.
  void quickParamsChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  profiles::TMediaInfo* EditableJob() const;
  QList<QComboBox*> Lists() const;

  profiles::TPfDataAdapter& Adapter;
};

