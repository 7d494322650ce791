#include "WatermarkRenderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "PictureGeometry.h"
#include "UiCommon.h"

std::unique_ptr<queue::ITaskHook> TWatermarkRenderer::For(const profiles::TMediaInfo& job) {
  // A disabled effect draws nothing.
  if (!job.WaterMarkEft || !job.WaterMarkEft->Enabled) return nullptr;
  return std::make_unique<TWatermarkRenderer>(job);
}

TWatermarkRenderer::TWatermarkRenderer(const profiles::TMediaInfo& job)
    : Font(ui::PointFont("Tahoma", 18, true)), Color(255, 255, 255) {
  if (job.WaterMarkEft) Watermark = *job.WaterMarkEft;
  const bool crop = job.CropEft && job.CropEft->Enabled;
  const media::TPictureRect kept =
      media::EditorKept(job.PictureAspect(), crop ? job.CropEft->Top : 0, crop ? job.CropEft->Left : 0,
                        crop ? job.CropEft->Right : 0, crop ? job.CropEft->Bottom : 0);
  EditorWidth = kept.Width;
  EditorHeight = kept.Height;
}

void TWatermarkRenderer::Draw(media::THookPicture& picture, int64_t frameNumber) {
  if (frameNumber == 1) {
    ChooseFont();
    return;
  }
  if (frameNumber < 1) return;
  if (!TextReady) PrepareText(picture);
  if (Text.isNull()) return;
  // Only the text's rectangle of the picture is touched.
  picture.BlendRgba(Text.constBits(), static_cast<int>(Text.bytesPerLine()), Text.width(), Text.height(), TextX,
                    TextY);
}

void TWatermarkRenderer::ChooseFont() {
  const profiles::TWarterMarkEft& wm = Watermark;
  if (wm.FontName.empty() || wm.FontSize == 0) {
    Font = ui::PointFont("Tahoma", 18, true);
    Color = QColor(255, 255, 255);
    return;
  }
  QFont f(ui::Q(wm.FontName));
  f.setPixelSize(std::max(1, ui::PointsToPixels(wm.FontSize)));
  f.setBold(wm.FontStyle & profiles::fsBold);
  f.setItalic(wm.FontStyle & profiles::fsItalic);
  f.setUnderline(wm.FontStyle & profiles::fsUnderline);
  f.setStrikeOut(wm.FontStyle & profiles::fsStrikeOut);
  Font = f;
  Color = QColor(wm.FontColor.R, wm.FontColor.G, wm.FontColor.B);
}

void TWatermarkRenderer::PrepareText(media::THookPicture& picture) {
  TextReady = true;
  const profiles::TWarterMarkEft& wm = Watermark;
  // Left and Top are percentages of the picture as it shows in the output (inside any bars, after the crop).
  // The text keeps the size it had against the editor's picture, in both directions: a picture stretched to
  // another shape stretches its text with it.
  int ax = 0, ay = 0, aw = 0, ah = 0;
  picture.PictureArea(&ax, &ay, &aw, &ah);
  const QString text = ui::Q(wm.Text);
  if (aw <= 0 || ah <= 0 || text.trimmed().isEmpty() || EditorWidth <= 0 || EditorHeight <= 0) return;
  const double sx = static_cast<double>(aw) / EditorWidth, sy = static_cast<double>(ah) / EditorHeight;
  QFont font = Font;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * sy))));
  const double stretch = sx / sy;
  const QFontMetrics metrics(font);
  const QRect box = metrics.boundingRect(text);
  if (box.width() <= 0 || box.height() <= 0) return;
  // The text's origin goes at the place, its side bearing included, as the editor's sample shows it.
  const int ox = 1 + static_cast<int>(std::ceil(std::max(0, -box.left()) * stretch));
  const int width = ox + static_cast<int>(std::ceil((box.right() + 1) * stretch)) + 2;
  QImage image(width, metrics.height() + 2, QImage::Format_RGBA8888);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(stretch, 1.0);
    painter.setFont(font);
    painter.setPen(Color);
    painter.drawText(QPointF(ox / stretch, 1 + metrics.ascent()), text);
  }
  Text = image;
  TextX = ax + static_cast<int>(std::trunc(aw * wm.Left / 100.0)) - ox;
  TextY = ay + static_cast<int>(std::trunc(ah * wm.Top / 100.0)) - 1;
}
