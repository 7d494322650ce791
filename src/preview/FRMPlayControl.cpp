/*
 * Builds the preview frame's fixed layout by hand and connects its widgets to a playback
 * controller, which does the actual playing. A new current item only closes the old file and shows
 * the start button; the file is opened when that button or play/pause is clicked. The controller's
 * fileOpened signal then leads to FileOpened, which logs the media details and enables the
 * controls. Most handlers only forward to Playback, so it must exist before any of them can run.
 */
#include "FRMPlayControl.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

#include "Dialogs.h"
#include "PlaybackMath.h"
#include "TrackBar.h"
#include "UiText.h"
#include "UnitPfDataAdapter.h"
#include "UnitTools.h"
#include "VideoPanel.h"

using ui::Q;
using ui::SetPicture;

namespace {

// The child positions below are absolute pixels chosen for this size, so changing it means moving
// them as well.
constexpr int kFrameWidth = 236;
constexpr int kFrameHeight = 270;

// The button takes no keyboard focus, so clicking it leaves the focus where it was. The parent
// owns the returned button.
QToolButton* PictureButton(QWidget* parent, const QString& name, int w, int h) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setFixedSize(w, h);
  b->setIconSize(QSize(16, 16));
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

// The order matters: BuildControls puts pictures from both lists on buttons, so the lists load
// first, and the controller is given the widget pointers, so the widgets exist before it. The
// listener is registered after Playback is created because CurrentItemChanged uses it at once.
TPlayControlFrm::TPlayControlFrm(profiles::TPfDataAdapter& adapter, media::IDispatcher& dispatcher,
                                 QWidget* parent)
    : QWidget(parent), Adapter(adapter) {
  setObjectName("TPlayControlFrm");
  Control16.Load(Adapter.AppDir, "control16", 6);
  Main64.Load(Adapter.AppDir, "main64", 2);
  BuildControls();
  ui::TPlaybackControls c;
  c.Surface = spnlPlay;
  c.CanPlay = sbtbtnCanPlay;
  c.SeekBar = strckbrProcess;
  c.PlayPause = btnPlayPause;
  c.Stop = btnStop;
  c.Silent = btnSilent;
  c.Volume = strckbrVolumn;
  c.Time = lblTime;
  c.Duration = lblDuration;
  c.Together = {cbbScreen, btnSnap};
  c.TickInterval = 5;
  Playback = std::make_unique<ui::TPlaybackController>(c, Control16, dispatcher);
  connect(Playback.get(), &ui::TPlaybackController::fileOpened, this,
          [this](qint64 d, int w, int h) { FileOpened(d, w, h); });
  Adapter.RegisterItemListener(1, [this](profiles::TMediaInfo* item) { CurrentItemChanged(item); });
  if (!Player()->AVLibLoaded()) LoadLibraries();
}

// The registered lambda holds this, so slot 1 is emptied before the frame goes; otherwise the next
// item change would call into a destroyed object.
TPlayControlFrm::~TPlayControlFrm() { Adapter.RegisterItemListener(1, nullptr); }

// Runs while Playback is still null, so no handler that forwards to it may fire in here. Initial
// values are therefore set before the matching signal is connected.
void TPlayControlFrm::BuildControls() {
  setFixedSize(kFrameWidth, kFrameHeight);

  lblPreview = new QLabel(QStringLiteral("视频预览"), this);
  lblPreview->setObjectName("lblPreview");
  lblPreview->setGeometry(8, 8, 120, 18);

  cbbScreen = new QComboBox(this);
  cbbScreen->setObjectName("cbbScreen");
  // Right-aligned with a margin of 8: x = 236 - 86 - 8 = 142, so the list ends at 228.
  // FitAspectList repeats this sum with the real width.
  cbbScreen->setGeometry(kFrameWidth - 86 - 8, 5, 86, 22);
  // The order of these entries is the index AspectOf switches on; change both together.
  cbbScreen->addItems({QStringLiteral("原始比例"), QStringLiteral("适应屏幕"), QStringLiteral("4:3 视图"),
                       QStringLiteral("16:9 视图"), QStringLiteral("1.85:1 视图"), QStringLiteral("2.35:1 视图")});
  cbbScreen->setCurrentIndex(0);
  cbbScreen->setEnabled(false);
  // Needs the entries for measuring and lblPreview for resizing, so it comes after both.
  FitAspectList();
  // The activated signal comes only from a choice by the user, not from setCurrentIndex, so code
  // that changes the index has to set the aspect itself.
  connect(cbbScreen, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { cbbScreenChange(i); });

  spnlPlay = new TVideoPanel(this);
  spnlPlay->setObjectName("spnlPlay");
  spnlPlay->setGeometry(7, 32, 220, 157);
  spnlPlay->SetCaption(QStringLiteral("无视频"));

  sbtbtnCanPlay = new QToolButton(spnlPlay);
  sbtbtnCanPlay->setObjectName("sbtbtnCanPlay");
  // A child of the panel, so the position is relative to it: (220 - 70) / 2 = 75 and (157 - 70) /
  // 2 = 43 centre the button over the picture.
  sbtbtnCanPlay->setGeometry((220 - 70) / 2, (157 - 70) / 2, 70, 70);
  sbtbtnCanPlay->setIconSize(QSize(64, 64));
  {
    // The second picture is the icon's Active mode, which Qt shows while the mouse is over an
    // auto-raise button.
    QIcon icon(Main64.Get(0));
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
  // Qt also raises valueChanged when code moves the thumb, so the handler is not limited to drags
  // by the user.
  connect(strckbrProcess, &QSlider::valueChanged, this, [this](int v) { strckbrProcessChange(v); });
  connect(strckbrProcess, &TTrackBar::mouseDown, this, [this] { strckbrProcessMouseDown(); });
  connect(strckbrProcess, &TTrackBar::mouseUp, this, [this] { strckbrProcessMouseUp(); });

  btnPlayPause = PictureButton(this, "btnPlayPause", 20, 20);
  btnPlayPause->move(8, 243);
  SetPicture(btnPlayPause, Control16, ui::cpPlay);
  btnPlayPause->setEnabled(false);
  connect(btnPlayPause, &QToolButton::clicked, this, [this] { btnPlayPauseClick(); });

  btnStop = PictureButton(this, "btnStop", 20, 20);
  btnStop->move(30, 243);
  SetPicture(btnStop, Control16, ui::cpStop);
  btnStop->setEnabled(false);
  connect(btnStop, &QToolButton::clicked, this, [this] { btnStopClick(); });

  btnSilent = PictureButton(this, "btnSilent", 20, 20);
  btnSilent->move(60, 243);
  SetPicture(btnSilent, Control16, ui::cpSoundOn);
  btnSilent->setEnabled(false);
  connect(btnSilent, &QToolButton::clicked, this, [this] { btnSilentClick(); });

  strckbrVolumn = new TTrackBar(this);  // a click puts the volume where it points
  strckbrVolumn->setObjectName("strckbrVolumn");
  strckbrVolumn->setGeometry(82, 241, 100, 24);
  strckbrVolumn->setRange(0, 128);
  strckbrVolumn->setPageStep(10);
  strckbrVolumn->setTickInterval(20);
  strckbrVolumn->setTickPosition(QSlider::TicksBelow);
  // Half of the range 0..128. It is set before the connection below, since a change from 0 to 64
  // raises valueChanged and SetVolume would be called through the null Playback.
  strckbrVolumn->setValue(64);
  strckbrVolumn->setEnabled(false);
  connect(strckbrVolumn, &QSlider::valueChanged, this, [this](int v) { strckbrVolumnChange(v); });

  btnSnap = PictureButton(this, "btnSnap", 36, 22);
  btnSnap->move(kFrameWidth - 36 - 8, 242);
  SetPicture(btnSnap, Control16, ui::cpSnapshot);
  btnSnap->setToolTip(QStringLiteral("视频截图"));
  btnSnap->setEnabled(false);
  connect(btnSnap, &QToolButton::clicked, this, [this] { btnSnapClick(); });
}

// The width needed is the longest text plus 2 pixels plus what the style takes for frame and
// arrow, which is the list's width less its edit field. With a text of 90 and a field of 60 in a
// list of 86, that is 90 + 2 + 26 = 118; the list moves to x = 110 and the label shrinks to 110 -
// 8 - 8 = 94.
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
  // The label gives way to a wide list; the lower bound of 0 avoids a negative width.
  lblPreview->resize(std::max(0, cbbScreen->x() - 8 - lblPreview->x()), lblPreview->height());
}

void TPlayControlFrm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new skin or font reaches the list after this frame: fit it once all have taken it.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
    QMetaObject::invokeMethod(this, [this] { FitAspectList(); }, Qt::QueuedConnection);
}

// A failed load is only logged and the frame stays usable as a window. Player() must not be null
// here, so EnablePlayer creates the player first.
void TPlayControlFrm::LoadLibraries() {
  if (!Player()->LoadAVLib(Adapter.AppDir + Adapter.LibDirName)) Adapter.AddLogLine(Player()->LastErrMsg());
}

void TPlayControlFrm::ResetControlPanelState(bool enabled) { Playback->SetControlsEnabled(enabled); }

// A null item means that nothing is selected: the times show zero, the start button is hidden and
// the panel gets its caption back. The pointer is kept without ownership and read later, when
// playback starts.
void TPlayControlFrm::CurrentItemChanged(profiles::TMediaInfo* item) {
  // Whatever was open is closed, also a file that has played to its end (its picture and controls would
  // otherwise stay with the new item).
  Playback->Close();
  // Each item is first shown in its own aspect: a choice made for a wide clip must not squash a portrait one.
  cbbScreen->setCurrentIndex(0);
  // setCurrentIndex does not raise activated, so the controller is told the aspect here.
  Playback->SetAspect(AspectOf(0));
  // The time texts are the new item's: its start, and its length as the probe found it.
  lblTime->setText(QStringLiteral("00:00:00"));
  // A null item or a length that is not positive is shown as zero.
  lblDuration->setText(Q(playback::TimeText(item && item->SourceDuration > 0 ? item->SourceDuration : 0)));
  ResetControlPanelState(false);
  sbtbtnCanPlay->setVisible(item != nullptr);
  spnlPlay->SetCaption(item ? QString() : QStringLiteral("无视频"));
  CurrentItem = item;
  // The position event stays attached: the next item plays with a live time text, seek bar and end check.
}

// Dropping the player leaves CurrentItem alone, so the same item can be started again once a new
// player exists.
void TPlayControlFrm::EnablePlayer(bool enabled) {
  if (enabled) {
    Playback->CreatePlayer();
    LoadLibraries();
    return;
  }
  Playback->ReleasePlayer();
  spnlPlay->Refresh();
  sbtbtnCanPlay->show();
  ResetControlPanelState(false);
}

void TPlayControlFrm::sbtbtnCanPlayClick() {
  // Open is tried only with both a player and an item, and the log line is written only when that
  // attempt fails.
  if (Player() && CurrentItem && !Playback->Open(CurrentItem->FileName)) Adapter.AddLogLine(Player()->LastErrMsg());
  Playback->ShowStarted();
}

// The two screen sizes are references passed straight through, so whatever the controller writes
// reaches the caller.
void TPlayControlFrm::FFPlayerFileOpen(int64_t duration, int width, int height, int& screenWidth,
                                       int& screenHeight) {
  Playback->FileOpen(duration, width, height, screenWidth, screenHeight);
}

// The seek bar gets its tick marks here, so they first appear once a file has been opened.
void TPlayControlFrm::FileOpened(int64_t duration, int width, int height) {
  Adapter.AddLogLine(Player()->FileInfoText());
  char line[160];
  // snprintf cuts a text that is too long at the buffer's size instead of writing past it.
  std::snprintf(line, sizeof line, "Duration: %s, Resolution: %dx%d", playback::TimeText(duration).c_str(), width,
                height);
  Adapter.AddLogLine(line);
  ResetControlPanelState(true);
  strckbrProcess->setTickPosition(QSlider::TicksBelow);
}

void TPlayControlFrm::FFPlayerPosition(int64_t pts) { Playback->Position(pts); }

void TPlayControlFrm::FFPlayerEnd() { Playback->End(); }

void TPlayControlFrm::strckbrProcessChange(int position) { Playback->Seek(position); }

void TPlayControlFrm::strckbrProcessMouseDown() { Playback->SeekBarPressed(); }

void TPlayControlFrm::strckbrProcessMouseUp() { Playback->SeekBarReleased(); }

void TPlayControlFrm::btnStopClick() { Playback->Stop(); }

void TPlayControlFrm::btnPlayPauseClick() {
  // Uses the same start path as the big button, so a failed open is logged the same way.
  if (!Playback->TogglePause()) sbtbtnCanPlayClick();  // nothing open: start
}

void TPlayControlFrm::btnSilentClick() { Playback->ToggleMute(); }

void TPlayControlFrm::strckbrVolumnChange(int position) { Playback->SetVolume(position); }

// Positive results are width divided by height, so index 3 gives about 1.78. Index 0 (original)
// and any index outside the list give 0, and index 1 (fit to screen) gives -1; neither of these is
// a ratio.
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

void TPlayControlFrm::cbbScreenChange(int index) { Playback->SetAspect(AspectOf(index)); }

// Saves the frame the player currently shows. Failure opens a dialog, while success only sets the
// log text.
void TPlayControlFrm::btnSnapClick() {
  if (!Player()) return;
  media::TBitmap bmp;
  Player()->CurrentFrame(bmp);
  if (bmp.Width <= 0 || bmp.Height <= 0) return;  // audio only, or nothing on display: nothing to save
  // QImage uses the pixel buffer without copying it, so bmp must live until the save is done. The
  // stride is passed because rows may be longer than three bytes per pixel times the width.
  const QImage image(bmp.Pixels.data(), bmp.Width, bmp.Height, bmp.Stride, QImage::Format_RGB888);
  std::string dir = Adapter.OutputDir;
  // "out" becomes "out/" and "out/" stays as it is. The empty test comes first because back() on
  // an empty string is undefined.
  if (dir.empty() || dir.back() != '/') dir += '/';
  const std::string path = dir + profiles::TPFTools::RandomName() + ".jpg";
  if (!image.save(Q(path), "JPG")) {
    ui::TDialogs::Error()(this, QCoreApplication::applicationName(), QStringLiteral("截图保存失败: ") + Q(path));
    return;
  }
  Adapter.SetLogText("截图成功: " + path);
}
