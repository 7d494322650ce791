// The audio section of the detailed panel: the audio codec entry, its choices, and the volume.
#pragma once
#include <QComboBox>
#include <QFrame>
#include <functional>

#include "FRMParamStripes.h"
#include "UnitPfDataAdapter.h"

class TParamAudioFrm : public QFrame {
  Q_OBJECT
 public:
  explicit TParamAudioFrm(profiles::TPfDataAdapter& adapter, QWidget* parent = nullptr);

  void FillControlData();
  // The sub-lists from the job's audio entry; the volume keeps its last choice.
  void FillAudioSubItemData();
  void SetControlsState(bool clear, bool enabled);

  std::function<void()> OnRefreshSizeEstimates;
  std::function<void()> OnQuickParamsChanged;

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

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  profiles::TMediaInfo* EditableJob() const;
  QList<QComboBox*> Lists() const;

  profiles::TPfDataAdapter& Adapter;
};

