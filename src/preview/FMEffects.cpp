/*
 * Builds the effects window and runs its player, seek bar and trim points, together with the
 * closing of the dialog. Showing the window for the first time copies the item's effects, opens
 * the file and fills the fields. From then on the player's callbacks move the bar quietly, while a
 * move by the user seeks in the player. Two flags, UserPaused and HeldByBar, tell who holds the
 * picture and decide whether an end of playback stops it or waits. ThumbUs follows the bar and is
 * the time the trim buttons take. Closing drops the player first, then keeps the edits or puts the
 * copies back.
 */
#include "FMEffects.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "FRMPaintBox.h"
#include "FRMTrackBar.h"
#include "FRMVideoPanel.h"
#include "UnitPfDataAdapter.h"

using previewui::Q;
using previewui::SetPicture;

namespace {

// The button takes no keyboard focus, so clicking it leaves the focus where it was.
QToolButton* PictureButton(QWidget* parent, const QString& name, int x, int y) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setGeometry(x, y, 32, 32);
  b->setIconSize(QSize(16, 16));
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// A negative w, the default, takes the width the text needs from the size hint. A label whose text
// changes later should get a fixed width, as the time labels do, because the width is measured
// only once.
QLabel* Label(QWidget* parent, const QString& name, const QString& text, int x, int y, int w = -1, int h = 18) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  if (w < 0) w = l->sizeHint().width();
  l->setGeometry(x, y, w, h);
  return l;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int x, int y, int w, int h) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setGeometry(x, y, w, h);
  return b;
}

// Read-only blocks typing but not setText, so the trim handlers can still write the times.
QLineEdit* ReadOnlyField(QWidget* parent, const QString& name, const QString& text, int x, int y, int w) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setGeometry(x, y, w, 22);
  return e;
}

}  // namespace

// The order matters: the picture lists are loaded before BuildWindow sets icons from them, and the
// player comes after the widgets its callbacks write to. FormCreate sets Mode to 0, so a caller
// picks another tab after construction and before the window is shown.
TEffectForm::TEffectForm(profiles::TPfDataAdapter& adapter, media::IDispatcher& dispatcher, QWidget* parent)
    : QDialog(parent), Adapter(adapter), Dispatcher(dispatcher) {
  // Cancelling the font dialog returns false and leaves both font and colour as passed in. Once a
  // font is confirmed the result is true, whatever happens in the colour dialog.
  ChooseFont = [](QWidget* p, QFont& font, QColor& color) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, p, QStringLiteral("字体"));
    if (!ok) return false;
    font = chosen;
    // Qt's font dialog has no colour: the colour is asked for next; cancelling it keeps the colour.
    const QColor c = QColorDialog::getColor(color, p, QStringLiteral("文字颜色"));
    if (c.isValid()) color = c;
    return true;
  };
  Control16.Load(Adapter.AppDir, "control16", 6);
  Main64.Load(Adapter.AppDir, "main64", 2);
  BuildWindow();
  FFPlayer = std::make_unique<media::TFFPlayer>(Dispatcher);
  AttachPlayer();
  FormCreate();
}

TEffectForm::~TEffectForm() {
  // The player's threads draw into the preview area: they end before it goes.
  FFPlayer.reset();
}

void TEffectForm::BuildWindow() {
  setObjectName("TEffectForm");
  setWindowTitle(QStringLiteral("编辑影片效果"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(740, 573);

  lblOVdo = Label(this, "lblOVdo", QStringLiteral("视频预览区"), 8, 8);
  lblEVdo = Label(this, "lblEVdo", QStringLiteral("视频编辑区"), 368, 8);

  spnlOriginalVdo = new TVideoPanel(this);
  spnlOriginalVdo->setObjectName("spnlOriginalVdo");
  spnlOriginalVdo->setGeometry(10, 32, preview::kAreaWidth, preview::kAreaHeight);

  spnlOpparea = new TVideoPanel(this);
  spnlOpparea->setObjectName("spnlOpparea");
  spnlOpparea->setGeometry(368, 32, preview::kAreaWidth, preview::kAreaHeight);
  spnlOpparea->SetCaption(QStringLiteral("实际影片效果根据不同分辨率而定"));
  spnlOpparea->SetCaptionColor(QColor(192, 192, 192));

  strckbrProcess = new TTrackBar(this);
  strckbrProcess->setObjectName("strckbrProcess");
  strckbrProcess->setGeometry(4, 298, 717, 30);
  strckbrProcess->setTickPosition(QSlider::TicksAbove);
  // A range for the time before a file is open; FFPlayerFileOpen replaces the maximum.
  strckbrProcess->setRange(0, 10);
  strckbrProcess->setEnabled(false);
  connect(strckbrProcess, &QSlider::valueChanged, this, [this](int v) { strckbrProcessChange(v); });
  connect(strckbrProcess, &TTrackBar::mouseDown, this, [this] { strckbrProcessMouseDown(); });
  connect(strckbrProcess, &TTrackBar::mouseUp, this, [this] { strckbrProcessMouseUp(); });

  btnPlayPause = PictureButton(this, "btnPlayPause", 18, 336);
  // The picture names what a click will do: pause while playing, play while paused or stopped.
  // btnPlayPauseClick reads it back as its state, so code that starts or stops playback must set
  // it too.
  SetPicture(btnPlayPause, Control16, previewui::cpPause);
  btnPlayPause->setToolTip(QStringLiteral("暂停/恢复"));
  connect(btnPlayPause, &QToolButton::clicked, this, [this] { btnPlayPauseClick(); });

  btnStop = PictureButton(this, "btnStop", 54, 336);
  SetPicture(btnStop, Control16, previewui::cpStop);
  btnStop->setToolTip(QStringLiteral("停止播放"));
  btnStop->setEnabled(false);
  connect(btnStop, &QToolButton::clicked, this, [this] { btnStopClick(); });

  btnSetBegin = Button(this, "btnSetBegin", QStringLiteral("设置起始时间点"), 100, 336, 103, 32);
  btnSetBegin->setEnabled(false);
  connect(btnSetBegin, &QPushButton::clicked, this, [this] { btnSetBeginClick(); });
  btnSetEnd = Button(this, "btnSetEnd", QStringLiteral("设置结束时间点"), 209, 336, 103, 32);
  btnSetEnd->setEnabled(false);
  connect(btnSetEnd, &QPushButton::clicked, this, [this] { btnSetEndClick(); });

  btnSilent = PictureButton(this, "btnSilent", 330, 336);
  SetPicture(btnSilent, Control16, previewui::cpSoundOn);
  btnSilent->setToolTip(QStringLiteral("静音"));
  btnSilent->setEnabled(false);
  connect(btnSilent, &QToolButton::clicked, this, [this] { btnSilentClick(); });

  strckbrVolumn = new QSlider(Qt::Horizontal, this);
  strckbrVolumn->setObjectName("strckbrVolumn");
  strckbrVolumn->setGeometry(366, 340, 130, 24);
  strckbrVolumn->setRange(0, 128);
  strckbrVolumn->setPageStep(10);
  strckbrVolumn->setTickInterval(20);
  strckbrVolumn->setTickPosition(QSlider::TicksBelow);
  // Set before the connect below, so building the window raises no volume change. OpenItem hands
  // the value to the player.
  strckbrVolumn->setValue(64);
  strckbrVolumn->setEnabled(false);
  connect(strckbrVolumn, &QSlider::valueChanged, this, [this](int v) { strckbrVolumnChange(v); });

  lblTime = Label(this, "lblTime", QStringLiteral("00:00:00"), 580, 344, 60);
  lblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblSp1 = Label(this, "lblSp1", QStringLiteral("/"), 642, 344, 8);
  lblSp1->setAlignment(Qt::AlignCenter);
  lblDuration = Label(this, "lblDuration", QStringLiteral("00:00:00"), 652, 344, 66);

  lTSPageEffect = new QTabWidget(this);
  lTSPageEffect->setObjectName("lTSPageEffect");
  lTSPageEffect->setGeometry(7, 381, 710, 121);
  // The tabs are built in the order Mode counts them, because LoadItemEffects uses Mode directly
  // as the tab index.
  BuildDurationTab();
  BuildCropTab();
  BuildWatermarkTab();
  lTSPageEffect->setCurrentIndex(0);

  btnAllEffect = Button(this, "btnAllEffect", QStringLiteral("完成"), 513, 508, 80, 26);
  connect(btnAllEffect, &QPushButton::clicked, this, [this] { btnAllEffectClick(); });
  btnClearall = Button(this, "btnClearall", QStringLiteral("清除所有特效"), 599, 508, 118, 26);
  connect(btnClearall, &QPushButton::clicked, this, [this] { btnClearallClick(); });

  // The start button lies over the picture and the masks.
  sbtbtnCanPlay = new QToolButton(spnlOriginalVdo);
  sbtbtnCanPlay->setObjectName("sbtbtnCanPlay");
  // Centred with whole-number division: (345 - 70) / 2 = 137 and (260 - 70) / 2 = 95.
  sbtbtnCanPlay->setGeometry((preview::kAreaWidth - 70) / 2, (preview::kAreaHeight - 70) / 2, 70, 70);
  sbtbtnCanPlay->setIconSize(QSize(64, 64));
  {
    QIcon icon(Main64.Get(0));
    // The second picture is for the icon's active mode, which Qt uses while the mouse is over an
    // auto-raise button.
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
}

void TEffectForm::BuildDurationTab() {
  // Created without a parent; addTab hands it to the tab widget, which then owns it.
  tsDuration = new QWidget;
  tsDuration->setObjectName("tsDuration");
  lTSPageEffect->addTab(tsDuration, QStringLiteral("  时长编辑  "));
  lblDurTips = Label(tsDuration, "lblDurTips",
                     QStringLiteral("提示: 您可以在影片的播放进度中点击 [设置开时间点] 和 [结束时间点] 来设定影片时长."),
                     12, 8, 680);
  lblStartT = Label(tsDuration, "lblStartT", QStringLiteral("开始时间点："), 12, 41);
  sTimePickerStart = ReadOnlyField(tsDuration, "sTimePickerStart", QStringLiteral("00:00:00"), 92, 38, 90);
  lblEndT = Label(tsDuration, "lblEndT", QStringLiteral("结束时间点："), 212, 41);
  sTimePickerEnd = ReadOnlyField(tsDuration, "sTimePickerEnd", QStringLiteral("00:00:00"), 292, 38, 90);
  sbtbtnDuraOK = Button(tsDuration, "sbtbtnDuraOK", QStringLiteral("应用"), 520, 36, 76, 26);
  sbtbtnDuraOK->setEnabled(false);
  connect(sbtbtnDuraOK, &QPushButton::clicked, this, [this] { sbtbtnDuraOKClick(); });
  sbtbtnDuraCancel = Button(tsDuration, "sbtbtnDuraCancel", QStringLiteral("重置时长"), 604, 36, 88, 26);
  connect(sbtbtnDuraCancel, &QPushButton::clicked, this, [this] { sbtbtnDuraCancelClick(); });
}

// The callbacks capture this, so the player must not outlive the window; FormCloseQuery and the
// destructor both drop it.
void TEffectForm::AttachPlayer() {
  FFPlayer->OnFileOpen = [this](int64_t d, int w, int h, int& sw, int& sh) { FFPlayerFileOpen(d, w, h, sw, sh); };
  FFPlayer->OnPosition = [this](int64_t pts) { FFPlayerPosition(pts); };
  FFPlayer->OnEnd = [this] { FFPlayerEnd(); };
}

void TEffectForm::FormCreate() {
  Mode = 0;
  chkAlowWM->setChecked(true);
  // setChecked emits no clicked signal; the direct call makes the handler run in any case.
  chkAlowWMClick();
}

void TEffectForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt sends a show event each time the window is shown again. A second FormShow would reopen the
  // file and overwrite the kept effects with edited ones, so a cancel could no longer bring back
  // the first state.
  if (Shown) return;
  Shown = true;
  FormShow();
}

void TEffectForm::FormShow() {
  if (!Adapter.CurrentItem) return;
  CurrentItem = Adapter.CurrentItem;
  // Copied before the user can apply or reset anything, since those buttons change the item
  // itself.
  KeepItemEffects();
  OpenItem();
  LoadItemEffects();
}

// Holds copies by value, not pointers, because the item's own objects are edited in place or
// replaced. An empty optional records that the item had no such effect, so a restore removes one
// added since.
void TEffectForm::KeepItemEffects() {
  EffectsKept = true;
  KeptDuration.reset();
  KeptCrop.reset();
  KeptWatermark.reset();
  if (CurrentItem->DurationEft) KeptDuration = *CurrentItem->DurationEft;
  if (CurrentItem->CropEft) KeptCrop = *CurrentItem->CropEft;
  if (CurrentItem->WaterMarkEft) KeptWatermark = *CurrentItem->WaterMarkEft;
}

// Each effect becomes a new object or null, so pointers or references to the item's earlier
// effects are invalid afterwards. Without a kept copy it does nothing; otherwise the empty
// optionals would erase the effects.
void TEffectForm::RestoreItemEffects() {
  if (!EffectsKept || !CurrentItem) return;
  CurrentItem->DurationEft = KeptDuration ? std::make_unique<profiles::TDurationEft>(*KeptDuration) : nullptr;
  CurrentItem->CropEft = KeptCrop ? std::make_unique<profiles::TCropEft>(*KeptCrop) : nullptr;
  CurrentItem->WaterMarkEft = KeptWatermark ? std::make_unique<profiles::TWarterMarkEft>(*KeptWatermark) : nullptr;
}

void TEffectForm::OpenItem() {
  // A hold left from the previous playback would make EndOfPlayback ignore the end of this one.
  UserPaused = HeldByBar = false;
  if (FFPlayer) {
    // Mute and volume are set before Open, so that playback starts with them.
    FFPlayer->Mute = MuteOn;
    FFPlayer->AudioVolume = strckbrVolumn->value();  // the slider shows what the player plays at
  }
  if (FFPlayer && FFPlayer->Open(CurrentItem->FileName, spnlOriginalVdo, false))
    SetPlayControlsState(true);
  else
    Adapter.AddLogLine(FFPlayer ? FFPlayer->LastErrMsg() : std::string("The player is closed"));
}

// Can run more than once: after the first call FFPlayer is null, which is why the handlers test it
// before use. The answer is true in every case.
bool TEffectForm::FormCloseQuery() {
  if (FFPlayer) {
    FFPlayer->Stop(true);
    FFPlayer.reset();
  }
  return true;
}

void TEffectForm::done(int result) {
  // The player ends before the effects are put back and before the dialog closes.
  FormCloseQuery();
  if (result != QDialog::Accepted) RestoreItemEffects();
  // Ends the life of the copies: a later RestoreItemEffects returns at once.
  EffectsKept = false;
  QDialog::done(result);
}

void TEffectForm::LoadItemEffects() {
  lTSPageEffect->setCurrentIndex(Mode);
  if (!CurrentItem) return;
  // A stored effect that is not enabled is skipped, and its fields keep the values they had.
  if (CurrentItem->DurationEft && CurrentItem->DurationEft->Enabled) {
    const profiles::TDurationEft& d = *CurrentItem->DurationEft;
    strckbrProcess->SetSelStart(d.SelStart);
    strckbrProcess->SetSelEnd(d.SelEnd);
    sTimePickerStart->setText(Q(preview::TimeText(d.StartTime)));
    // The effect stores a length, the field shows a point in time: a start of 10 s with a duration
    // of 20 s shows 30 s.
    sTimePickerEnd->setText(Q(preview::TimeText(d.StartTime + d.Duration)));
    TrimPoints.Load(d);
  }
  if (CurrentItem->CropEft && CurrentItem->CropEft->Enabled) ShowStoredCrop();
  if (CurrentItem->WaterMarkEft && CurrentItem->WaterMarkEft->Enabled) ShowStoredWatermark();
}

void TEffectForm::SetPlayControlsState(bool enabled) {
  strckbrProcess->setEnabled(enabled);
  btnPlayPause->setEnabled(enabled);
  btnStop->setEnabled(enabled);
  strckbrVolumn->setEnabled(enabled && !MuteOn);  // muted, the volume has nothing to say
  btnSilent->setEnabled(enabled);
  btnSetEnd->setEnabled(enabled);
  btnSetBegin->setEnabled(enabled);
}

// ---- playback ----

void TEffectForm::FFPlayerFileOpen(int64_t duration, int, int, int& screenWidth, int& screenHeight) {
  // Answers the player with the size of the preview panel; the video's own size is not used here.
  screenWidth = spnlOriginalVdo->width();
  screenHeight = spnlOriginalVdo->height();
  const std::string durationText = preview::TimeText(duration);
  Duration = duration;
  lblDuration->setText(Q(durationText));
  lblTime->setText(QStringLiteral("00:00:00"));
  strckbrProcess->setTickInterval(10);
  // One step per pixel of the bar: at a width of 717 the positions run from 0 to 717, whatever the
  // duration.
  strckbrProcess->setMaximum(strckbrProcess->width());
  strckbrProcess->SetSelStart(0);
  strckbrProcess->SetSelEnd(0);
  // Without a known duration no position can be worked out, so the thumb is hidden.
  strckbrProcess->SetThumbVisible(duration > 0);
  // Comes last because the thumb time is computed from the Duration and the maximum set above.
  SetBarQuietly(0);
}

// Raising a change here would run strckbrProcessChange and make the player seek at each position
// it reports. The time is computed from the value read back from the bar, so ThumbUs matches the
// step the thumb really stands on, not the exact pts.
void TEffectForm::SetBarQuietly(int position) {
  strckbrProcess->SetQuietly(position);
  ThumbUs = preview::ThumbTime(strckbrProcess->value(), strckbrProcess->maximum(), Duration);
}

// The time label is updated even while the thumb is held; only the bar waits. A negative pts or an
// unknown duration leaves the bar where it is.
void TEffectForm::FFPlayerPosition(int64_t pts) {
  lblTime->setText(Q(preview::TimeText(pts)));
  // The thumb follows the player, except while the user holds it.
  if (pts >= 0 && Duration > 0 && !strckbrProcess->isSliderDown())
    SetBarQuietly(preview::BarPosition(pts, strckbrProcess->maximum(), Duration));
  if (preview::ReachesEnd(pts, Duration)) EndOfPlayback();
}

void TEffectForm::FFPlayerEnd() { EndOfPlayback(); }

void TEffectForm::EndOfPlayback() {
  // A picture the user holds at the end stays, so that a trim end can be set there.
  if (UserPaused || HeldByBar) return;
  btnStopClick();
}

// EndOfPlayback drops an end that arrives during a hold, so after a resume the player's state is
// asked instead.
void TEffectForm::EndIfEnded() {
  if (FFPlayer && FFPlayer->State() == media::psEnd) btnStopClick();
}

void TEffectForm::strckbrProcessChange(int position) {
  // Only the user moves the bar: the window sets it quietly.
  if (FFPlayer) FFPlayer->Seek(preview::SeekTarget(Duration, position, strckbrProcess->maximum()));
  ThumbUs = preview::ThumbTime(position, strckbrProcess->maximum(), Duration);
}

void TEffectForm::strckbrProcessMouseDown() {
  // Pressing holds the picture while the thumb is dragged; releasing lets it go on. A picture the user has
  // paused stays paused.
  if (!FFPlayer || UserPaused || HeldByBar) return;
  const media::TPlayState state = FFPlayer->State();
  // TogglePause works both ways: called on a picture that is not playing, it could start it
  // instead of holding it.
  if (state != media::psPlay && state != media::psResume) return;
  FFPlayer->TogglePause();
  HeldByBar = true;
}

void TEffectForm::strckbrProcessMouseUp() {
  // Only a press that paused the player is undone. If btnStopClick ran during the hold it has
  // cleared the flag, and the release does not toggle a stopped player.
  if (!HeldByBar) return;
  HeldByBar = false;
  if (!FFPlayer) return;
  FFPlayer->TogglePause();
  EndIfEnded();  // the thumb was let go at the end
}

// Starts from a fresh open of the file, as btnStopClick has stopped the player rather than paused
// it.
void TEffectForm::sbtbtnCanPlayClick() {
  if (CurrentItem) OpenItem();
  SetPicture(btnPlayPause, Control16, previewui::cpPause);
  sbtbtnCanPlay->hide();
  // Also after a failed open: the user may try again with play/pause.
  SetPlayControlsState(true);
}

void TEffectForm::btnPlayPauseClick() {
  // Bar at 0 with Stop disabled is the stopped state that btnStopClick leaves behind, and also the
  // state after a failed first open. The bar alone would not do: it also stands at 0 when playback
  // has just begun, but then Stop is enabled.
  if (strckbrProcess->value() == 0 && !btnStop->isEnabled()) {
    sbtbtnCanPlayClick();
    return;
  }
  if (FFPlayer) FFPlayer->TogglePause();
  // The branch follows the picture, not the player's state, so picture and player must change
  // together.
  if (previewui::PictureOf(btnPlayPause) == previewui::cpPause) {
    SetPicture(btnPlayPause, Control16, previewui::cpPlay);
    btnStop->setEnabled(true);
    UserPaused = true;
  } else {
    SetPicture(btnPlayPause, Control16, previewui::cpPause);
    UserPaused = false;
    // Must follow the two lines above: if playback has ended, btnStopClick sets the play picture
    // again, which a later SetPicture would overwrite.
    EndIfEnded();  // resumed at the end
  }
}

void TEffectForm::btnStopClick() {
  UserPaused = HeldByBar = false;
  if (FFPlayer) FFPlayer->Stop(true);
  spnlOriginalVdo->Refresh();
  sbtbtnCanPlay->show();
  // Only the thumb goes back to the start; the marked trim range and its fields stay.
  SetBarQuietly(0);
  SetPicture(btnPlayPause, Control16, previewui::cpPlay);
  SetPlayControlsState(false);
  // SetPlayControlsState has just disabled this button too, but it must stay usable to start
  // playback again.
  btnPlayPause->setEnabled(true);
}

// Muting leaves AudioVolume and the slider's value alone, so the old volume returns when the sound
// does.
void TEffectForm::btnSilentClick() {
  MuteOn = !MuteOn;
  SetPicture(btnSilent, Control16, MuteOn ? previewui::cpMuted : previewui::cpSoundOn);
  strckbrVolumn->setEnabled(!MuteOn);
  if (FFPlayer) FFPlayer->Mute = MuteOn;
}

void TEffectForm::strckbrVolumnChange(int position) {
  if (FFPlayer) FFPlayer->AudioVolume = position;
}

// ---- trim ----

void TEffectForm::btnSetBeginClick() {
  if (!CurrentItem) return;
  // The selection is set first because SelStart is read back from the bar for TrimPoints below.
  strckbrProcess->SetSelStart(strckbrProcess->value());
  sTimePickerStart->setText(Q(preview::TimeText(ThumbUs)));
  TrimPoints.SetBegin(*CurrentItem, ThumbUs, strckbrProcess->SelStart());
  // The enabled state is more than looks: btnAllEffectClick applies the trim only while this
  // button is enabled.
  sbtbtnDuraOK->setEnabled(TrimPoints.CanApply());
}

void TEffectForm::btnSetEndClick() {
  if (!CurrentItem) return;
  // Mirrors btnSetBeginClick: the bar is marked first, then SelEnd is read back for TrimPoints.
  strckbrProcess->SetSelEnd(strckbrProcess->value());
  sTimePickerEnd->setText(Q(preview::TimeText(ThumbUs)));
  TrimPoints.SetEnd(*CurrentItem, ThumbUs, strckbrProcess->SelEnd());
  sbtbtnDuraOK->setEnabled(TrimPoints.CanApply());
}

void TEffectForm::ApplyDuration() {
  if (!CurrentItem) return;
  TrimPoints.Apply(*CurrentItem);
}

void TEffectForm::ResetDuration() {
  sTimePickerStart->setText(QStringLiteral("00:00:00"));
  sTimePickerEnd->setText(QStringLiteral("00:00:00"));
  strckbrProcess->SetSelEnd(0);
  strckbrProcess->SetSelStart(0);
  // With an item the reset goes through it as well; without one only the window's own points are
  // cleared.
  if (CurrentItem) TrimPoints.Reset(*CurrentItem);
  else TrimPoints = preview::TTrim();
  // Keeps Done from applying a trim that has just been reset.
  sbtbtnDuraOK->setEnabled(false);
}

// ---- Done, Clear all ----

void TEffectForm::btnAllEffectClick() {
  // An enabled Apply button marks points that can be applied, so Done also takes over settings the
  // user did not apply by hand. All this must come before accept, which closes the window through
  // done.
  if (sbtbtnDuraOK->isEnabled()) ApplyDuration();
  if (sbtbtnMarOK->isEnabled()) ApplyMargins();
  // An unchecked watermark box stores no watermark.
  if (sbtbtnWMOK->isEnabled() || !chkAlowWM->isChecked()) ApplyWatermark();
  accept();
}

// The window stays open, and closing it without Done still brings back the effects kept when it
// was shown.
void TEffectForm::btnClearallClick() {
  ResetDuration();
  ResetMargins();
  ResetWatermark();
}
