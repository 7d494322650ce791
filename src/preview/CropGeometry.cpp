/*
 * Converts mouse positions, stored percentages and number texts to and from the pixel rectangles
 * of the crop frame. TCropDrag carries the state of a drag: Press hit-tests the handles and
 * derives the band from the frame, Move reshapes or shifts the band, and Release copies it back to
 * the frame. The band runs 2 pixels inside the frame, through the handle centres, which explains
 * the offsets of 2 and size differences of 4. The other functions keep no state.
 */
#include "CropGeometry.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace preview {

std::array<TPoint, 8> HandleCentres(int width, int height) {
  // r: the client rectangle shrunk by 2 on every side (left, top, right, bottom).
  const int l = 2, t = 2, r = width - 2, b = height - 2;
  const int midX = l + (r - l) / 2;
  const int midY = t + (b - t) / 2;
  return {{{l, t}, {r, b}, {r, t}, {l, b}, {midX, t}, {midX, b}, {r, midY}, {l, midY}}};
}

bool InHandle(int x, int y, const TPoint& c) { return c.X - 2 <= x && x < c.X + 2 && c.Y - 2 <= y && y < c.Y + 2; }

THandleKind HitTestHandles(int x, int y, int width, int height) {
  // Indexed by position in HandleCentres, so both orders must change together. When handles
  // overlap on a tiny frame a corner wins, as corners come first.
  static constexpr THandleKind kinds[8] = {THandleKind::DiagDown, THandleKind::DiagDown, THandleKind::DiagUp,
                                           THandleKind::DiagUp,   THandleKind::Vertical, THandleKind::Vertical,
                                           THandleKind::Horizontal, THandleKind::Horizontal};
  const auto centres = HandleCentres(width, height);
  for (size_t i = 0; i < centres.size(); ++i)
    if (InHandle(x, y, centres[i])) return kinds[i];
  return THandleKind::None;
}

void ResizeStep(int c, int p, int f0, int s, int a, int& r0, int& rs, int lo) {
  // The press point tells which edge is dragged: the far handle begins at s - 4, so a smaller p
  // means the near one. With f0 50, s 100, p 2 and c 12 the band becomes origin 62, size 86; its
  // far end stays at 148.
  const bool nearEdge = p < s - 4;
  if (nearEdge) {
    if (c < 2) {
      r0 = f0 + c;
      if (r0 < lo) {
        r0 = lo;
        // The size is measured from the limit so that the far end stays put: f0 10, s 100, lo 0
        // and c -15 give origin 0 and size 108, still ending at 108.
        rs = f0 + s - 2 - lo;
      } else {
        rs = s - c - 2;
      }
    } else if (c < s - 2) {
      r0 = f0 + c;
      rs = s - c - 2;
    } else {
      r0 = f0 + s - 2;  // turned over past the far edge
      rs = c - s + 2;
    }
  } else {
    if (c < 2) {
      r0 = f0 + c + 2;  // turned over past the near edge
      rs = std::abs(c);
    } else if (c < s - 2) {
      r0 = f0 + 2;
      rs = c - 2;
    } else {
      r0 = f0 + 2;
      // c counts from the frame's origin, so the picture's end a is shifted by f0 before the
      // comparison.
      if (c > a - f0) c = a - f0;
      rs = c - 2;
    }
  }
}

TRect PictureRectOf(double aspect) {
  // Written as a negation so that NaN also falls back to the whole area.
  if (!(aspect > 0)) return kWholeArea;
  const media::TPictureRect p = media::FitPicture(aspect, kAreaWidth, kAreaHeight);
  return TRect{p.Left, p.Top, p.Width, p.Height};
}

TMasks MasksOf(const TRect& f, const TRect& p) {
  // A frame up to 2 pixels beyond the picture gives a mask of no thickness on that side.
  auto thick = [](int v) { return v < 0 ? 0 : v; };
  return TMasks{thick(f.Top - p.Top), thick(f.Left - p.Left), thick(p.Left + p.Width - f.Width - f.Left),
                thick(p.Top + p.Height - f.Height - f.Top)};
}

// A frame edge 69 pixels inside a 345 wide picture gives 20 percent. An edge beyond the picture,
// or a picture of size 0, gives 0.
TMargins MarginsOf(const TRect& f, const TRect& p) {
  const int right = p.Left + p.Width - f.Width - f.Left;
  const int bottom = p.Top + p.Height - f.Height - f.Top;
  auto pct = [](int pixels, int size) {
    const double v = size > 0 ? pixels * 100.0 / size : 0.0;
    return v < 0 ? 0.0 : v;
  };
  return TMargins{pct(f.Top - p.Top, p.Height), pct(f.Left - p.Left, p.Width), pct(right, p.Width),
                  pct(bottom, p.Height)};
}

std::string DecimalText(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return std::string(buf, res.ptr);
}

// 23 of 345 pixels is 6.666... percent and shows as 6.66.
std::string MarginText(double v) { return DecimalText(v).substr(0, 4); }

std::string FullDecimalText(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

bool ParseDecimal(const std::string& text, double& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  if (*first == '+') ++first;  // from_chars takes no plus sign
  auto res = std::from_chars(first, last, value);
  // Trailing characters make the text invalid, but value may already hold the number read before
  // them.
  return res.ec == std::errc() && res.ptr == last;
}

TRect FrameOfStoredCrop(double top, double left, double right, double bottom, const TRect& p) {
  const media::TPictureRect k =
      media::CropKept(media::TPictureRect{p.Left, p.Top, p.Width, p.Height}, top, left, right, bottom);
  return TRect{k.Left, k.Top, k.Width, k.Height};
}

TPoint PlaceSample(int topPercent, int leftPercent, const TRect& f) {
  TPoint p;
  // The fraction is dropped before the offset is added: 10 percent of a height of 255 is 25.5, so
  // with Top 20 the sample lands at 45.
  p.Y = static_cast<int>(std::trunc(topPercent / 100.0 * f.Height)) + f.Top;
  p.X = static_cast<int>(std::trunc(leftPercent / 100.0 * f.Width)) + f.Left;
  return p;
}

void TCropDrag::Press(int x, int y, bool leftButton) {
  PressedOnce = true;
  if (!leftButton) return;
  PressPoint = TPoint{x, y};
  const THandleKind hit = HitTestHandles(x, y, Frame.Width, Frame.Height);
  Cursor = hit;
  if (hit != THandleKind::None) {
    Resizing = true;
    Handle = hit;
  }
  // Set up at the press, so a release without any movement finds a band that matches the frame.
  Band = TRect{Frame.Left + 2, Frame.Top + 2, Frame.Width - 4, Frame.Height - 4};
}

void TCropDrag::ResizeVertical(int y) {
  ResizeStep(y, PressPoint.Y, Frame.Top, Frame.Height, Bounds.Top + Bounds.Height, Band.Top, Band.Height, Bounds.Top);
}

void TCropDrag::ResizeHorizontal(int x) {
  ResizeStep(x, PressPoint.X, Frame.Left, Frame.Width, Bounds.Left + Bounds.Width, Band.Left, Band.Width,
             Bounds.Left);
}

void TCropDrag::Move(int x, int y, bool leftHeld) {
  if (!PressedOnce) return;
  Cursor = HitTestHandles(x, y, Frame.Width, Frame.Height);
  if (Resizing) {
    BandVisible = true;
    switch (Handle) {
      case THandleKind::Horizontal:
        ResizeHorizontal(x);
        break;
      case THandleKind::Vertical:
        ResizeVertical(y);
        break;
      case THandleKind::DiagDown:
      case THandleKind::DiagUp:
        ResizeVertical(y);
        ResizeHorizontal(x);
        break;
      case THandleKind::None:
        break;
    }
    return;
  }
  if (!leftHeld) return;
  BandVisible = true;
  const int right = Bounds.Left + Bounds.Width, bottom = Bounds.Top + Bounds.Height;
  // Counted from the frame, which stays still until Release, so successive moves do not add up.
  Band.Left = Frame.Left + 2 + (x - PressPoint.X);
  if (Band.Left < Bounds.Left) Band.Left = Bounds.Left;
  else if (Band.Left > right - Band.Width) Band.Left = right - Band.Width;
  Band.Top = Frame.Top + 2 + (y - PressPoint.Y);
  if (Band.Top < Bounds.Top) Band.Top = Bounds.Top;
  else if (Band.Top > bottom - Band.Height) Band.Top = bottom - Band.Height;
}

void TCropDrag::Release() {
  if (Resizing) {
    Resizing = false;
    Handle = THandleKind::None;
    // Equal sizes mean that the handle was pressed but not dragged to a new size, and the frame
    // keeps its place.
    if (Band.Width + 4 != Frame.Width || Band.Height + 4 != Frame.Height)
      Frame = TRect{Band.Left - 2, Band.Top - 2, Band.Width + 4, Band.Height + 4};
  } else if (BandVisible) {
    Frame.Left = Band.Left - 2;
    Frame.Top = Band.Top - 2;
  }
  BandVisible = false;
}

}  // namespace preview
