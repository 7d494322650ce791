// The watermark tab of the effects editor: the check box, the text, the font, the position fields and the sample
// label placed inside the crop frame in the edit area.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <cmath>

#include "Dialogs.h"
#include "FMEffects.h"
#include "UiFonts.h"
#include "UiText.h"
#include "VideoPanel.h"

using ui::Q;
using ui::S;

namespace {

const char* const kSampleText = "示例水印文字";

// Points of a font, whichever way its size was given.
int PointsOf(const QFont& f) {
  if (f.pointSizeF() > 0) return static_cast<int>(std::lround(f.pointSizeF()));
  return f.pixelSize() > 0 ? ui::PixelsToPoints(f.pixelSize()) : 0;
}

// A font as the sample shows it: its size turned into pixels as on a 96-DPI canvas.
QFont CanvasFont(QFont f) {
  const int points = PointsOf(f);
  if (points > 0) f.setPixelSize(ui::PointsToPixels(points));
  return f;
}

QFont FontOf(const profiles::TWarterMarkEft& wm) {
  QFont f(Q(wm.FontName));
  f.setPointSize(wm.FontSize);
  f.setBold(wm.FontStyle & profiles::fsBold);
  f.setItalic(wm.FontStyle & profiles::fsItalic);
  f.setUnderline(wm.FontStyle & profiles::fsUnderline);
  f.setStrikeOut(wm.FontStyle & profiles::fsStrikeOut);
  return f;
}

bool HasStoredFont(const profiles::TWarterMarkEft& wm) { return !wm.FontName.empty() && wm.FontSize != 0; }

// What the conversion draws with when no font was chosen: white Tahoma 18 points bold.
QFont ConversionDefaultFont() {
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(18);
  f.setBold(true);
  return f;
}
const QColor kConversionDefaultColor(255, 255, 255);

// Without a chosen font the sample shows what the conversion will draw, at the size it will have against the
// picture: white Tahoma 18 points bold on a 96-DPI canvas.
QFont DefaultSampleFont() { return ui::PointFont(QStringLiteral("Tahoma"), 18, true); }

}  // namespace

void TEffectForm::BuildWatermarkTab() {
  tsWarterM = new QWidget;
  tsWarterM->setObjectName("tsWarterM");
  lTSPageEffect->addTab(tsWarterM, QStringLiteral("  水印效果  "));

  chkAlowWM = new QCheckBox(
      QStringLiteral("在输出视频中使用水印效果 (当前版本暂不支持颜色预览和 [视频预览区] 预览)"), tsWarterM);
  chkAlowWM->setObjectName("chkAlowWM");
  chkAlowWM->setGeometry(12, 6, 680, 22);
  connect(chkAlowWM, &QCheckBox::toggled, this, [this] { chkAlowWMClick(); });

  editWMContent = new QLineEdit(tsWarterM);
  editWMContent->setObjectName("editWMContent");
  editWMContent->setGeometry(12, 38, 297, 22);
  editWMContent->setEnabled(false);
  connect(editWMContent, &QLineEdit::textChanged, this, [this] { editWMContentChange(); });

  btnWMFont = new QPushButton(QStringLiteral("字体"), tsWarterM);
  btnWMFont->setObjectName("btnWMFont");
  btnWMFont->setGeometry(316, 36, 56, 26);
  btnWMFont->setToolTip(QStringLiteral("设置文字样式"));
  btnWMFont->setEnabled(false);
  connect(btnWMFont, &QPushButton::clicked, this, [this] { btnWMFontClick(); });

  auto spin = [this](const char* name, int x) {
    auto* s = new QSpinBox(tsWarterM);
    s->setObjectName(name);
    s->setRange(0, 100);
    s->setSingleStep(1);
    s->setValue(0);
    s->setGeometry(x, 38, 54, 22);
    s->setEnabled(false);
    return s;
  };
  lblWMTop = new QLabel(QStringLiteral("上边距："), tsWarterM);
  lblWMTop->setObjectName("lblWMTop");
  lblWMTop->setGeometry(384, 41, 50, 18);
  editWRTop = spin("editWRTop", 434);
  lblper1 = new QLabel(QStringLiteral("%"), tsWarterM);
  lblper1->setObjectName("lblper1");
  lblper1->setGeometry(490, 41, 14, 18);
  connect(editWRTop, &QSpinBox::valueChanged, this, [this] { editWRTopChange(); });
  // An emptied field is no value to the spin box: its editor says so.
  connect(editWRTop->findChild<QLineEdit*>(), &QLineEdit::textChanged, this, [this](const QString& t) {
    if (t.isEmpty()) editWRTopChange();
  });

  lblWMLeft = new QLabel(QStringLiteral("左边距："), tsWarterM);
  lblWMLeft->setObjectName("lblWMLeft");
  lblWMLeft->setGeometry(384, 68, 50, 18);
  editWRLeft = spin("editWRLeft", 434);
  editWRLeft->move(434, 65);
  lblper2 = new QLabel(QStringLiteral("%"), tsWarterM);
  lblper2->setObjectName("lblper2");
  lblper2->setGeometry(490, 68, 14, 18);
  connect(editWRLeft, &QSpinBox::valueChanged, this, [this] { editWRLeftChange(); });
  connect(editWRLeft->findChild<QLineEdit*>(), &QLineEdit::textChanged, this, [this](const QString& t) {
    if (t.isEmpty()) editWRLeftChange();
  });

  sbtbtnWMOK = new QPushButton(QStringLiteral("应用"), tsWarterM);
  sbtbtnWMOK->setObjectName("sbtbtnWMOK");
  sbtbtnWMOK->setGeometry(520, 36, 76, 26);
  sbtbtnWMOK->setEnabled(false);
  connect(sbtbtnWMOK, &QPushButton::clicked, this, [this] { sbtbtnWMOKClick(); });
  sbtbtnWMCancel = new QPushButton(QStringLiteral("重置水印"), tsWarterM);
  sbtbtnWMCancel->setObjectName("sbtbtnWMCancel");
  sbtbtnWMCancel->setGeometry(604, 36, 88, 26);
  connect(sbtbtnWMCancel, &QPushButton::clicked, this, [this] { sbtbtnWMCancelClick(); });

  lblWMInfo = new QLabel(QString::fromUtf8(kSampleText), spnlOpparea);
  lblWMInfo->setObjectName("lblWMInfo");
  lblWMInfo->setTextFormat(Qt::PlainText);
  lblWMInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
  lblWMInfo->move(0, 0);
  SetSampleFont(DefaultSampleFont(), kConversionDefaultColor);
  lblWMInfo->hide();
}

QFont TEffectForm::SampleFont() const { return SampleTextFont; }

void TEffectForm::SetSampleFont(const QFont& font, const QColor& color) {
  SampleTextFont = font;
  SampleTextColor = color;
  lblWMInfo->setFont(font);
  // A light text would vanish on the sample's white ground: it gets a dark one.
  const QString ground = color.lightnessF() > 0.8 ? QStringLiteral("#404040") : QStringLiteral("white");
  lblWMInfo->setStyleSheet(
      QStringLiteral("QLabel { background-color: %1; color: %2; }").arg(ground, color.name()));
  lblWMInfo->adjustSize();
}

void TEffectForm::PlaceSample() {
  const preview::TPoint p = preview::PlaceSample(editWRTop->value(), editWRLeft->value(), Drag.Frame);
  lblWMInfo->move(p.X, p.Y);
  lblWMInfo->raise();
}

void TEffectForm::chkAlowWMClick() {
  // Unchecked, the watermark is off: nothing of it can be applied (Done then releases it).
  const bool on = chkAlowWM->isChecked();
  editWMContent->setEnabled(on);
  btnWMFont->setEnabled(on);
  lblWMInfo->setVisible(on);
  const bool filled = on && !editWMContent->text().trimmed().isEmpty();
  editWRTop->setEnabled(filled);
  editWRLeft->setEnabled(filled);
  sbtbtnWMOK->setEnabled(filled);
}

void TEffectForm::editWMContentChange() {
  const QString text = editWMContent->text();
  const bool filled = !text.trimmed().isEmpty();
  if (filled) {
    lblWMInfo->setText(text);
    lblWMInfo->adjustSize();
  }
  const bool on = filled && chkAlowWM->isChecked();
  editWRTop->setEnabled(on);
  editWRLeft->setEnabled(on);
  sbtbtnWMOK->setEnabled(on);
  PlaceSample();
}

void TEffectForm::editWRTopChange() {
  if (editWRTop->text().isEmpty()) editWRTop->setValue(0);  // shows "0" again
  const preview::TPoint p = preview::PlaceSample(editWRTop->value(), editWRLeft->value(), Drag.Frame);
  lblWMInfo->move(lblWMInfo->x(), p.Y);
}

void TEffectForm::editWRLeftChange() {
  if (editWRLeft->text().isEmpty()) editWRLeft->setValue(0);
  const preview::TPoint p = preview::PlaceSample(editWRTop->value(), editWRLeft->value(), Drag.Frame);
  lblWMInfo->move(p.X, lblWMInfo->y());
}

void TEffectForm::btnWMFontClick() {
  // The dialogs start on what the output would get now: the choice made in this window, else the stored font,
  // else the conversion's own default (so that confirming the font alone does not turn the text black).
  QFont font = ConversionDefaultFont();
  QColor color = kConversionDefaultColor;
  if (HasChosenFont) {
    font = ChosenFont;
    color = ChosenColor;
  } else if (CurrentItem && CurrentItem->WaterMarkEft && HasStoredFont(*CurrentItem->WaterMarkEft)) {
    const profiles::TWarterMarkEft& wm = *CurrentItem->WaterMarkEft;
    font = FontOf(wm);
    color = QColor(wm.FontColor.R, wm.FontColor.G, wm.FontColor.B);
  }
  if (font.pointSizeF() <= 0 && font.pixelSize() > 0)
    font.setPointSize(ui::PixelsToPoints(font.pixelSize()));  // the dialog speaks points
  if (!ui::TDialogs::ChooseFont()(this, font, color)) return;
  HasChosenFont = true;
  ChosenFont = font;
  ChosenColor = color;
  SetSampleFont(CanvasFont(font), color);
}

void TEffectForm::ApplyWatermark() {
  if (!CurrentItem) return;
  if (!chkAlowWM->isChecked()) {
    CurrentItem->WaterMarkEft.reset();  // the box says no watermark in the output
    return;
  }
  if (!CurrentItem->WaterMarkEft) CurrentItem->WaterMarkEft = std::make_unique<profiles::TWarterMarkEft>();
  profiles::TWarterMarkEft& wm = *CurrentItem->WaterMarkEft;
  wm.Enabled = true;
  wm.Text = S(editWMContent->text());
  wm.Left = editWRLeft->value();
  wm.Top = editWRTop->value();
  if (HasChosenFont) {
    wm.FontName = S(ChosenFont.family());
    wm.FontSize = PointsOf(ChosenFont);
    wm.FontColor = profiles::TRGBColor{static_cast<uint8_t>(ChosenColor.red()),
                                       static_cast<uint8_t>(ChosenColor.green()),
                                       static_cast<uint8_t>(ChosenColor.blue())};
    wm.FontStyle = (ChosenFont.bold() ? profiles::fsBold : 0) | (ChosenFont.italic() ? profiles::fsItalic : 0) |
                   (ChosenFont.underline() ? profiles::fsUnderline : 0) |
                   (ChosenFont.strikeOut() ? profiles::fsStrikeOut : 0);
  }
}

void TEffectForm::ResetWatermark() {
  editWRTop->setValue(0);
  editWRLeft->setValue(0);
  lblWMInfo->setText(QString::fromUtf8(kSampleText));
  // Back to what the conversion draws without a chosen font.
  SetSampleFont(DefaultSampleFont(), kConversionDefaultColor);
  chkAlowWM->setChecked(false);
  chkAlowWMClick();
  editWMContent->clear();
  editWMContentChange();
  if (CurrentItem) CurrentItem->WaterMarkEft.reset();
  sbtbtnWMOK->setEnabled(false);
}

void TEffectForm::ShowStoredWatermark() {
  const profiles::TWarterMarkEft& wm = *CurrentItem->WaterMarkEft;
  chkAlowWM->setChecked(true);
  editWMContent->setText(Q(wm.Text));
  editWRTop->setValue(static_cast<int>(std::lround(wm.Top)));
  editWRLeft->setValue(static_cast<int>(std::lround(wm.Left)));
  PlaceSample();
  lblWMInfo->setText(Q(wm.Text));
  if (HasStoredFont(wm)) SetSampleFont(CanvasFont(FontOf(wm)), QColor(wm.FontColor.R, wm.FontColor.G, wm.FontColor.B));
  else lblWMInfo->adjustSize();
}
