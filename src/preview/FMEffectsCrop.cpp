// The crop tab of the effects editor: the frame in the edit area with its handles and rubber band, the masks over
// the preview area and the margin fields. The geometry itself is preview::TCropDrag (CropGeometry).
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

#include "FMEffects.h"
#include "PaintBox.h"
#include "UiText.h"
#include "VideoPanel.h"

using ui::Q;
using ui::S;

namespace {

// The frame's outline and handles: light blue (red 127, green 193, blue 255).
const QColor kFrameColor(127, 193, 255);

// None leaves the switch and shares the final return with any value not listed, so a spot without
// a handle shows the four-way move cursor.
Qt::CursorShape CursorOf(preview::THandleKind kind) {
  switch (kind) {
    case preview::THandleKind::DiagDown:
      return Qt::SizeFDiagCursor;
    case preview::THandleKind::DiagUp:
      return Qt::SizeBDiagCursor;
    case preview::THandleKind::Vertical:
      return Qt::SizeVerCursor;
    case preview::THandleKind::Horizontal:
      return Qt::SizeHorCursor;
    case preview::THandleKind::None:
      break;
  }
  return Qt::SizeAllCursor;
}

// Builds one strip as a child that its parent owns. The strip starts at zero size and covers
// nothing until ShowMasks gives it a geometry. Without autoFillBackground a plain child widget
// would not paint its Window colour, and the picture would show through.
QWidget* Mask(QWidget* parent, const QString& name, const QColor& color) {
  auto* m = new QWidget(parent);
  m->setObjectName(name);
  m->setAutoFillBackground(true);
  QPalette pal = m->palette();
  pal.setColor(QPalette::Window, color);
  m->setPalette(pal);
  m->setGeometry(0, 0, 0, 0);
  return m;
}

}  // namespace

// Needs spnlOriginalVdo, spnlOpparea and lTSPageEffect to exist already, since the pieces are
// built as their children. The masks overlap at the corners, where the one created later lies on
// top: the right one over the top one, the bottom one over the right one.
void TEffectForm::BuildCropTab() {
  // The masks over the preview area: top, left and bottom in the window colour, the right one black.
  const QColor face = QApplication::palette().color(QPalette::Window);
  spnlhideTop = Mask(spnlOriginalVdo, "spnlhideTop", face);
  spnlhideLeft = Mask(spnlOriginalVdo, "spnlhideLeft", face);
  spnlhideRight = Mask(spnlOriginalVdo, "spnlhideRight", Qt::black);
  spnlhideBtm = Mask(spnlOriginalVdo, "spnlhideBtm", face);

  pbPreview = new TPaintBox(spnlOpparea);
  pbPreview->setObjectName("pbPreview");
  pbPreview->setCursor(Qt::SizeAllCursor);
  connect(pbPreview, &TPaintBox::paint, this, [this](QPainter& p) { pbPreviewPaint(p); });
  // Positions in all three mouse handlers count from the corner of pbPreview, which is the crop
  // frame itself, not from the edit area.
  connect(pbPreview, &TPaintBox::mouseDown, this, [this](QMouseEvent* e) {
    pbPreviewMouseDown(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
  });
  connect(pbPreview, &TPaintBox::mouseMove, this, [this](QMouseEvent* e) {
    pbPreviewMouseMove(e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
  });
  connect(pbPreview, &TPaintBox::mouseUp, this, [this](QMouseEvent* e) {
    pbPreviewMouseUp(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
  });
  ShowFrame();

  // A sibling of pbPreview rather than its child, so the band is placed in edit-area coordinates
  // and is not clipped to the frame.
  Shape1 = new TShape(spnlOpparea);
  Shape1->setObjectName("Shape1");
  Shape1->hide();

  tsMargin = new QWidget;
  tsMargin->setObjectName("tsMargin");
  lTSPageEffect->addTab(tsMargin, QStringLiteral("  图像剪辑  "));

  lblClipTips = new QLabel(QStringLiteral("提示: 您可以拖动和缩放 [视频编辑区] 的蓝色框体以此来更改视频图像的大小和边距, "
                                          "在视频预览区可以看到更改后的效果."),
                           tsMargin);
  lblClipTips->setObjectName("lblClipTips");
  lblClipTips->setWordWrap(true);
  lblClipTips->setGeometry(12, 4, 684, 32);

  // Each row holds the addresses of two member pointers, so the loop below can build the widgets
  // and store them in the form's own fields.
  struct Field {
    QLabel** label;
    QLineEdit** edit;
    const char* labelName;
    const char* editName;
    const char* text;
  };
  const Field fields[] = {
      {&lblMarTop, &editTop, "lblMarTop", "editTop", "上边距(%)："},
      {&lblMarLeft, &editLeft, "lblMarLeft", "editLeft", "左边距(%)："},
      {&lblMarRight, &editRight, "lblMarRight", "editRight", "右边距(%)："},
      {&lblMarBtm, &editBtm, "lblMarBtm", "editBtm", "下边距(%)："},
  };
  // Each column is 128 wide: the label starts at x, the edit at x + 74 and ends at x + 120,
  // leaving a gap of 8. The four columns start at 12, 140, 268 and 396, so the last ends at 516,
  // just before the Apply button at 520.
  int x = 12;
  for (const Field& f : fields) {
    auto* l = new QLabel(QString::fromUtf8(f.text), tsMargin);
    l->setObjectName(f.labelName);
    l->setGeometry(x, 41, 72, 18);
    auto* e = new QLineEdit(QStringLiteral("0"), tsMargin);
    e->setObjectName(f.editName);
    // Read-only stops typing but not setText, so the values come from the code alone and still
    // raise textChanged.
    e->setReadOnly(true);
    e->setGeometry(x + 74, 38, 46, 22);
    connect(e, &QLineEdit::textChanged, this, [this](const QString& t) { editTopChange(t); });
    *f.label = l;
    *f.edit = e;
    x += 128;
  }

  sbtbtnMarOK = new QPushButton(QStringLiteral("应用"), tsMargin);
  sbtbtnMarOK->setObjectName("sbtbtnMarOK");
  sbtbtnMarOK->setGeometry(520, 36, 76, 26);
  sbtbtnMarOK->setEnabled(false);
  connect(sbtbtnMarOK, &QPushButton::clicked, this, [this] { sbtbtnMarOKClick(); });
  sbtbtnMarCancel = new QPushButton(QStringLiteral("重置图像"), tsMargin);
  sbtbtnMarCancel->setObjectName("sbtbtnMarCancel");
  sbtbtnMarCancel->setGeometry(604, 36, 88, 26);
  connect(sbtbtnMarCancel, &QPushButton::clicked, this, [this] { sbtbtnMarCancelClick(); });
}

void TEffectForm::ShowFrame() {
  const preview::TRect& f = Drag.Frame;
  pbPreview->setGeometry(f.Left, f.Top, f.Width, f.Height);
  pbPreview->update();
}

void TEffectForm::ShowBand() {
  if (Drag.BandVisible) {
    const preview::TRect& r = Drag.Band;
    Shape1->setGeometry(r.Left, r.Top, r.Width, r.Height);
    Shape1->show();
    // PlaceSample raises the watermark sample among the same siblings, so the band has to be
    // brought to the front again.
    Shape1->raise();
    Shape1->update();
  } else {
    Shape1->hide();
  }
}

// Sets the frame back to the whole picture, so it has to run before ShowStoredCrop, which lays the
// stored margins out over Drag.Bounds. Without an item the aspect passed on is 0. The watermark
// tab must be built by then, because chkAlowWM is read here.
void TEffectForm::FitItemPicture() {
  // The player draws the picture at this same rectangle of the preview area.
  const preview::TRect p = preview::PictureRectOf(CurrentItem ? CurrentItem->PictureAspect() : 0.0);
  Drag.Bounds = p;
  Drag.Frame = p;
  // The edit area shows where the picture is, also once the frame has moved inside it.
  spnlOpparea->SetPictureOutline(p == preview::kWholeArea ? QRect() : QRect(p.Left, p.Top, p.Width, p.Height));
  ShowFrame();
  ShowMasks();
  if (chkAlowWM->isChecked()) PlaceSample();
}

// The right and bottom strips are placed back from the far edge. With a picture at Left 40 and
// Width 240, a right mask of 30 starts at 40 + 240 - 30 = 250 and ends at the picture's edge, 280.
void TEffectForm::ShowMasks() {
  // Over the picture only: the bars stay as they are.
  const preview::TRect& p = Drag.Bounds;
  const preview::TMasks m = preview::MasksOf(Drag.Frame, p);
  spnlhideTop->setGeometry(p.Left, p.Top, p.Width, m.Top);
  spnlhideLeft->setGeometry(p.Left, p.Top, m.Left, p.Height);
  spnlhideRight->setGeometry(p.Left + p.Width - m.Right, p.Top, m.Right, p.Height);
  spnlhideBtm->setGeometry(p.Left, p.Top + p.Height - m.Bottom, p.Width, m.Bottom);
}

void TEffectForm::WriteMarginFields() {
  const preview::TMargins g = preview::MarginsOf(Drag.Frame, Drag.Bounds);
  editTop->setText(Q(preview::MarginText(g.Top)));
  editLeft->setText(Q(preview::MarginText(g.Left)));
  editRight->setText(Q(preview::MarginText(g.Right)));
  editBtm->setText(Q(preview::MarginText(g.Bottom)));
}

void TEffectForm::pbPreviewPaint(QPainter& p) {
  const int w = pbPreview->width(), h = pbPreview->height();
  // r: the client rectangle shrunk by 2 on every side; its outline covers left..right-1 and top..bottom-1.
  const QRect r(QPoint(2, 2), QPoint(w - 3, h - 3));
  if (r.width() > 0 && r.height() > 0) {
    p.setPen(QPen(kFrameColor, 0));
    p.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen covers one pixel more than the size it is given. For a width
    // of 100, r spans 2 to 97 and is 96 wide; passing 95 puts the right line on pixel 97.
    p.drawRect(QRect(r.left(), r.top(), r.width() - 1, r.height() - 1));
  }
  // Outside the size check above, so the handles are painted even when the frame is too small for
  // an outline. Each square runs from centre - 2 to centre + 1.
  for (const preview::TPoint& c : preview::HandleCentres(w, h)) p.fillRect(c.X - 2, c.Y - 2, 4, 4, kFrameColor);
}

void TEffectForm::pbPreviewMouseDown(Qt::MouseButton button, int x, int y) {
  Drag.Press(x, y, button == Qt::LeftButton);
  if (button == Qt::LeftButton) pbPreview->setCursor(CursorOf(Drag.Cursor));
  pbPreview->update();
}

// Ignored until a first press has been recorded. During a drag only the band follows the mouse;
// the frame waits for the release, because moving pbPreview now would shift the origin from which
// x and y are measured.
void TEffectForm::pbPreviewMouseMove(Qt::MouseButtons buttons, int x, int y) {
  if (!Drag.PressedOnce) return;
  Drag.Move(x, y, buttons & Qt::LeftButton);
  // While a handle is dragged its cursor stays, wherever the mouse is.
  pbPreview->setCursor(CursorOf(Drag.Resizing ? Drag.Handle : Drag.Cursor));
  ShowBand();
}

void TEffectForm::pbPreviewMouseUp(Qt::MouseButton, int, int) {
  // Comes first, since the calls below read the frame and band from Drag.
  Drag.Release();
  ShowFrame();
  ShowBand();
  ShowMasks();
  WriteMarginFields();
  if (chkAlowWM->isChecked() && !editWMContent->text().trimmed().isEmpty()) PlaceSample();
}

void TEffectForm::editTopChange(const QString& text) { sbtbtnMarOK->setEnabled(text != QStringLiteral("0%")); }

// The caller must make sure that both CurrentItem and its CropEft are set; neither is checked
// here.
void TEffectForm::ShowStoredCrop() {
  const profiles::TCropEft& c = *CurrentItem->CropEft;
  Drag.Frame = preview::FrameOfStoredCrop(c.Top, c.Left, c.Right, c.Bottom, Drag.Bounds);
  ShowFrame();
  ShowMasks();
  // The texts come from the stored numbers, not from Drag.Frame as in WriteMarginFields, so
  // applying them again without a drag does not send them through whole-pixel positions.
  editTop->setText(Q(preview::FullDecimalText(c.Top)));
  editLeft->setText(Q(preview::FullDecimalText(c.Left)));
  editRight->setText(Q(preview::FullDecimalText(c.Right)));
  editBtm->setText(Q(preview::FullDecimalText(c.Bottom)));
}

// Takes the margins from the text fields, not from Drag, so the fields must be up to date first.
// An existing effect is overwritten in place, a missing one is created, and text that does not
// parse counts as 0.
void TEffectForm::ApplyMargins() {
  if (!CurrentItem) return;
  if (!CurrentItem->CropEft) CurrentItem->CropEft = std::make_unique<profiles::TCropEft>();
  profiles::TCropEft& c = *CurrentItem->CropEft;
  c.Enabled = true;
  auto value = [](const QLineEdit* e) {
    double v = 0;
    return preview::ParseDecimal(S(e->text()), v) ? v : 0.0;
  };
  c.Left = value(editLeft);
  c.Top = value(editTop);
  c.Right = value(editRight);
  c.Bottom = value(editBtm);
}

void TEffectForm::ResetMargins() {
  editBtm->setText(QStringLiteral("0%"));
  editRight->setText(QStringLiteral("0%"));
  editTop->setText(QStringLiteral("0%"));
  editLeft->setText(QStringLiteral("0%"));
  // Must precede ShowMasks and ShowFrame, which draw from Drag.Frame.
  Drag.ResetFrame();
  ShowMasks();
  ShowFrame();
  // The effect is removed rather than stored with zero margins. Without an item only the display
  // is reset.
  if (CurrentItem) CurrentItem->CropEft.reset();
  sbtbtnMarOK->setEnabled(false);
  // The sample's place is relative to the frame, which now covers the whole picture again.
  if (chkAlowWM->isChecked() && !editWMContent->text().trimmed().isEmpty()) PlaceSample();
}
