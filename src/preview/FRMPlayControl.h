// The preview frame of the main window: plays the current item in a small video panel, with a start button over
// the picture, play/pause, stop, mute, volume, a seek bar with time texts, a display aspect choice and a
// snapshot button that saves the picture on display as a JPEG file into the output folder.
#pragma once
#include <QWidget>
#include <cstdint>
#include <memory>

#include "FFPlayer.h"
#include "PictureList.h"
#include "PlaybackController.h"

class QComboBox;
class QLabel;
class QSlider;
class QToolButton;
class TTrackBar;
class TVideoPanel;

namespace profiles {
class TMediaInfo;
class TPfDataAdapter;
}

class TPlayControlFrm : public QWidget {
  Q_OBJECT
 public:
  // Registers CurrentItemChanged as current-item listener in slot 1 and makes sure the media libraries are
  // loaded. The dispatcher delivers the player's events on this thread; it must outlive the frame.
  TPlayControlFrm(profiles::TPfDataAdapter& adapter, media::IDispatcher& dispatcher, QWidget* parent = nullptr);
  ~TPlayControlFrm() override;

  // Current-item listener (slot 1).
  void CurrentItemChanged(profiles::TMediaInfo* item);
  // false: stops and drops the player (before the effects editor opens its own, and when the main window
  // closes); true: a fresh player (after the editor has closed).
  void EnablePlayer(bool enabled);
  // Enables or disables the seek bar, aspect list, play/pause, stop, volume, snapshot and mute together.
  void ResetControlPanelState(bool enabled);

  // Event handlers.
  void sbtbtnCanPlayClick();
  void btnPlayPauseClick();
  void btnStopClick();
  void btnSilentClick();
  void btnSnapClick();
  void cbbScreenChange(int index);
  void strckbrProcessChange(int position);
  void strckbrVolumnChange(int position);
  // Press and release on the seek bar: the picture holds still while the thumb is held.
  void strckbrProcessMouseDown();
  void strckbrProcessMouseUp();
  void FFPlayerFileOpen(int64_t duration, int width, int height, int& screenWidth, int& screenHeight);
  void FFPlayerPosition(int64_t pts);
  // The player has played every stream to its end.
  void FFPlayerEnd();

  // The display aspect given to the player for an entry of cbbScreen.
  static float AspectOf(int index);

  // For the main window and tests.
  media::TFFPlayer* Player() const { return Playback->Player(); }
  profiles::TMediaInfo* Item() const { return CurrentItem; }
  int64_t MediaDuration() const { return Playback->MediaDuration(); }
  bool Muted() const { return Playback->Muted(); }

  QLabel* lblPreview = nullptr;
  QComboBox* cbbScreen = nullptr;
  TVideoPanel* spnlPlay = nullptr;
  QToolButton* sbtbtnCanPlay = nullptr;
  QLabel* lblTime = nullptr;
  QLabel* lblSp1 = nullptr;
  QLabel* lblDuration = nullptr;
  TTrackBar* strckbrProcess = nullptr;
  QToolButton* btnPlayPause = nullptr;
  QToolButton* btnStop = nullptr;
  QToolButton* btnSilent = nullptr;
  QSlider* strckbrVolumn = nullptr;
  QToolButton* btnSnap = nullptr;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void BuildControls();
  // The aspect list is at least 86 wide, and as wide as its longest text needs in the style in use.
  void FitAspectList();
  void LoadLibraries();
  // What the preview adds to an opened file: the log lines and the controls.
  void FileOpened(int64_t duration, int width, int height);

  profiles::TPfDataAdapter& Adapter;
  profiles::TMediaInfo* CurrentItem = nullptr;
  ui::TPictureList Control16;  // slphmglstControl16_d: 0 stop, 1 pause, 2 play, 3 snapshot, 4 muted, 5 sound
  ui::TPictureList Main64;     // 0 big play, 1 hovered
  // Goes before the controls: the player's threads draw into spnlPlay.
  std::unique_ptr<ui::TPlaybackController> Playback;
};
