#include "PlaybackController.h"

#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include "PlaybackMath.h"
#include "TrackBar.h"
#include "UiText.h"
#include "VideoPanel.h"

namespace ui {

TPlaybackController::TPlaybackController(const TPlaybackControls& controls, const TPictureList& pictures,
                                         media::IDispatcher& dispatcher)
    : C(controls), Pictures(pictures), Dispatcher(dispatcher) {
  CreatePlayer();
}

TPlaybackController::~TPlaybackController() { ReleasePlayer(); }

void TPlaybackController::CreatePlayer() {
  FFPlayer = std::make_unique<media::TFFPlayer>(Dispatcher);
  FFPlayer->OnFileOpen = [this](int64_t d, int w, int h, int& sw, int& sh) { FileOpen(d, w, h, sw, sh); };
  FFPlayer->OnPosition = [this](int64_t pts) { Position(pts); };
  FFPlayer->OnEnd = [this] { End(); };
  ApplySettings();
}

void TPlaybackController::ReleasePlayer() {
  if (!FFPlayer) return;
  FFPlayer->Stop(true);
  FFPlayer.reset();
}

void TPlaybackController::ApplySettings() {
  if (!FFPlayer) return;
  FFPlayer->AspectRatio = Aspect;
  FFPlayer->Mute = MuteOn;
  FFPlayer->AudioVolume = C.Volume->value();  // the slider shows what the player plays at
}

bool TPlaybackController::Open(const std::string& fileName) {
  UserPaused = HeldByBar = false;
  if (!FFPlayer) return false;
  ApplySettings();
  return FFPlayer->Open(fileName, C.Surface, false);
}

void TPlaybackController::ShowStarted() {
  SetPicture(C.PlayPause, Pictures, cpPause);
  C.CanPlay->hide();
}

bool TPlaybackController::TogglePause() {
  if (C.SeekBar->value() == 0 && !C.Stop->isEnabled()) return false;
  if (FFPlayer) FFPlayer->TogglePause();
  const bool pausing = PictureOf(C.PlayPause) == cpPause;
  SetPicture(C.PlayPause, Pictures, pausing ? cpPlay : cpPause);
  if (pausing) C.Stop->setEnabled(true);  // a held picture can always be stopped
  UserPaused = pausing;
  if (!UserPaused) EndIfEnded();  // resumed at the end
  return true;
}

void TPlaybackController::Stop() {
  Halt();
  C.Time->setText(QStringLiteral("00:00:00"));  // with the thumb, back at the start
  C.CanPlay->show();
  SetPicture(C.PlayPause, Pictures, cpPlay);
  SetControlsEnabled(false);
  C.PlayPause->setEnabled(true);
}

void TPlaybackController::Close() {
  Halt();
  Duration = 0;
}

void TPlaybackController::Halt() {
  UserPaused = HeldByBar = false;
  if (FFPlayer) FFPlayer->Stop(true);
  C.Surface->Refresh();  // the last picture goes
  C.SeekBar->SetQuietly(0);
}

void TPlaybackController::SetControlsEnabled(bool enabled) {
  C.SeekBar->setEnabled(enabled);
  C.PlayPause->setEnabled(enabled);
  C.Stop->setEnabled(enabled);
  C.Volume->setEnabled(enabled && !MuteOn);  // muted, the volume has nothing to say
  C.Silent->setEnabled(enabled);
  for (QWidget* w : C.Together) w->setEnabled(enabled);
}

void TPlaybackController::ToggleMute() {
  // The controller holds the mute state, so that a new player gets it too.
  MuteOn = !MuteOn;
  SetPicture(C.Silent, Pictures, MuteOn ? cpMuted : cpSoundOn);
  C.Volume->setEnabled(!MuteOn);
  if (FFPlayer) FFPlayer->Mute = MuteOn;
}

void TPlaybackController::SetVolume(int volume) {
  if (FFPlayer) FFPlayer->AudioVolume = volume;
}

void TPlaybackController::SetAspect(float aspect) {
  Aspect = aspect;
  if (FFPlayer) FFPlayer->AspectRatio = aspect;
}

void TPlaybackController::Seek(int position) {
  // Only the user moves the bar: the controller sets it quietly.
  if (FFPlayer) FFPlayer->Seek(playback::SeekTarget(Duration, position, C.SeekBar->maximum()));
}

void TPlaybackController::SeekBarPressed() {
  if (!FFPlayer || UserPaused || HeldByBar) return;
  const media::TPlayState state = FFPlayer->State();
  if (state != media::psPlay && state != media::psResume) return;
  FFPlayer->TogglePause();
  HeldByBar = true;
}

void TPlaybackController::SeekBarReleased() {
  if (!HeldByBar) return;
  HeldByBar = false;
  if (!FFPlayer) return;
  FFPlayer->TogglePause();
  EndIfEnded();  // the thumb was let go at the end
}

void TPlaybackController::FileOpen(int64_t duration, int width, int height, int& screenWidth, int& screenHeight) {
  screenWidth = C.Surface->width();
  screenHeight = C.Surface->height();
  Duration = duration;
  C.Duration->setText(Q(playback::TimeText(duration)));
  C.Time->setText(QStringLiteral("00:00:00"));
  TTrackBar* bar = C.SeekBar;
  bar->setTickInterval(C.TickInterval);
  bar->setMaximum(bar->width());  // one step per pixel
  bar->SetSelStart(0);
  bar->SetSelEnd(0);
  bar->SetThumbVisible(duration > 0);
  bar->SetQuietly(0);
  emit fileOpened(duration, width, height);
}

void TPlaybackController::Position(int64_t pts) {
  C.Time->setText(Q(playback::TimeText(pts)));
  // The thumb follows the player, except while the user holds it.
  if (pts >= 0 && Duration > 0 && !C.SeekBar->isSliderDown())
    C.SeekBar->SetQuietly(playback::BarPosition(pts, C.SeekBar->maximum(), Duration));
  if (playback::ReachesEnd(pts, Duration)) EndOfPlayback();
}

void TPlaybackController::End() { EndOfPlayback(); }

void TPlaybackController::EndOfPlayback() {
  // A picture the user holds at the end stays (the editor sets a trim end there); it ends with the resume.
  if (UserPaused || HeldByBar) return;
  Stop();
}

void TPlaybackController::EndIfEnded() {
  if (FFPlayer && FFPlayer->State() == media::psEnd) Stop();
}

int64_t TPlaybackController::ThumbTime() const {
  return playback::ThumbTime(C.SeekBar->value(), C.SeekBar->maximum(), Duration);
}

}  // namespace ui
