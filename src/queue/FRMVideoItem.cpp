/*
 * Shows one media file as a row of the conversion list and owns the data kept for it. Probe takes
 * over what was read from the file, ApplyProfile adds the output settings and the size estimate,
 * and SetState turns the task's progress into text, gauge and the flags in Info. Mouse input on
 * the row's parts comes together in one event filter, which emits signals or runs shared actions.
 * Those actions take no arguments: what they need is put into fields of Main before they are
 * executed.
 */
#include "FRMVideoItem.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QProgressBar>
#include <QToolButton>
#include <cmath>

#include "CommaText.h"
#include "ItemProbe.h"
#include "OptionBuilder.h"
#include "SizeEstimate.h"
#include "UnitPfDataAdapter.h"
#include "UnitTools.h"

using profiles::TPFTools;

namespace {

// Coordinates are relative to parent, which as the Qt parent also deletes the label. The same
// holds for MakeSpeedButton.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setFont(ui::PointFont("Microsoft Sans Serif", 8));
  l->setGeometry(geometry);
  return l;
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const QPixmap& image, const QString& hint,
                             const QRect& geometry) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  // A click on the button leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  b->setIcon(QIcon(image));
  b->setIconSize(QSize(16, 16));
  b->setToolTip(hint);
  b->setGeometry(geometry);
  return b;
}

// The token that names the frame size in a stream description "codec, pix_fmt, WxH, ...".

// A long text is cut with an ellipsis to its label's width; the hint keeps it whole.
void SetFitted(QLabel* label, const std::string& text) {
  const QString full = ui::Q(text);
  // The cut is worked out once for the label's present width, so the geometry must be set before,
  // and a later resize does not fit the text again.
  label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, label->contentsRect().width()));
  label->setToolTip(full);
}


}  // namespace

TVidoeItemFrm::TVidoeItemFrm(QWidget* parent, const std::string& itemName, profiles::TPfDataAdapter& adapter,
                             TMainActions& main)
    : QFrame(parent), Adapter(adapter), Main(main), Info(std::make_unique<profiles::TMediaInfo>()) {
  setObjectName(ui::Q(itemName));
  Info->ItemName = itemName;
  resize(kRowWidth, kRowHeight);

  spnlVideoItem = new QFrame(this);
  spnlVideoItem->setObjectName("spnlVideoItem");
  spnlVideoItem->setGeometry(1, 1, 728, 50);
  // The starting value of the property that SetLook switches.
  spnlVideoItem->setProperty("look", "normal");
  spnlVideoItem->setAutoFillBackground(true);
  QWidget* p = spnlVideoItem;

  btnPopupEffect = MakeSpeedButton(p, "btnPopupEffect", Main.slphmglstMain16.Get(7), "编辑特效", {6, 12, 20, 20});
  spnlImgBorder = new QFrame(p);
  spnlImgBorder->setObjectName("spnlImgBorder");
  spnlImgBorder->setGeometry(31, 2, 66, 45);
  spnlImgBorder->setFrameShape(QFrame::Box);
  imgSlit = new QLabel(spnlImgBorder);
  imgSlit->setObjectName("imgSlit");
  imgSlit->setGeometry(2, 2, 62, 41);
  imgSlit->setToolTip("点击查看媒体信息");
  imgSlit->setCursor(Qt::PointingHandCursor);
  // The picture leaves 2 pixels of the border free on each side (2 + 62 + 2 = 66), so the border
  // carries the same hint and cursor, and the event filter treats both alike.
  spnlImgBorder->setToolTip("点击查看媒体信息");
  spnlImgBorder->setCursor(Qt::PointingHandCursor);

  lblSourceName = MakeLabel(p, "lblSourceName", "未知", {109, 16, 156, 18});
  lblSourceName->setToolTip("未知");
  sprgrsbrCvt = new QProgressBar(p);
  sprgrsbrCvt->setObjectName("sprgrsbrCvt");
  sprgrsbrCvt->setGeometry(109, 32, 146, 14);
  sprgrsbrCvt->setRange(0, 100);
  sprgrsbrCvt->setValue(0);
  sprgrsbrCvt->setFormat("%p%");
  sprgrsbrCvt->setFont(ui::PointFont("Microsoft Sans Serif", 7));
  // Besides showing progress, the gauge's hidden state decides in the event filter whether the
  // remove button may appear.
  sprgrsbrCvt->hide();
  lblExt = MakeLabel(p, "lblExt", "未知", {275, 16, 48, 18});
  lblLength = MakeLabel(p, "lblLength", "[未知]", {326, 18, 60, 13});
  lblLength->setMinimumWidth(60);
  lblLength->resize(72, 15);

  imgProfile = new QLabel(p);
  imgProfile->setObjectName("imgProfile");
  imgProfile->setGeometry(401, 4, 42, 42);
  // One picture for every row: read from disk once, not once per added file.
  const QString picture = ui::Q(Adapter.AppDir) + "Resource/mp4.png";
  QPixmap profilePicture;
  // Keyed by the file path. The cache may drop entries to stay within its limit; a later row then
  // reads the file again.
  if (!QPixmapCache::find(picture, &profilePicture)) {
    profilePicture = QPixmap(picture);
    QPixmapCache::insert(picture, profilePicture);
  }
  imgProfile->setPixmap(profilePicture);
  imgProfile->setScaledContents(true);
  imgProfile->setToolTip("选择转换方案");
  imgProfile->setCursor(Qt::PointingHandCursor);

  lblProfileName = MakeLabel(p, "lblProfileName", "请选择转换方案", {445, 16, 117, 17});
  lblSize_C = MakeLabel(p, "lblSize_C", "未知", {567, 16, 66, 17});
  lblStatu = MakeLabel(p, "lblStatu", "未转换", {640, 18, 78, 17});

  btnUp = MakeSpeedButton(p, "btnUp", Main.slphmglstMain16.Get(5), "上移", {674, 1, 16, 16});
  btnDown = MakeSpeedButton(p, "btnDown", Main.slphmglstMain16.Get(4), "下移", {691, 1, 16, 16});
  btnDel = MakeSpeedButton(p, "btnDel", Main.slphmglstMain16.Get(2), "移除", {708, 1, 16, 16});
  // The three buttons appear only while the pointer is over the row, through the Enter and Leave
  // cases of the event filter.
  btnUp->hide();
  btnDown->hide();
  btnDel->hide();
  // The row only asks, passing itself along; it neither moves nor removes itself.
  connect(btnUp, &QToolButton::clicked, this, [this] { emit moveUpRequested(this); });
  connect(btnDown, &QToolButton::clicked, this, [this] { emit moveDownRequested(this); });
  connect(btnDel, &QToolButton::clicked, this, [this] { emit removeRequested(this); });
  connect(btnPopupEffect, &QToolButton::clicked, this, [this] { btnPopupEffectClick(); });

  // Presses on these reach the row's press handling before the control's own click.
  for (QWidget* w : std::initializer_list<QWidget*>{spnlVideoItem, btnPopupEffect, spnlImgBorder, imgSlit,
                                                    lblSourceName, sprgrsbrCvt, lblExt, lblLength, imgProfile,
                                                    lblProfileName, lblSize_C, lblStatu})
    w->installEventFilter(this);
}

TVidoeItemFrm::~TVidoeItemFrm() = default;

void TVidoeItemFrm::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Leaves a margin of 1 pixel all round: a row of 730 by 52 gives the 728 by 50 set in the
  // constructor.
  spnlVideoItem->resize(width() - 2, height() - 2);
}

// FitBox is given sizes only, so its offsets count from the target's corner and are shifted here:
// Left 0 and Top 3 in a target at 10,20 give 10,23. A width of 0 or less yields a null rectangle.
QRect TVidoeItemFrm::FitRect(int w, int h, const QRect& target) {
  const queue::TFitBox b = queue::FitBox(w, h, target.width(), target.height());
  if (b.Width <= 0) return QRect();
  return QRect(target.left() + b.Left, target.top() + b.Top, b.Width, b.Height);
}

// Uses the probe up: its job is moved into the row and its thumbnail is released after copying, so
// each probe result can be handed over only once.
void TVidoeItemFrm::Probe(queue::TItemProbe& probe) {
  // Saved first, because the assignment below replaces the whole of Info, including ItemName.
  const std::string name = Info->ItemName;
  *Info = std::move(probe.Job);  // the source fields; the row's name stays
  Info->ItemName = name;
  SetFitted(lblSourceName, Info->SourceName);
  {
    std::string ext;
    // "clip.part.mp4" gives "mp4"; a name without a dot, or with its last dot at the end, gives an
    // empty label.
    size_t dot = Info->SourceName.find_last_of('.');
    if (dot != std::string::npos) ext = Info->SourceName.substr(dot);
    ext.erase(std::remove(ext.begin(), ext.end(), '.'), ext.end());
    lblExt->setText(ui::Q(ext));
  }
  // An unknown length leaves the label's present text in place.
  if (!Info->LengthText.empty()) lblLength->setText(ui::Q(Info->LengthText));
  for (const std::string& line : probe.LogLines) Adapter.AddLogLine(line);
  const media::TBitmap& bmp = probe.Thumbnail;
  if (bmp.Empty()) return;
  // QImage only wraps the bitmap's memory here; copy() gives ThumbBitmap its own pixels, without
  // which it would point at memory freed by the next step.
  ThumbBitmap = QImage(bmp.Pixels.data(), bmp.Width, bmp.Height, bmp.Stride, QImage::Format_RGB888).copy();
  probe.Thumbnail = media::TBitmap();
  const queue::TFitBox& p = probe.ThumbnailPlace;
  DrawThumbnail(QRect(p.Left, p.Top, p.Width, p.Height));
}

// Draws at the given place, or works out a centred fit itself when that rectangle is invalid, as
// one of width or height 0 is.
void TVidoeItemFrm::DrawThumbnail(const QRect& place) {
  if (ThumbBitmap.isNull() || ThumbBitmap.width() * ThumbBitmap.height() == 0) return;
  const QRect target(0, 0, imgSlit->width(), imgSlit->height());
  QPixmap canvas(target.size());
  // A new pixmap has undefined content; cleared like this, the strips the picture does not cover
  // stay transparent.
  canvas.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with the canvas before the label
    // takes it.
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(place.isValid() ? place : FitRect(ThumbBitmap.width(), ThumbBitmap.height(), target),
                      ThumbBitmap);
  }
  imgSlit->setPixmap(canvas);
}

// The order matters: the free function fills Info, the two entries are copied from it, and
// RefreshSizeEstimate reads both.
void TVidoeItemFrm::ApplyProfile(profiles::TProfile& profile) {
  profiles::ApplyProfile(*Info, profile);
  VideoEntry = Info->VideoCodc;
  AudioEntry = Info->AudioCodc;
  const std::string copies = queue::DirectPlayText(*Info);
  // The hint holds the full name, the description and, when DirectPlayText returned something, a
  // last line with that text.
  imgProfile->setToolTip(ui::Q(profile.FullName + "\r\n" + profile.Desc + (copies.empty() ? "" : "\r\n" + copies)));
  SetFitted(lblProfileName, profile.FullName);
  RefreshSizeEstimate();
}

void TVidoeItemFrm::RefreshSizeEstimate() {
  // Without a profile there is no output to estimate, whatever effects the item has.
  if (!Info->Profile) {
    lblSize_C->setText("未知");
    return;
  }
  // Works from Info as it is now, so it has to be called again after a change to the item's
  // settings that affects the size.
  const int64_t bytes = queue::EstimateOutputSize(*Info, VideoEntry, AudioEntry);
  lblSize_C->setText(ui::Q(TPFTools::SizeToText(bytes)));
}

// A task that is over without its output whole: the gauge goes, the profile may be changed again.
void TVidoeItemFrm::ShowEnded(const char* text) {
  SetTimeLeft(-1);
  lblStatu->setText(text);
  sprgrsbrCvt->setValue(0);
  sprgrsbrCvt->hide();
  imgProfile->setEnabled(true);
  Info->Converting = false;
  Info->Stopping = false;
}

// percent is used by Converting only. Finished, Ended, Partial and Failed unlock the profile
// picture and clear both flags; the other states leave the row belonging to its run.
void TVidoeItemFrm::SetState(TItemState state, int percent) {
  switch (state) {
    case TItemState::Finished:
      SetTimeLeft(-1);
      lblStatu->setText("转换完成");
      sprgrsbrCvt->hide();
      imgProfile->setEnabled(true);
      Info->Converting = false;
      Info->Stopping = false;  // a task may run to its end while a stop is under way
      break;
    case TItemState::Converting:
      lblStatu->setText("转换中...");
      sprgrsbrCvt->show();
      btnDel->hide();  // never offered while the gauge shows
      // Values outside the gauge's range are clamped: 130 shows as 100 and -5 as 0.
      sprgrsbrCvt->setValue(std::max(0, std::min(100, percent)));
      imgProfile->setEnabled(false);
      Info->Converting = true;
      break;
    // Pausing and resuming change the text only: the gauge keeps its value, and the profile stays
    // locked.
    case TItemState::Paused:
      lblStatu->setText("暂停中");
      break;
    case TItemState::Resumed:
      lblStatu->setText("转换中...");
      break;
    case TItemState::Ended:
      ShowEnded("已终止");
      break;
    // Not an end yet: the profile stays locked and Converting keeps its value until one of the
    // ending states arrives.
    case TItemState::Stopping:
      SetTimeLeft(-1);
      lblStatu->setText("正在终止...");
      sprgrsbrCvt->setValue(0);
      sprgrsbrCvt->hide();
      break;
    case TItemState::Waiting:
      SetTimeLeft(-1);
      lblStatu->setText("等待中");
      sprgrsbrCvt->setValue(0);
      sprgrsbrCvt->hide();
      imgProfile->setEnabled(false);
      // Set before any conversion has begun: Converting covers the whole time in a run, including
      // the wait for a turn.
      Info->Converting = true;
      Info->Stopping = false;
      break;
    case TItemState::Partial:
      ShowEnded("部分完成");
      break;
    case TItemState::Failed:
      ShowEnded("转换失败");
      break;
  }
}

// Changes only the gauge's format, so the percentage keeps updating by itself. A negative value
// means unknown and leaves the percentage alone.
void TVidoeItemFrm::SetTimeLeft(int64_t seconds) {
  if (seconds < 0) {
    sprgrsbrCvt->setFormat("%p%");
    return;
  }
  // 3725 seconds give 1, 2 and 5, shown as 1:02:05; 65 seconds give 01:05, without the hours.
  const int64_t h = seconds / 3600, m = seconds / 60 % 60, sec = seconds % 60;
  const QString left = h > 0 ? QString("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(sec, 2, 10, QChar('0'))
                             : QString("%1:%2").arg(m, 2, 10, QChar('0')).arg(sec, 2, 10, QChar('0'));
  // Joined on after arg() has done its work, so "%p" reaches the gauge untouched and is filled in
  // there.
  sprgrsbrCvt->setFormat("%p%  剩余 " + left);
}

void TVidoeItemFrm::SetLook(bool selected) {
  IsSelected = selected;
  spnlVideoItem->setProperty("look", selected ? "selected" : "normal");
  // Qt does not re-evaluate style sheet rules by itself when a dynamic property changes, so the
  // frame is polished again.
  ui::Repolish(spnlVideoItem);
}

void TVidoeItemFrm::SetHasEffects(bool hasEffects) {
  btnPopupEffect->setIcon(QIcon(Main.slphmglstMain16.Get(hasEffects ? 6 : 7)));
  btnPopupEffect->setToolTip(hasEffects ? "查看特效" : "编辑特效");
}

void TVidoeItemFrm::Pressed(Qt::KeyboardModifiers mods) {
  emit pressed(this, mods);
}

bool TVidoeItemFrm::eventFilter(QObject* watched, QEvent* event) {
  // Labels and pictures ignore mouse presses, which would then travel on to the parents and be handled twice:
  // they are consumed here. The effects button keeps its press for its own click.
  const bool isButton = watched == btnPopupEffect;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a double click arrives as this event instead of a press, so it has to
    // count as one too.
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() == Qt::LeftButton) Pressed(me->modifiers());
      // Other mouse buttons are consumed as well, but without reporting a press.
      return !isButton;
    }
    case QEvent::MouseButtonRelease: {
      // The tool button needs its own release to emit clicked.
      if (isButton) break;
      auto* me = static_cast<QMouseEvent*>(event);
      auto* w = static_cast<QWidget*>(watched);
      // Acts only if the pointer is still inside on release, so dragging off cancels the click as
      // it does on a button.
      if (me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint())) {
        if (watched == imgProfile) imgProfileClick();
        else if (watched == imgSlit || watched == spnlImgBorder) imgSlitClick();
      }
      return true;
    }
    case QEvent::Enter:
      // Only the panel's own Enter and Leave count. Qt sends the panel no Leave when the pointer
      // moves onto one of its children, so the buttons do not flicker.
      if (watched == spnlVideoItem) {
        btnUp->show();
        btnDown->show();
        // isHidden reports the gauge's own setting, regardless of whether its parents are visible.
        btnDel->setVisible(sprgrsbrCvt->isHidden());
      }
      break;
    case QEvent::Leave:
      if (watched == spnlVideoItem) {
        btnUp->hide();
        btnDown->hide();
        btnDel->hide();
      }
      break;
    default:
      break;
  }
  return QFrame::eventFilter(watched, event);
}

void TVidoeItemFrm::imgProfileClick() {
  // SetState disables the picture while the item waits or converts, so the profile cannot be
  // changed then.
  if (!imgProfile->isEnabled()) return;
  const QPoint topLeft = imgProfile->mapToGlobal(QPoint(0, 0));
  Main.PopupForItem = true;
  // Places the popup at the picture's right edge and 18 pixels higher: a picture 42 wide at
  // 401,304 on the screen gives 443,286.
  Main.PopupLeft = topLeft.x() + imgProfile->width();
  Main.PopupTop = topLeft.y() - 18;
  TMainActions::Execute(Main.actPopupCvtWnd);
}

void TVidoeItemFrm::imgSlitClick() {
  // The action takes no item, so the text is left in Main before it runs.
  Main.ItemInfoText = Info->InfoText;
  TMainActions::Execute(Main.actItemProperty);
}

// Passes no item: the press behind this click has already gone out through the pressed signal.
void TVidoeItemFrm::btnPopupEffectClick() { TMainActions::Execute(Main.actClip); }
