/*
 * Tries the full height of the area first and takes the width from the aspect, falling back to the
 * full width when that is too wide.
 */
#include "player/DisplayRect.h"

#include <algorithm>
#include <cmath>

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
  // Even sizes: the scaler and most surfaces handle 4:2:0-friendly dimensions best.
  const int maxW = std::max(2, screenWidth & ~1);
  const int maxH = std::max(2, screenHeight & ~1);
  int w = maxW;
  int h = maxH;
  if (aspectRatio >= 0) {  // negative: the area's own aspect, so the picture fills it
    double aspect = aspectRatio;
    if (aspectRatio == 0) {
      const double sar = (sarNum > 0 && sarDen > 0) ? static_cast<double>(sarNum) / sarDen : 1.0;
      aspect = frameWidth * sar / frameHeight;
    }
    // A zero or infinite aspect would give an unusable size, so the frame's own ratio with square
    // pixels replaces it.
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = static_cast<double>(frameWidth) / frameHeight;
    // 1280x720 with square pixels in an 800x600 area gives 1067, made even as 1066; that exceeds
    // 800, so h becomes 450 and Top 75.
    w = static_cast<int>(std::lround(h * aspect)) & ~1;
    if (w > maxW) {
      w = maxW;
      h = static_cast<int>(std::lround(w / aspect)) & ~1;
    }
  }
  r.Width = std::max(2, w);
  r.Height = std::max(2, h);
  r.Left = (screenWidth - r.Width) / 2;
  r.Top = (screenHeight - r.Height) / 2;
  return r;
}

}  // namespace player
}  // namespace media
