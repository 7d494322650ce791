#include "player/DisplayRect.h"

#include <algorithm>
#include <cmath>

#include "PictureGeometry.h"

namespace media {
namespace player {

TDisplayRect ComputeDisplayRect(float aspectRatio, int frameWidth, int frameHeight, int sarNum, int sarDen,
                                int screenWidth, int screenHeight) {
  TDisplayRect r;
  if (frameWidth <= 0 || frameHeight <= 0) return r;
  if (screenWidth <= 0 || screenHeight <= 0) {
    screenWidth = frameWidth;
    screenHeight = frameHeight;
  }
  double aspect = aspectRatio;  // negative: the area's own aspect, so the picture fills it
  if (aspectRatio == 0) {
    const double sar = (sarNum > 0 && sarDen > 0) ? static_cast<double>(sarNum) / sarDen : 1.0;
    aspect = frameWidth * sar / frameHeight;
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = static_cast<double>(frameWidth) / frameHeight;
  } else if (aspectRatio > 0 && !std::isfinite(aspect)) {
    aspect = static_cast<double>(frameWidth) / frameHeight;
  }
  // The same fitting as the effects editor's, so its masks and frame lie exactly over the picture.
  const TPictureRect p = FitPicture(aspect, screenWidth, screenHeight);
  r.Left = p.Left;
  r.Top = p.Top;
  r.Width = p.Width;
  r.Height = p.Height;
  return r;
}

}  // namespace player
}  // namespace media
