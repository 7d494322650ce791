// The quick parameter panel: the current item's profile and four coarse choices (aspect, frame size, video and
// audio quality) written at once into the current job only.
#pragma once
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <functional>

#include "UnitPfDataAdapter.h"

class TQuickParamsFrm : public QFrame {
  Q_OBJECT
 public:
  // Registers the frame as current-item listener (slot 3) and profile listener (slot 2).
  explicit TQuickParamsFrm(profiles::TPfDataAdapter& adapter, QWidget* parent = nullptr);

  // keep false: back to the empty look first; then the four lists follow enabled.
  void ResetControlsState(bool keep, bool enabled);
  // Shows the current job; with no current item the four lists are disabled.
  void FillControlData();
  void CurrentItemChanged(profiles::TMediaInfo* item);
  void CurrentProfileChanged(profiles::TProfile* profile);

  // Seams the main window wires. After a change: the item list's RefreshSizeEstimates, and the detailed
  // panel's RefreshVideoSection or RefreshAudioSection.
  std::function<void()> OnRefreshSizeEstimates;
  std::function<void()> OnVideoSectionChanged;
  std::function<void()> OnAudioSectionChanged;

  QSize sizeHint() const override { return QSize(236, 350); }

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

 private:
  // The current job when the panel may change it: present, with a profile, not converting.
  profiles::TMediaInfo* EditableJob() const;
  void AfterChange(const std::function<void()>& section);

  profiles::TPfDataAdapter& Adapter;
};

