// Where a picture goes on the display area: the largest rectangle of the asked aspect that fits, centred.
// Plain arithmetic, no FFmpeg types, so it can be checked directly.
#pragma once

namespace media {
namespace player {

struct TDisplayRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

inline bool operator==(const TDisplayRect& a, const TDisplayRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
}

// aspectRatio 0: the picture's own display aspect, frame width x SAR / frame height (a SAR of 0/0 or less counts as
// square pixels); negative: the aspect of the display area, so the picture fills it; positive: that aspect.
// The result has even width and height (at least 2) and is centred in screenWidth x screenHeight. A display area
// that is not set (0 or less) is taken as the picture's own frame size.
TDisplayRect ComputeDisplayRect(float aspectRatio, int frameWidth, int frameHeight, int sarNum, int sarDen,
                                int screenWidth, int screenHeight);

}  // namespace player
}  // namespace media
