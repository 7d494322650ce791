// The playback rules of both players, the preview frame's and the effects editor's: start, play/pause, stop,
// the end of playback, mute and volume, the seek bar (held still while the user drags it), and the position and
// duration texts. The frame builds the controls and keeps its handlers; they lead here. The controller owns the
// player.
#pragma once
#include <QList>
#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

#include "FFPlayer.h"
#include "PictureList.h"

class QLabel;
class QSlider;
class QToolButton;
class QWidget;
class TTrackBar;
class TVideoPanel;

namespace ui {

// The controls one player is driven with. They belong to the frame and outlive the controller.
struct TPlaybackControls {
  TVideoPanel* Surface = nullptr;  // the player draws here
  QToolButton* CanPlay = nullptr;  // the start button over the picture
  TTrackBar* SeekBar = nullptr;
  QToolButton* PlayPause = nullptr;
  QToolButton* Stop = nullptr;
  QToolButton* Silent = nullptr;
  QSlider* Volume = nullptr;
  QLabel* Time = nullptr;
  QLabel* Duration = nullptr;
  QList<QWidget*> Together;  // the frame's own controls that are enabled and disabled with the playback ones
  int TickInterval = 5;      // of the seek bar once a file is open
};

class TPlaybackController : public QObject {
  Q_OBJECT
 public:
  // pictures: the 16-pixel control pictures (TControlPicture). The dispatcher delivers the player's events on
  // this thread and must outlive the controller. Starts with a player.
  TPlaybackController(const TPlaybackControls& controls, const TPictureList& pictures,
                      media::IDispatcher& dispatcher);
  // Stops the player first: its threads draw into the surface.
  ~TPlaybackController() override;

  // Null between a release and the next creation.
  media::TFFPlayer* Player() const { return FFPlayer.get(); }
  // A fresh player with the events attached and the mute, volume and aspect applied.
  void CreatePlayer();
  // Stops the player, waiting for its threads, and drops it.
  void ReleasePlayer();

  // Opens the file into the surface, not paused, with the mute, volume and aspect applied. False without a
  // player or when the open fails; the player's last-error text then says why.
  bool Open(const std::string& fileName);
  // What a start shows, whether or not the file opened: the pause picture, no start button.
  void ShowStarted();
  // Play / pause. False when nothing is open (the seek bar at 0 and stop disabled): the frame starts instead.
  bool TogglePause();
  // Stop, and the end of playback: the player closed, the start button shown, the bar at 0, the play picture,
  // every control disabled but play/pause.
  void Stop();
  // Closes the player for another item or none: no picture, the bar at 0, no duration. The frame sets the
  // controls.
  void Close();
  // The playback controls and the frame's own ones together; the volume stays disabled while muted.
  void SetControlsEnabled(bool enabled);
  void ToggleMute();
  void SetVolume(int volume);
  void SetAspect(float aspect);

  // The seek bar: a change by the user seeks; a press holds the picture still while the thumb is dragged and
  // the release lets it go on. A picture the user has paused stays paused.
  void Seek(int position);
  void SeekBarPressed();
  void SeekBarReleased();

  // The player's events; the frames' handlers of the same names lead here too.
  void FileOpen(int64_t duration, int width, int height, int& screenWidth, int& screenHeight);
  void Position(int64_t pts);
  void End();

  int64_t MediaDuration() const { return Duration; }
  // The media time at the thumb (the editor's trim points are taken there).
  int64_t ThumbTime() const;
  bool Muted() const { return MuteOn; }

 signals:
  // A file has opened and the controller has shown it; the frame adds what is its own.
  void fileOpened(qint64 duration, int width, int height);

 private:
  void ApplySettings();
  // The player stopped, no picture, the bar at 0.
  void Halt();
  // The end of playback, unless the user holds the picture (paused, or the thumb held): then it comes with the
  // resume.
  void EndOfPlayback();
  void EndIfEnded();

  TPlaybackControls C;
  TPictureList Pictures;
  media::IDispatcher& Dispatcher;
  std::unique_ptr<media::TFFPlayer> FFPlayer;
  int64_t Duration = 0;
  float Aspect = 0.0f;
  bool MuteOn = false;
  bool UserPaused = false;  // paused with play/pause
  bool HeldByBar = false;   // paused by a press on the seek bar
};

}  // namespace ui
