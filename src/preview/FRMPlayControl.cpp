/*
 * Plays the current media item in a small panel of fixed size and keeps the buttons, seek bar and
 * time texts in step with the player. A new item from the adapter only closes the old playback;
 * the file is opened when a play button is clicked, and the player's events then drive the length,
 * the thumb and the end. UserPaused and HeldByBar tell a pause by the user from one by the pressed
 * seek bar. Mute, volume and aspect are kept in the frame, because the player can be destroyed and
 * created anew.
 */
#include "FRMPlayControl.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

#include "FRMTrackBar.h"
#include "FRMVideoPanel.h"
#include "UnitPfDataAdapter.h"
#include "UnitTools.h"

using previewui::Q;
using previewui::SetPicture;

namespace {

constexpr int kFrameWidth = 236;
constexpr int kFrameHeight = 270;

QToolButton* PictureButton(QWidget* parent, const QString& name, int w, int h) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setFixedSize(w, h);
  b->setIconSize(QSize(16, 16));
  b->setAutoRaise(true);
  // Without focus, a click on the button leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

TPlayControlFrm::TPlayControlFrm(profiles::TPfDataAdapter& adapter, media::IDispatcher& dispatcher,
                                 QWidget* parent)
    : QWidget(parent), Adapter(adapter), Dispatcher(dispatcher) {
  setObjectName("TPlayControlFrm");
  ErrorMessage = [](QWidget* p, const QString& text) {
    QMessageBox::critical(p, QCoreApplication::applicationName(), text);
  };
  // The order matters: BuildControls takes pictures from both lists, CreatePlayer reads the volume
  // slider and the aspect list, and the item listener uses the controls and the player.
  Control16.Load(Adapter.AppDir, "control16", 6);
  Main64.Load(Adapter.AppDir, "main64", 2);
  BuildControls();
  CreatePlayer();
  Adapter.RegisterItemListener(1, [this](profiles::TMediaInfo* item) { CurrentItemChanged(item); });
  if (!FFPlayer->AVLibLoaded()) LoadLibraries();
}

TPlayControlFrm::~TPlayControlFrm() {
  // The listener captures this frame, so its slot is emptied before the player and the controls
  // go.
  Adapter.RegisterItemListener(1, nullptr);
  // The player's threads draw into spnlPlay: they end before the panel goes.
  FFPlayer.reset();
}

void TPlayControlFrm::BuildControls() {
  setFixedSize(kFrameWidth, kFrameHeight);

  lblPreview = new QLabel(QStringLiteral("视频预览"), this);
  lblPreview->setObjectName("lblPreview");
  lblPreview->setGeometry(8, 8, 120, 18);

  cbbScreen = new QComboBox(this);
  cbbScreen->setObjectName("cbbScreen");
  cbbScreen->setGeometry(kFrameWidth - 86 - 8, 5, 86, 22);
  cbbScreen->addItems({QStringLiteral("原始比例"), QStringLiteral("适应屏幕"), QStringLiteral("4:3 视图"),
                       QStringLiteral("16:9 视图"), QStringLiteral("1.85:1 视图"), QStringLiteral("2.35:1 视图")});
  cbbScreen->setCurrentIndex(0);
  cbbScreen->setEnabled(false);
  FitAspectList();
  // The activated signal comes only from a choice by the user, so setting the index in code does
  // not reach the player.
  connect(cbbScreen, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { cbbScreenChange(i); });

  spnlPlay = new TVideoPanel(this);
  spnlPlay->setObjectName("spnlPlay");
  spnlPlay->setGeometry(7, 32, 220, 157);
  spnlPlay->SetCaption(QStringLiteral("无视频"));

  sbtbtnCanPlay = new QToolButton(spnlPlay);
  sbtbtnCanPlay->setObjectName("sbtbtnCanPlay");
  sbtbtnCanPlay->setGeometry((220 - 70) / 2, (157 - 70) / 2, 70, 70);
  sbtbtnCanPlay->setIconSize(QSize(64, 64));
  {
    QIcon icon(Main64.Get(0));
    // The second picture is the icon's active state, shown while the mouse is over the button.
    icon.addPixmap(Main64.Get(1), QIcon::Active);
    sbtbtnCanPlay->setIcon(icon);
  }
  sbtbtnCanPlay->setAutoRaise(true);
  sbtbtnCanPlay->setStyleSheet("QToolButton { border: none; background: transparent; }");
  sbtbtnCanPlay->setCursor(Qt::PointingHandCursor);
  sbtbtnCanPlay->setToolTip(QStringLiteral("开始播放"));
  sbtbtnCanPlay->setFocusPolicy(Qt::NoFocus);
  sbtbtnCanPlay->hide();
  connect(sbtbtnCanPlay, &QToolButton::clicked, this, [this] { sbtbtnCanPlayClick(); });

  lblTime = new QLabel(QStringLiteral("00:00:00"), this);
  lblTime->setObjectName("lblTime");
  lblTime->setGeometry(60, 192, 54, 16);
  lblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblSp1 = new QLabel(QStringLiteral("/"), this);
  lblSp1->setObjectName("lblSp1");
  lblSp1->setGeometry(116, 192, 8, 16);
  lblSp1->setAlignment(Qt::AlignCenter);
  lblDuration = new QLabel(QStringLiteral("00:00:00"), this);
  lblDuration->setObjectName("lblDuration");
  lblDuration->setGeometry(126, 192, 60, 16);

  strckbrProcess = new TTrackBar(this);
  strckbrProcess->setObjectName("strckbrProcess");
  strckbrProcess->setGeometry(6, 210, 224, 26);
  strckbrProcess->setRange(0, 10);
  strckbrProcess->setEnabled(false);
  connect(strckbrProcess, &QSlider::valueChanged, this, [this](int v) { strckbrProcessChange(v); });
  connect(strckbrProcess, &TTrackBar::mouseDown, this, [this] { strckbrProcessMouseDown(); });
  connect(strckbrProcess, &TTrackBar::mouseUp, this, [this] { strckbrProcessMouseUp(); });

  btnPlayPause = PictureButton(this, "btnPlayPause", 20, 20);
  btnPlayPause->move(8, 243);
  SetPicture(btnPlayPause, Control16, previewui::cpPlay);
  btnPlayPause->setEnabled(false);
  connect(btnPlayPause, &QToolButton::clicked, this, [this] { btnPlayPauseClick(); });

  btnStop = PictureButton(this, "btnStop", 20, 20);
  btnStop->move(30, 243);
  SetPicture(btnStop, Control16, previewui::cpStop);
  btnStop->setEnabled(false);
  connect(btnStop, &QToolButton::clicked, this, [this] { btnStopClick(); });

  btnSilent = PictureButton(this, "btnSilent", 20, 20);
  btnSilent->move(60, 243);
  SetPicture(btnSilent, Control16, previewui::cpSoundOn);
  btnSilent->setEnabled(false);
  connect(btnSilent, &QToolButton::clicked, this, [this] { btnSilentClick(); });

  strckbrVolumn = new QSlider(Qt::Horizontal, this);
  strckbrVolumn->setObjectName("strckbrVolumn");
  strckbrVolumn->setGeometry(82, 241, 100, 24);
  strckbrVolumn->setRange(0, 128);
  strckbrVolumn->setPageStep(10);
  strckbrVolumn->setTickInterval(20);
  strckbrVolumn->setTickPosition(QSlider::TicksBelow);
  // The start value is set before the signal is connected; a new player gets it through
  // ApplySettings instead.
  strckbrVolumn->setValue(64);
  strckbrVolumn->setEnabled(false);
  connect(strckbrVolumn, &QSlider::valueChanged, this, [this](int v) { strckbrVolumnChange(v); });

  btnSnap = PictureButton(this, "btnSnap", 36, 22);
  btnSnap->move(kFrameWidth - 36 - 8, 242);
  SetPicture(btnSnap, Control16, previewui::cpSnapshot);
  btnSnap->setToolTip(QStringLiteral("视频截图"));
  btnSnap->setEnabled(false);
  connect(btnSnap, &QToolButton::clicked, this, [this] { btnSnapClick(); });
}

// Widens the aspect list to its longest entry, keeping its right edge 8 pixels from the frame's,
// and gives the label the space left over. The arrow and borders take what the edit field does
// not: with a list 86 wide, a field of 62 and a longest text of 70, the width is 70 + 2 + 24 = 96,
// the list starts at 236 - 96 - 8 = 132 and the label gets 132 - 8 - 8 = 116. A shorter text
// leaves the minimum of 86.
void TPlayControlFrm::FitAspectList() {
  QStyleOptionComboBox opt;
  opt.initFrom(cbbScreen);
  const QRect field = cbbScreen->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField,
                                                        cbbScreen);
  int need = 0;
  for (int i = 0; i < cbbScreen->count(); ++i)
    need = std::max(need, cbbScreen->fontMetrics().horizontalAdvance(cbbScreen->itemText(i)));
  const int width = std::max(86, need + 2 + (cbbScreen->width() - field.width()));
  cbbScreen->setGeometry(kFrameWidth - width - 8, 5, width, 22);
  lblPreview->resize(std::max(0, cbbScreen->x() - 8 - lblPreview->x()), lblPreview->height());
}

void TPlayControlFrm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new skin or font reaches the list after this frame: fit it once all have taken it.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
    QMetaObject::invokeMethod(this, [this] { FitAspectList(); }, Qt::QueuedConnection);
}

// The handlers are attached and the settings copied for each new player, since it knows nothing of
// what its predecessor was given.
void TPlayControlFrm::CreatePlayer() {
  FFPlayer = std::make_unique<media::TFFPlayer>(Dispatcher);
  FFPlayer->OnFileOpen = [this](int64_t d, int w, int h, int& sw, int& sh) { FFPlayerFileOpen(d, w, h, sw, sh); };
  FFPlayer->OnPosition = [this](int64_t pts) { FFPlayerPosition(pts); };
  FFPlayer->OnEnd = [this] { FFPlayerEnd(); };
  ApplySettings();
}

void TPlayControlFrm::ApplySettings() {
  if (!FFPlayer) return;
  FFPlayer->AspectRatio = AspectOf(cbbScreen->currentIndex());
  FFPlayer->Mute = MuteOn;
  FFPlayer->AudioVolume = strckbrVolumn->value();
}

// Needs an existing player, so it is called after CreatePlayer. A failure is only logged and the
// frame stays usable.
void TPlayControlFrm::LoadLibraries() {
  if (!FFPlayer->LoadAVLib(Adapter.AppDir + Adapter.LibDirName)) Adapter.AddLogLine(FFPlayer->LastErrMsg());
}

void TPlayControlFrm::StopPlayer() {
  // The player is null after EnablePlayer(false), so this and the other handlers test for it.
  if (FFPlayer) FFPlayer->Stop(true);
}

void TPlayControlFrm::ResetControlPanelState(bool enabled) {
  strckbrProcess->setEnabled(enabled);
  cbbScreen->setEnabled(enabled);
  btnPlayPause->setEnabled(enabled);
  btnStop->setEnabled(enabled);
  strckbrVolumn->setEnabled(enabled && !MuteOn);  // muted, the volume has nothing to say
  btnSnap->setEnabled(enabled);
  btnSilent->setEnabled(enabled);
}

void TPlayControlFrm::CurrentItemChanged(profiles::TMediaInfo* item) {
  // A pause belongs to the old item. With Duration at 0, FFPlayerPosition leaves the thumb alone
  // until a file has been opened.
  UserPaused = HeldByBar = false;
  Duration = 0;
  // The time texts are the new item's: its start, and its length as the probe found it.
  lblTime->setText(QStringLiteral("00:00:00"));
  lblDuration->setText(Q(preview::TimeText(item && item->SourceDuration > 0 ? item->SourceDuration : 0)));
  if (item) {
    // Whatever was open is closed, also a file that has played to its end (its picture and controls would
    // otherwise stay with the new item).
    StopPlayer();
    spnlPlay->Refresh();
    ResetControlPanelState(false);
    // Set quietly, because an ordinary change of value would run strckbrProcessChange and seek.
    strckbrProcess->SetQuietly(0);
    sbtbtnCanPlay->show();
    spnlPlay->SetCaption(QString());
    CurrentItem = item;
    return;
  }
  StopPlayer();
  strckbrProcess->SetQuietly(0);
  spnlPlay->Refresh();
  sbtbtnCanPlay->hide();
  spnlPlay->SetCaption(QStringLiteral("无视频"));
  ResetControlPanelState(false);
  CurrentItem = nullptr;
  // The position event stays attached: the next item plays with a live time text, seek bar and end check.
}

// Switching off destroys the player, not just the playback; switching on builds a new one and
// loads the libraries for it. The panel is refreshed only once the player is gone.
void TPlayControlFrm::EnablePlayer(bool enabled) {
  if (!enabled) {
    if (FFPlayer) {
      FFPlayer->Stop(true);
      FFPlayer.reset();
    }
    spnlPlay->Refresh();
    sbtbtnCanPlay->show();
    ResetControlPanelState(false);
    return;
  }
  CreatePlayer();
  LoadLibraries();
}

void TPlayControlFrm::sbtbtnCanPlayClick() {
  UserPaused = HeldByBar = false;
  if (FFPlayer && CurrentItem) {
    // Settings go in before the file is opened, so that playback starts with the current mute,
    // volume and aspect.
    ApplySettings();
    if (!FFPlayer->Open(CurrentItem->FileName, spnlPlay, false)) Adapter.AddLogLine(FFPlayer->LastErrMsg());
  }
  SetPicture(btnPlayPause, Control16, previewui::cpPause);
  sbtbtnCanPlay->hide();
}

void TPlayControlFrm::FFPlayerFileOpen(int64_t duration, int width, int height, int& screenWidth,
                                       int& screenHeight) {
  const std::string durationText = preview::TimeText(duration);
  Adapter.AddLogLine(FFPlayer->FileInfoText());
  char line[160];
  std::snprintf(line, sizeof line, "Duration: %s, Resolution: %dx%d", durationText.c_str(), width, height);
  Adapter.AddLogLine(line);
  // The two references are answers to the player: the size of the panel it draws on.
  screenWidth = spnlPlay->width();
  screenHeight = spnlPlay->height();
  Duration = duration;
  // The length the player reports replaces the one the probe gave in CurrentItemChanged.
  lblDuration->setText(Q(durationText));
  lblTime->setText(QStringLiteral("00:00:00"));
  ResetControlPanelState(true);
  strckbrProcess->setTickInterval(5);
  strckbrProcess->setTickPosition(QSlider::TicksBelow);
  // One step per pixel of the bar, 224 at its built width; finer steps could not be seen.
  // FFPlayerPosition and strckbrProcessChange both pass this maximum on to convert between steps
  // and time.
  strckbrProcess->setMaximum(strckbrProcess->width());
  strckbrProcess->SetSelStart(0);
  strckbrProcess->SetSelEnd(0);
  // A file of unknown length has no position to show, so the thumb is hidden.
  strckbrProcess->SetThumbVisible(duration > 0);
  strckbrProcess->SetQuietly(0);
}

void TPlayControlFrm::FFPlayerPosition(int64_t pts) {
  lblTime->setText(Q(preview::TimeText(pts)));
  // The thumb follows the player, except while the user holds it.
  if (pts >= 0 && Duration > 0 && !strckbrProcess->isSliderDown())
    strckbrProcess->SetQuietly(preview::BarPosition(pts, strckbrProcess->maximum(), Duration));
  // The end check comes last: it may stop the playback and put the thumb back to 0, which the
  // lines above would otherwise overwrite.
  if (preview::ReachesEnd(pts, Duration)) EndOfPlayback();
}

void TPlayControlFrm::FFPlayerEnd() { EndOfPlayback(); }

// Reached from the position event and from the player's end event. While the user has paused or
// holds the bar, the end is passed over, so that dragging to the end does not close the file under
// the mouse; EndIfEnded catches up when playback goes on.
void TPlayControlFrm::EndOfPlayback() {
  if (UserPaused || HeldByBar) return;
  btnStopClick();
}

void TPlayControlFrm::EndIfEnded() {
  if (FFPlayer && FFPlayer->State() == media::psEnd) btnStopClick();
}

void TPlayControlFrm::strckbrProcessChange(int position) {
  // Only the user moves the bar: the frame sets it quietly.
  if (FFPlayer) FFPlayer->Seek(preview::SeekTarget(Duration, position, strckbrProcess->maximum()));
}

void TPlayControlFrm::strckbrProcessMouseDown() {
  // Pressing holds the picture while the thumb is dragged; releasing lets it go on. A picture the user has
  // paused stays paused.
  if (!FFPlayer || UserPaused || HeldByBar) return;
  const media::TPlayState state = FFPlayer->State();
  // TogglePause only flips the state: called on a picture that is not running, it could start it
  // instead of holding it.
  if (state != media::psPlay && state != media::psResume) return;
  FFPlayer->TogglePause();
  HeldByBar = true;
}

void TPlayControlFrm::strckbrProcessMouseUp() {
  if (!HeldByBar) return;
  // The flag is cleared before playback resumes, so that an end event from then on is no longer
  // passed over.
  HeldByBar = false;
  if (!FFPlayer) return;
  FFPlayer->TogglePause();
  EndIfEnded();  // the thumb was let go at the end
}

// Serves the stop button and the end of playback alike. It leaves the thumb at 0 and the stop
// button disabled, which is how btnPlayPauseClick recognises that the next click must open the
// file again.
void TPlayControlFrm::btnStopClick() {
  UserPaused = HeldByBar = false;
  StopPlayer();
  spnlPlay->Refresh();
  sbtbtnCanPlay->show();
  strckbrProcess->SetQuietly(0);
  SetPicture(btnPlayPause, Control16, previewui::cpPlay);
  ResetControlPanelState(false);
  // Has to follow the line above, which disables this button with the others; playback could not
  // be restarted from it otherwise.
  btnPlayPause->setEnabled(true);
}

void TPlayControlFrm::btnPlayPauseClick() {
  // The thumb alone is not enough: it also stands at 0 just after the start, but then the stop
  // button is enabled and the click pauses.
  if (strckbrProcess->value() == 0 && !btnStop->isEnabled()) {
    sbtbtnCanPlayClick();
    return;
  }
  if (FFPlayer) FFPlayer->TogglePause();
  // The picture on the button serves as the state. Showing cpPause means playing, so the click
  // changes it to cpPlay and sets UserPaused; the next click reverses both.
  const bool showedPause = previewui::PictureOf(btnPlayPause) == previewui::cpPause;
  SetPicture(btnPlayPause, Control16, showedPause ? previewui::cpPlay : previewui::cpPause);
  UserPaused = showedPause;
  if (!UserPaused) EndIfEnded();  // resumed at the end
}

void TPlayControlFrm::btnSilentClick() {
  // The frame holds the mute state, so that a new player gets it too.
  MuteOn = !MuteOn;
  SetPicture(btnSilent, Control16, MuteOn ? previewui::cpMuted : previewui::cpSoundOn);
  strckbrVolumn->setEnabled(!MuteOn);
  if (FFPlayer) FFPlayer->Mute = MuteOn;
}

void TPlayControlFrm::strckbrVolumnChange(int position) {
  if (FFPlayer) FFPlayer->AudioVolume = position;
}

// The cases follow the order of the entries in cbbScreen. Entries 2 to 5 give width divided by
// height, for example 16 / 9 = 1.78 for entry 3; 0 and -1 are no ratios but codes for the original
// proportions and for fitting the screen. An index outside the list gives 0.
float TPlayControlFrm::AspectOf(int index) {
  switch (index) {
    case 1:
      return -1.0f;
    case 2:
      return 4.0f / 3.0f;
    case 3:
      return 16.0f / 9.0f;
    case 4:
      return 1.85f;
    case 5:
      return 2.35f;
    default:
      return 0.0f;
  }
}

void TPlayControlFrm::cbbScreenChange(int index) {
  if (FFPlayer) FFPlayer->AspectRatio = AspectOf(index);
}

void TPlayControlFrm::btnSnapClick() {
  if (!FFPlayer) return;
  media::TBitmap bmp;
  FFPlayer->CurrentFrame(bmp);
  if (bmp.Width <= 0 || bmp.Height <= 0) return;  // audio only, or nothing on display: nothing to save
  // The image uses the pixels of bmp without copying them, so bmp must live until the save is
  // done. The stride is passed because rows may be padded: 101 pixels of 3 bytes are 303 bytes,
  // but a row may take 304.
  const QImage image(bmp.Pixels.data(), bmp.Width, bmp.Height, bmp.Stride, QImage::Format_RGB888);
  std::string dir = Adapter.OutputDir;
  // Both "/out" and "/out/" end up as "/out/". The empty test must come first, because back() on
  // an empty string is undefined.
  if (dir.empty() || dir.back() != '/') dir += '/';
  const std::string path = dir + profiles::TPFTools::RandomName() + ".jpg";
  if (!image.save(Q(path), "JPG")) {
    ErrorMessage(this, QStringLiteral("截图保存失败: ") + Q(path));
    return;
  }
  Adapter.SetLogText("截图成功: " + path);
}
