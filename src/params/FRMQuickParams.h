// The quick parameter panel: the current item's profile and four coarse choices (aspect, frame size, video and
// audio quality) written at once into the current job and every other selected job that is not converting.
#pragma once
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <functional>
#include <vector>

#include "UnitPfDataAdapter.h"

class TQuickParamsFrm : public QFrame {
  Q_OBJECT
 public:
  // Registers the frame as current-item listener (slot 3) and profile listener (slot 2).
  explicit TQuickParamsFrm(profiles::TPfDataAdapter& adapter, QWidget* parent = nullptr);
  // Leaves the adapter's listener slots.
  ~TQuickParamsFrm() override;

  // keep false: back to the empty look first; then the four lists follow enabled.
  void ResetControlsState(bool keep, bool enabled);
  // Shows the current job; with no current item the four lists are disabled.
  void FillControlData();
  void CurrentItemChanged(profiles::TMediaInfo* item);
  void CurrentProfileChanged(profiles::TProfile* profile);

  QSize sizeHint() const override { return QSize(236, 350); }

  // The selected jobs in selection order; a choice applies to each of them that may change (see Targets).
  std::function<std::vector<profiles::TMediaInfo*>()> SelectedJobs;

  QLabel* spnlQPTitle = nullptr;
  QLabel* lblProname = nullptr;
  QPlainTextEdit* mmoProDescrip = nullptr;
  QLabel* lblScreen = nullptr;
  QComboBox* cbbScreen = nullptr;
  QLabel* lblFrmSize = nullptr;
  QComboBox* cbbFrmSize = nullptr;
  QLabel* lblVQuality = nullptr;
  QComboBox* cbbVQuality = nullptr;
  QLabel* lblAQuality = nullptr;
  QComboBox* cbbAQuality = nullptr;

  // User choices (activated, never a programmatic fill).
  void cbbScreenChange(int index);
  void cbbFrmSizeChange(int index);
  void cbbVQualityChange(int index);
  void cbbAQualityChange(int index);

 signals:
  // After a change, in this order: the item list's RefreshSizeEstimates, then the detailed panel's
  // RefreshVideoSection or RefreshAudioSection.
  // The item list should refresh its size estimates.
  void sizeEstimatesChanged();
  void videoSectionChanged();
  void audioSectionChanged();

 private:
  // The current job when the panel may change it: present, with a profile, not converting.
  profiles::TMediaInfo* EditableJob() const;
  // The current job first, then every other selected job that has a profile and is not converting.
  std::vector<profiles::TMediaInfo*> Targets(profiles::TMediaInfo& current) const;
  // The estimates first, then the section of the detailed panel that shows what changed.
  void AfterChange(void (TQuickParamsFrm::*sectionChanged)());

  profiles::TPfDataAdapter& Adapter;
};

