// The modal effects editor of the current item: its own player in the preview area, a trim taken from the seek
// bar, crop margins drawn with the mouse in the edit area, and a text watermark. Every set, Apply and Reset
// button writes straight into the item's effect entities.
// The window is split over three files: FMEffects.cpp (window, player, trim, Done, Clear all),
// FMEffectsCrop.cpp (crop frame and masks) and FMEffectsWatermark.cpp (watermark tab and sample).
#pragma once
#include <QColor>
#include <QDialog>
#include <QFont>
#include <cstdint>
#include <memory>
#include <optional>

#include "CropGeometry.h"
#include "FFPlayer.h"
#include "PictureList.h"
#include "PlaybackController.h"
#include "TrimLogic.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPainter;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TPaintBox;
class TShape;
class TTrackBar;
class TVideoPanel;

namespace profiles {
class TMediaInfo;
class TPfDataAdapter;
}

class TEffectForm : public QDialog {
  Q_OBJECT
 public:
  // The dispatcher delivers the player's events on this thread; it must outlive the window. The window never
  // loads the media libraries: the preview frame has loaded them for the process.
  TEffectForm(profiles::TPfDataAdapter& adapter, media::IDispatcher& dispatcher, QWidget* parent = nullptr);
  ~TEffectForm() override;

  // Index of the tab shown first: 0 duration, 1 crop, 2 watermark.
  int Mode = 0;

  void FormCreate();
  // Opens the current item in the player and shows its stored effects. Run once, when the window is first shown.
  void FormShow();
  // Stops and drops the player; the window may close.
  bool FormCloseQuery();
  void LoadItemEffects();
  void SetPlayControlsState(bool enabled);
  void ApplyDuration();
  void ResetDuration();
  void ApplyMargins();
  void ResetMargins();
  void ApplyWatermark();
  void ResetWatermark();

  // Playback and trim.
  void btnPlayPauseClick();
  void btnStopClick();
  void sbtbtnCanPlayClick();
  void btnSilentClick();
  void strckbrVolumnChange(int position);
  void strckbrProcessChange(int position);
  // Press and release on the seek bar: the picture holds still while the thumb is held.
  void strckbrProcessMouseDown();
  void strckbrProcessMouseUp();
  void FFPlayerFileOpen(int64_t duration, int width, int height, int& screenWidth, int& screenHeight);
  void FFPlayerPosition(int64_t pts);
  // The player has played every stream to its end.
  void FFPlayerEnd();
  void btnSetBeginClick();
  void btnSetEndClick();
  void sbtbtnDuraOKClick() { ApplyDuration(); }
  void sbtbtnDuraCancelClick() { ResetDuration(); }
  void btnAllEffectClick();
  void btnClearallClick();

  // Crop (mouse positions in frame coordinates).
  void pbPreviewPaint(QPainter& painter);
  void pbPreviewMouseDown(Qt::MouseButton button, int x, int y);
  void pbPreviewMouseMove(Qt::MouseButtons buttons, int x, int y);
  void pbPreviewMouseUp(Qt::MouseButton button, int x, int y);
  void editTopChange(const QString& text);
  void sbtbtnMarOKClick() { ApplyMargins(); }
  void sbtbtnMarCancelClick() { ResetMargins(); }

  // Watermark.
  void chkAlowWMClick();
  void editWMContentChange();
  void editWRTopChange();
  void editWRLeftChange();
  void btnWMFontClick();
  void sbtbtnWMOKClick() { ApplyWatermark(); }
  void sbtbtnWMCancelClick() { ResetWatermark(); }

  // State, for the main window and tests.
  profiles::TMediaInfo* Item() const { return CurrentItem; }
  media::TFFPlayer* Player() const { return Playback->Player(); }
  int64_t MediaDuration() const { return Playback->MediaDuration(); }
  int64_t ThumbTime() const { return Playback->ThumbTime(); }
  const preview::TTrim& Trim() const { return TrimPoints; }
  const preview::TCropDrag& CropDrag() const { return Drag; }
  // Where the item's picture lies in both areas: upright, in its own aspect, between bars.
  const preview::TRect& PictureRect() const { return Drag.Bounds; }
  bool FontChosen() const { return HasChosenFont; }
  bool Muted() const { return Playback->Muted(); }
  QFont SampleFont() const;
  QColor SampleColor() const { return SampleTextColor; }

  QLabel* lblOVdo = nullptr;
  QLabel* lblEVdo = nullptr;
  TVideoPanel* spnlOriginalVdo = nullptr;
  QToolButton* sbtbtnCanPlay = nullptr;
  TVideoPanel* spnlOpparea = nullptr;
  TTrackBar* strckbrProcess = nullptr;
  QToolButton* btnPlayPause = nullptr;
  QToolButton* btnStop = nullptr;
  QPushButton* btnSetBegin = nullptr;
  QPushButton* btnSetEnd = nullptr;
  QToolButton* btnSilent = nullptr;
  QSlider* strckbrVolumn = nullptr;
  QLabel* lblTime = nullptr;
  QLabel* lblSp1 = nullptr;
  QLabel* lblDuration = nullptr;
  QTabWidget* lTSPageEffect = nullptr;
  QWidget* tsDuration = nullptr;
  QWidget* tsMargin = nullptr;
  QWidget* tsWarterM = nullptr;
  QPushButton* btnAllEffect = nullptr;
  QPushButton* btnClearall = nullptr;

  // Duration tab.
  QLabel* lblDurTips = nullptr;
  QLabel* lblStartT = nullptr;
  QLineEdit* sTimePickerStart = nullptr;
  QLabel* lblEndT = nullptr;
  QLineEdit* sTimePickerEnd = nullptr;
  QPushButton* sbtbtnDuraOK = nullptr;
  QPushButton* sbtbtnDuraCancel = nullptr;

  // Crop tab and its pieces in the two areas.
  TPaintBox* pbPreview = nullptr;
  TShape* Shape1 = nullptr;
  QWidget* spnlhideTop = nullptr;
  QWidget* spnlhideLeft = nullptr;
  QWidget* spnlhideRight = nullptr;
  QWidget* spnlhideBtm = nullptr;
  QLabel* lblClipTips = nullptr;
  QLabel* lblMarTop = nullptr;
  QLineEdit* editTop = nullptr;
  QLabel* lblMarLeft = nullptr;
  QLineEdit* editLeft = nullptr;
  QLabel* lblMarRight = nullptr;
  QLineEdit* editRight = nullptr;
  QLabel* lblMarBtm = nullptr;
  QLineEdit* editBtm = nullptr;
  QPushButton* sbtbtnMarOK = nullptr;
  QPushButton* sbtbtnMarCancel = nullptr;

  // Watermark tab and the sample.
  QCheckBox* chkAlowWM = nullptr;
  QLineEdit* editWMContent = nullptr;
  QPushButton* btnWMFont = nullptr;
  QLabel* lblWMTop = nullptr;
  QSpinBox* editWRTop = nullptr;
  QLabel* lblper1 = nullptr;
  QLabel* lblWMLeft = nullptr;
  QSpinBox* editWRLeft = nullptr;
  QLabel* lblper2 = nullptr;
  QPushButton* sbtbtnWMOK = nullptr;
  QPushButton* sbtbtnWMCancel = nullptr;
  QLabel* lblWMInfo = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // Every way of closing passes here. Done accepts; the close box and Escape cancel: the item's effects go back
  // to what they were when the window was shown.
  void done(int result) override;

 private:
  void BuildWindow();
  void BuildDurationTab();
  void BuildCropTab();
  void BuildWatermarkTab();
  void OpenItem();
  void KeepItemEffects();
  void RestoreItemEffects();
  // Trim points set in this window that the item's duration effect does not hold yet.
  bool TrimUnapplied() const;
  // Crop: frame, band, masks and margin fields from the drag state.
  void ShowFrame();
  void ShowBand();
  void ShowMasks();
  void WriteMarginFields();
  void ShowStoredCrop();
  void FitItemPicture();
  // Watermark.
  void PlaceSample();
  void SetSampleFont(const QFont& font, const QColor& color);
  void ShowStoredWatermark();

  profiles::TPfDataAdapter& Adapter;
  profiles::TMediaInfo* CurrentItem = nullptr;
  // The item's effects as they were when the window was shown, for a cancel.
  bool EffectsKept = false;
  std::optional<profiles::TDurationEft> KeptDuration;
  std::optional<profiles::TCropEft> KeptCrop;
  std::optional<profiles::TWarterMarkEft> KeptWatermark;
  preview::TTrim TrimPoints;
  preview::TCropDrag Drag;
  bool Shown = false;
  bool HasChosenFont = false;
  QFont ChosenFont;
  QColor ChosenColor;
  QFont SampleTextFont;
  QColor SampleTextColor{0, 0, 0};
  ui::TPictureList Control16;
  ui::TPictureList Main64;
  // Goes before the controls: the player's threads draw into the preview area.
  std::unique_ptr<ui::TPlaybackController> Playback;
};
