/*
 * Builds the effects editor dialog and ties its widgets to playback, trimming and the item's
 * stored effects. The first showing takes the adapter's current item, sets copies of its effects
 * aside, opens its file and loads the enabled effects into the tabs. Playback buttons, the seek
 * bar and the player callbacks hand over to the playback controller, while trim edits collect in
 * TrimPoints until they are applied. Closing runs through done, which releases the player and,
 * unless the dialog was accepted, puts the copies back, except for a trim the user asks to keep.
 */
#include "FMEffects.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "PaintBox.h"
#include "PlaybackMath.h"
#include "Dialogs.h"
#include "TrackBar.h"
#include "UiText.h"
#include "UnitPfDataAdapter.h"
#include "VideoPanel.h"

using ui::Q;
using ui::SetPicture;

namespace {

QToolButton* PictureButton(QWidget* parent, const QString& name, int x, int y) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setGeometry(x, y, 32, 32);
  b->setIconSize(QSize(16, 16));
  b->setAutoRaise(true);
  // Keeps a click from taking the keyboard focus away from the field or slider in use.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// A negative w sizes the label to its text at creation and does not follow later changes, so the
// time labels, whose text changes, pass a fixed width.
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

QLineEdit* ReadOnlyField(QWidget* parent, const QString& name, const QString& text, int x, int y, int w) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setGeometry(x, y, w, 22);
  return e;
}

}  // namespace

TEffectForm::TEffectForm(profiles::TPfDataAdapter& adapter, media::IDispatcher& dispatcher, QWidget* parent)
    : QDialog(parent), Adapter(adapter) {
  // Both picture lists must be loaded before BuildWindow, which takes the button pictures from
  // them.
  Control16.Load(Adapter.AppDir, "control16", 6);
  Main64.Load(Adapter.AppDir, "main64", 2);
  BuildWindow();
  // The controller gets plain pointers to widgets, so it can be made only after BuildWindow has
  // created them.
  ui::TPlaybackControls c;
  c.Surface = spnlOriginalVdo;
  c.CanPlay = sbtbtnCanPlay;
  c.SeekBar = strckbrProcess;
  c.PlayPause = btnPlayPause;
  c.Stop = btnStop;
  c.Silent = btnSilent;
  c.Volume = strckbrVolumn;
  c.Time = lblTime;
  c.Duration = lblDuration;
  c.Together = {btnSetEnd, btnSetBegin};
  c.TickInterval = 10;
  Playback = std::make_unique<ui::TPlaybackController>(c, Control16, dispatcher);
  FormCreate();
}

// Defaulted here, where TPlaybackController is a complete type, as the smart pointer needs in
// order to destroy it.
TEffectForm::~TEffectForm() = default;

void TEffectForm::BuildWindow() {
  setObjectName("TEffectForm");
  setWindowTitle(QStringLiteral("编辑影片效果"));
  // CustomizeWindowHint turns off the default title bar hints, so just the title and the close
  // button asked for here remain.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(740, 573);

  lblOVdo = Label(this, "lblOVdo", QStringLiteral("视频预览区"), 8, 8);
  lblEVdo = Label(this, "lblEVdo", QStringLiteral("视频编辑区"), 368, 8);

  spnlOriginalVdo = new TVideoPanel(this);
  spnlOriginalVdo->setObjectName("spnlOriginalVdo");
  // Both areas have the size that the crop geometry counts in, so a rectangle found in one applies
  // to the other without scaling.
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
  strckbrProcess->setRange(0, 10);
  strckbrProcess->setEnabled(false);
  connect(strckbrProcess, &QSlider::valueChanged, this, [this](int v) { strckbrProcessChange(v); });
  connect(strckbrProcess, &TTrackBar::mouseDown, this, [this] { strckbrProcessMouseDown(); });
  connect(strckbrProcess, &TTrackBar::mouseUp, this, [this] { strckbrProcessMouseUp(); });

  btnPlayPause = PictureButton(this, "btnPlayPause", 18, 336);
  SetPicture(btnPlayPause, Control16, ui::cpPause);
  btnPlayPause->setToolTip(QStringLiteral("暂停/恢复"));
  connect(btnPlayPause, &QToolButton::clicked, this, [this] { btnPlayPauseClick(); });

  btnStop = PictureButton(this, "btnStop", 54, 336);
  SetPicture(btnStop, Control16, ui::cpStop);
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
  SetPicture(btnSilent, Control16, ui::cpSoundOn);
  btnSilent->setToolTip(QStringLiteral("静音"));
  btnSilent->setEnabled(false);
  connect(btnSilent, &QToolButton::clicked, this, [this] { btnSilentClick(); });

  strckbrVolumn = new TTrackBar(this);  // a click puts the volume where it points
  strckbrVolumn->setObjectName("strckbrVolumn");
  strckbrVolumn->setGeometry(366, 340, 130, 24);
  strckbrVolumn->setRange(0, 128);
  strckbrVolumn->setPageStep(10);
  strckbrVolumn->setTickInterval(20);
  strckbrVolumn->setTickPosition(QSlider::TicksBelow);
  // Set before valueChanged is connected: the handler calls through Playback, which is still null
  // while the window is being built.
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
  // The button is created after the tabs because Qt stacks a later child above its earlier
  // siblings; a mask added to the same panel afterwards would cover it.
  sbtbtnCanPlay->setObjectName("sbtbtnCanPlay");
  // Integer division centres the button: (345 - 70) / 2 gives x 137 and (260 - 70) / 2 gives y 95.
  sbtbtnCanPlay->setGeometry((preview::kAreaWidth - 70) / 2, (preview::kAreaHeight - 70) / 2, 70, 70);
  sbtbtnCanPlay->setIconSize(QSize(64, 64));
  {
    QIcon icon(Main64.Get(0));
    // Qt uses the Active picture while the mouse is over an auto-raise button, so this one is the
    // hover look.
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
  // Made without a parent; addTab passes the page to the tab widget, which owns it from then on.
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
  // The enabled state doubles as the mark of a trim waiting to be applied: TrimUnapplied and
  // btnAllEffectClick both read it, so a change to when it is enabled also changes what gets
  // stored.
  sbtbtnDuraOK->setEnabled(false);
  connect(sbtbtnDuraOK, &QPushButton::clicked, this, [this] { sbtbtnDuraOKClick(); });
  sbtbtnDuraCancel = Button(tsDuration, "sbtbtnDuraCancel", QStringLiteral("重置时长"), 604, 36, 88, 26);
  connect(sbtbtnDuraCancel, &QPushButton::clicked, this, [this] { sbtbtnDuraCancelClick(); });
}

void TEffectForm::FormCreate() {
  Mode = 0;
  chkAlowWM->setChecked(true);
  // setChecked emits no clicked signal, so the click handler is called directly.
  chkAlowWMClick();
}

void TEffectForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can get several show events. Loading again would set aside the effects already edited
  // here, and a cancel could no longer bring back the earlier ones.
  if (Shown) return;
  Shown = true;
  FormShow();
}

void TEffectForm::FormShow() {
  if (!Adapter.CurrentItem) return;
  // Held from here on, so a later change of the adapter's current item does not redirect the open
  // dialog. With no current item it stays null, which the handlers that use it check.
  CurrentItem = Adapter.CurrentItem;
  FitItemPicture();
  // Has to come before any edit, since these copies are what a cancel restores.
  KeepItemEffects();
  OpenItem();
  LoadItemEffects();
}

void TEffectForm::KeepItemEffects() {
  // Tells an item that had no effects from a state where nothing was kept. Without the flag,
  // RestoreItemEffects would take three empty copies as an order to delete the item's effects.
  EffectsKept = true;
  KeptDuration.reset();
  KeptCrop.reset();
  KeptWatermark.reset();
  if (CurrentItem->DurationEft) KeptDuration = *CurrentItem->DurationEft;
  if (CurrentItem->CropEft) KeptCrop = *CurrentItem->CropEft;
  if (CurrentItem->WaterMarkEft) KeptWatermark = *CurrentItem->WaterMarkEft;
}

// Creates new effect objects, or null where there was none, so a pointer or reference to an effect
// taken earlier is invalid afterwards.
void TEffectForm::RestoreItemEffects() {
  if (!EffectsKept || !CurrentItem) return;
  CurrentItem->DurationEft = KeptDuration ? std::make_unique<profiles::TDurationEft>(*KeptDuration) : nullptr;
  CurrentItem->CropEft = KeptCrop ? std::make_unique<profiles::TCropEft>(*KeptCrop) : nullptr;
  CurrentItem->WaterMarkEft = KeptWatermark ? std::make_unique<profiles::TWarterMarkEft>(*KeptWatermark) : nullptr;
}

// A failed open just logs the reason and leaves the controls as they are. The player itself may be
// absent then, hence the fixed text as a fallback.
void TEffectForm::OpenItem() {
  if (Playback->Open(CurrentItem->FileName))
    SetPlayControlsState(true);
  else
    Adapter.AddLogLine(Player() ? Player()->LastErrMsg() : std::string("The player is closed"));
}

// Never refuses the close; done calls it for its effect, the release of the player, and ignores
// the result.
bool TEffectForm::FormCloseQuery() {
  Playback->ReleasePlayer();
  return true;
}

// The item stores a start and a duration, the trim a begin and an end, so the difference is
// compared. A trim from 10 to 40 counts as applied when the stored effect is enabled with start 10
// and duration 30. A disabled effect counts as not applied.
bool TEffectForm::TrimUnapplied() const {
  if (!CurrentItem || !sbtbtnDuraOK->isEnabled() || !TrimPoints.CanApply()) return false;
  const profiles::TDurationEft* eft = CurrentItem->DurationEft.get();
  return !eft || !eft->Enabled || eft->StartTime != TrimPoints.Begin ||
         eft->Duration != TrimPoints.End - TrimPoints.Begin;
}

// Accepting, cancelling and the title bar's close button all end here, the last two through
// reject. The question appears only for a cancel with an unapplied trim, as the conditions are
// tested in that order.
void TEffectForm::done(int result) {
  // A cancel puts every effect back, but a trim the user set and forgot to apply is asked about first.
  const bool keepTrim = result != QDialog::Accepted && TrimUnapplied() &&
                        ui::TDialogs::Confirm()(this, windowTitle(), "截取的片段还没有应用, 要保留它吗?");
  // Read before the player is released, so nothing the release does to the seek bar can alter the
  // values stored below.
  const int selStart = strckbrProcess->SelStart(), selEnd = strckbrProcess->SelEnd();
  FormCloseQuery();
  // Must come before the kept trim is applied; the other way round the restore would overwrite it.
  if (result != QDialog::Accepted) RestoreItemEffects();
  if (keepTrim && CurrentItem) {
    TrimPoints.Apply(*CurrentItem);
    // Relies on Apply having created DurationEft. This point is reached only if CanApply was true
    // when the question was asked.
    CurrentItem->DurationEft->SelStart = selStart;
    CurrentItem->DurationEft->SelEnd = selEnd;
  }
  // The copies have served their purpose; a later RestoreItemEffects now does nothing.
  EffectsKept = false;
  QDialog::done(result);
}

// An effect that is stored but disabled is not shown, so its tab keeps the initial values.
void TEffectForm::LoadItemEffects() {
  lTSPageEffect->setCurrentIndex(Mode);
  if (!CurrentItem) return;
  if (CurrentItem->DurationEft && CurrentItem->DurationEft->Enabled) {
    const profiles::TDurationEft& d = *CurrentItem->DurationEft;
    strckbrProcess->SetSelStart(d.SelStart);
    strckbrProcess->SetSelEnd(d.SelEnd);
    sTimePickerStart->setText(Q(playback::TimeText(d.StartTime)));
    // The end is not stored but worked out: start 10 and duration 30 show an end of 40.
    sTimePickerEnd->setText(Q(playback::TimeText(d.StartTime + d.Duration)));
    TrimPoints.Load(d);
  }
  if (CurrentItem->CropEft && CurrentItem->CropEft->Enabled) ShowStoredCrop();
  if (CurrentItem->WaterMarkEft && CurrentItem->WaterMarkEft->Enabled) ShowStoredWatermark();
}

void TEffectForm::SetPlayControlsState(bool enabled) { Playback->SetControlsEnabled(enabled); }

// ---- playback ----

void TEffectForm::FFPlayerFileOpen(int64_t duration, int width, int height, int& screenWidth, int& screenHeight) {
  // Nothing goes to the log and no control is enabled here: the showing or the start button does that.
  Playback->FileOpen(duration, width, height, screenWidth, screenHeight);
}

void TEffectForm::FFPlayerPosition(int64_t pts) { Playback->Position(pts); }

void TEffectForm::FFPlayerEnd() { Playback->End(); }

void TEffectForm::strckbrProcessChange(int position) { Playback->Seek(position); }

void TEffectForm::strckbrProcessMouseDown() { Playback->SeekBarPressed(); }

void TEffectForm::strckbrProcessMouseUp() { Playback->SeekBarReleased(); }

void TEffectForm::sbtbtnCanPlayClick() {
  if (CurrentItem) OpenItem();
  Playback->ShowStarted();
  // Also after a failed open: the user may try again with play/pause.
  SetPlayControlsState(true);
}

void TEffectForm::btnPlayPauseClick() {
  if (!Playback->TogglePause()) sbtbtnCanPlayClick();  // nothing open: start
}

void TEffectForm::btnStopClick() { Playback->Stop(); }

void TEffectForm::btnSilentClick() { Playback->ToggleMute(); }

void TEffectForm::strckbrVolumnChange(int position) { Playback->SetVolume(position); }

// ---- trim ----

void TEffectForm::btnSetBeginClick() {
  if (!CurrentItem) return;
  strckbrProcess->SetSelStart(strckbrProcess->value());
  sTimePickerStart->setText(Q(playback::TimeText(ThumbTime())));
  // The trim gets both the thumb's time and the bar's selection, read back from the bar, so what
  // is stored agrees with what the bar shows.
  TrimPoints.SetBegin(*CurrentItem, ThumbTime(), strckbrProcess->SelStart());
  sbtbtnDuraOK->setEnabled(TrimPoints.CanApply());
}

void TEffectForm::btnSetEndClick() {
  if (!CurrentItem) return;
  strckbrProcess->SetSelEnd(strckbrProcess->value());
  sTimePickerEnd->setText(Q(playback::TimeText(ThumbTime())));
  TrimPoints.SetEnd(*CurrentItem, ThumbTime(), strckbrProcess->SelEnd());
  // Checked again after each point, so moving one point can also disable the button.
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
  if (CurrentItem) TrimPoints.Reset(*CurrentItem);
  else TrimPoints = preview::TTrim();
  // Also removes the mark of a waiting trim, so neither Done nor a cancel treats the cleared
  // points as pending.
  sbtbtnDuraOK->setEnabled(false);
}

// ---- Done, Clear all ----

void TEffectForm::btnAllEffectClick() {
  // Edits the user did not apply by hand are stored now, judged by whether each tab's apply button
  // is enabled.
  if (sbtbtnDuraOK->isEnabled()) ApplyDuration();
  if (sbtbtnMarOK->isEnabled()) ApplyMargins();
  // An unchecked watermark box stores no watermark.
  if (sbtbtnWMOK->isEnabled() || !chkAlowWM->isChecked()) ApplyWatermark();
  // Leads to done with Accepted, which skips the restore and leaves the item with the effects just
  // stored.
  accept();
}

// The dialog stays open, so a cancel after this still brings back the effects kept at the first
// showing.
void TEffectForm::btnClearallClick() {
  ResetDuration();
  ResetMargins();
  ResetWatermark();
}
