// The detailed parameter panel: collapsible sections with every choice the current item's profile offers, kept in
// step with the quick panel. Every choice goes into the current job only.
#pragma once
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <array>

#include "FRMParamAudio.h"
#include "FRMParamCommen.h"
#include "FRMParamMetadata.h"
#include "FRMParamVideo.h"
#include "UnitPfDataAdapter.h"

class TAllParamsFrm : public QFrame {
  Q_OBJECT
 public:
  enum { secCommen = 0, secVideo = 1, secAudio = 2, secMetadata = 3, SectionCount = 4 };

  // Registers the panel as current-item listener (slot 5) and profile listener (slot 5); opens the three sections
  // that are always shown.
  explicit TAllParamsFrm(profiles::TPfDataAdapter& adapter, QWidget* parent = nullptr);
  // Leaves the adapter's listener slots.
  ~TAllParamsFrm() override;

  void CurrentItemChanged(profiles::TMediaInfo* item);
  void CurrentProfileChanged(profiles::TProfile* profile);
  void UpdateMetadataSection();
  void FillSections();
  void SetSectionsState(bool clear, bool enabled);
  void RefreshVideoSection();
  void RefreshAudioSection();

  // The section bar. A section's frame exists once the section has been opened.
  bool SectionShown(int index) const;
  bool SectionOpen(int index) const;
  void SetSectionOpen(int index, bool open);
  QToolButton* SectionHeader(int index) const { return Sections.at(static_cast<size_t>(index)).Header; }
  TParamCommenFrm* CommenFrm() const { return Commen; }
  TParamVideoFrm* VideoFrm() const { return Video; }
  TParamAudioFrm* AudioFrm() const { return Audio; }
  TParamMetadataFrm* MetadataFrm() const { return Metadata; }

  QSize sizeHint() const override { return QSize(234, 628); }

  QLabel* panelAPHeader = nullptr;
  QFrame* panelAPFooter = nullptr;
  QScrollArea* scrlbxAPContent = nullptr;
  QWidget* sfrmbrParams = nullptr;

 signals:
  // After a choice, from any section: the item list's RefreshSizeEstimates, the quick panel's FillControlData.
  // The item list should refresh its size estimates.
  void sizeEstimatesChanged();
  // The quick panel should show the job again.
  void quickParamsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TSection {
    QToolButton* Header = nullptr;
    QWidget* Body = nullptr;  // holds the frame once it exists
    bool Shown = true;
  };
  void AddSection(int index, const QString& title);
  QWidget* CreateFrame(int index);
  void WireLists(QWidget* frame);

  profiles::TPfDataAdapter& Adapter;
  std::array<TSection, SectionCount> Sections;
  TParamCommenFrm* Commen = nullptr;
  TParamVideoFrm* Video = nullptr;
  TParamAudioFrm* Audio = nullptr;
  TParamMetadataFrm* Metadata = nullptr;
};

