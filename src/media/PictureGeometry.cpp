#include "PictureGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace media {

namespace {

int Even(double v, int align) {
  const int a = std::max(1, align);
  const long long r = std::llround(std::floor(v / a)) * a;
  return static_cast<int>(std::max<long long>(a, std::min<long long>(r, 1 << 16)));
}

// Nearest multiple of align, at least align.
int Round(double v, int align) {
  const int a = std::max(1, align);
  const long long r = std::llround(v / a) * a;
  return static_cast<int>(std::max<long long>(a, std::min<long long>(r, 1 << 16)));
}

// A side computed from a damaged header or a wild sample aspect can pass any int; the frame is bounded later.
constexpr double kMaxSide = 1 << 30;

// A side in pixels from a computed length: rounded, within 0..kMaxSide, 0 for NaN.
int Side(double v) {
  if (!(v > 0)) return 0;
  return static_cast<int>(std::lround(std::min(v, kMaxSide)));
}

double Clamp(double pct) { return std::isfinite(pct) ? std::min(100.0, std::max(0.0, pct)) : 0.0; }

void Reduce(double ratio, int* num, int* den) {
  // A sample aspect as a small fraction (good enough for every muxer; exact for the usual ones).
  if (!(ratio > 0) || !std::isfinite(ratio)) {
    *num = *den = 1;
    return;
  }
  int bestN = 1, bestD = 1;
  double bestErr = 1e9;
  for (int d = 1; d <= 1000; ++d) {
    const int n = static_cast<int>(std::lround(ratio * d));
    if (n <= 0) continue;
    const double err = std::fabs(static_cast<double>(n) / d - ratio);
    if (err < bestErr - 1e-12) {
      bestErr = err;
      bestN = n;
      bestD = d;
      if (err < 1e-9) break;
    }
  }
  const int g = std::gcd(bestN, bestD);
  *num = bestN / g;
  *den = bestD / g;
}

}  // namespace

void DisplaySize(int width, int height, int sarNum, int sarDen, int rotation, int* dw, int* dh) {
  const double sar = sarNum > 0 && sarDen > 0 ? static_cast<double>(sarNum) / sarDen : 1.0;
  double w = width * sar, h = height;
  if (rotation == 90 || rotation == 270) std::swap(w, h);
  *dw = Side(w);
  *dh = Side(h);
}

TGeometry ComputeGeometry(const TGeometryIn& in) {
  TGeometry g;
  if (in.Width <= 0 || in.Height <= 0) return g;
  const bool turned = in.Rotation == 90 || in.Rotation == 270;
  double sar = in.SarNum > 0 && in.SarDen > 0 ? static_cast<double>(in.SarNum) / in.SarDen : 1.0;
  int uw = in.Width, uh = in.Height;
  if (turned) {
    std::swap(uw, uh);
    sar = 1.0 / sar;
  }
  g.UprightWidth = uw;
  g.UprightHeight = uh;

  // Crop: percentages of the displayed picture are the same percentages of its pixels, to the nearest whole
  // chroma pair, so the output keeps the rows and columns the editor's masks leave.
  auto margin = [](int dim, double pct, int align) {
    const int a = std::max(1, align);
    return static_cast<int>(std::llround(dim * Clamp(pct) / 100.0 / a)) * a;
  };
  const int cl = margin(uw, in.CropLeft, in.AlignW), cr = margin(uw, in.CropRight, in.AlignW);
  const int ct = margin(uh, in.CropTop, in.AlignH), cb = margin(uh, in.CropBottom, in.AlignH);
  g.CropX = std::max(0, cl);
  g.CropY = std::max(0, ct);
  g.CropW = uw - g.CropX - std::max(0, cr);
  g.CropH = uh - g.CropY - std::max(0, cb);
  if (g.CropW < in.AlignW * 8 || g.CropH < in.AlignH * 8) {  // margins that leave (almost) nothing: no crop
    g.CropX = g.CropY = 0;
    g.CropW = uw;
    g.CropH = uh;
  }

  // The cropped picture as displayed.
  const double dw = g.CropW * sar, dh = g.CropH;

  // The frame asked for, or the picture's own display size.
  int fw = in.FrameWidth > 0 ? in.FrameWidth : std::max(1, Side(dw));
  int fh = in.FrameHeight > 0 ? in.FrameHeight : std::max(1, Side(dh));
  if (in.MaxWidth > 0 && in.MaxHeight > 0) {
    // The box in the frame's own orientation.
    const int bw = fw >= fh ? std::max(in.MaxWidth, in.MaxHeight) : std::min(in.MaxWidth, in.MaxHeight);
    const int bh = fw >= fh ? std::min(in.MaxWidth, in.MaxHeight) : std::max(in.MaxWidth, in.MaxHeight);
    if (fw > bw || fh > bh) {
      const double s = std::min(static_cast<double>(bw) / fw, static_cast<double>(bh) / fh);
      fw = static_cast<int>(std::floor(fw * s));
      fh = static_cast<int>(std::floor(fh * s));
    }
  }
  fw = Even(fw, in.AlignW);
  fh = Even(fh, in.AlignH);

  // The frame's display shape: the asked-for aspect, else square pixels.
  const double boxSar = in.Aspect > 0 ? in.Aspect * fh / fw : 1.0;

  if (in.Zoom == TZoom::Stretch) {
    g.FrameW = g.ScaleW = fw;
    g.FrameH = g.ScaleH = fh;
    // Without an aspect the frame keeps the picture's display shape through its sample aspect.
    const double outSar = in.Aspect > 0 ? boxSar : (dw / dh) / (static_cast<double>(fw) / fh);
    Reduce(outSar, &g.SarNum, &g.SarDen);
    g.Valid = true;
    return g;
  }

  // Keep: fit the picture inside the frame in display units.
  const double boxW = fw * boxSar, boxH = fh;
  const double s = std::min(boxW / dw, boxH / dh);
  const double pw = dw * s / boxSar, ph = dh * s;  // in frame pixels
  g.ScaleW = std::min(fw, Round(pw, in.AlignW));
  g.ScaleH = std::min(fh, Round(ph, in.AlignH));
  if (in.FixedFrame) {
    g.FrameW = fw;
    g.FrameH = fh;
    g.PadX = (fw - g.ScaleW) / 2 / std::max(1, in.AlignW) * std::max(1, in.AlignW);
    g.PadY = (fh - g.ScaleH) / 2 / std::max(1, in.AlignH) * std::max(1, in.AlignH);
  } else {
    g.FrameW = g.ScaleW;
    g.FrameH = g.ScaleH;
  }
  Reduce(boxSar, &g.SarNum, &g.SarDen);
  g.Valid = true;
  return g;
}

TPictureRect FitPicture(double aspect, int areaWidth, int areaHeight) {
  TPictureRect r;
  if (areaWidth <= 0 || areaHeight <= 0) return r;
  const int maxW = std::max(2, areaWidth & ~1);
  const int maxH = std::max(2, areaHeight & ~1);
  int w = maxW, h = maxH;
  if (aspect > 0 && std::isfinite(aspect)) {
    w = static_cast<int>(std::lround(std::min(h * aspect, kMaxSide))) & ~1;
    if (w > maxW) {
      w = maxW;
      h = static_cast<int>(std::lround(w / aspect)) & ~1;
    }
  }
  r.Width = std::max(2, w);
  r.Height = std::max(2, h);
  r.Left = (areaWidth - r.Width) / 2;
  r.Top = (areaHeight - r.Height) / 2;
  return r;
}

TPictureRect CropKept(const TPictureRect& p, double top, double left, double right, double bottom) {
  const double W = p.Width, H = p.Height;
  const int dy = static_cast<int>(std::trunc(H * Clamp(top) / 100.0));
  const int dx = static_cast<int>(std::trunc(W * Clamp(left) / 100.0));
  TPictureRect r;
  r.Left = p.Left + dx;
  r.Top = p.Top + dy;
  r.Width = static_cast<int>(std::trunc((W - dx) - W * Clamp(right) / 100.0));
  r.Height = static_cast<int>(std::trunc((H - dy) - H * Clamp(bottom) / 100.0));
  return r;
}

TPictureRect EditorKept(double aspect, double top, double left, double right, double bottom) {
  return CropKept(FitPicture(aspect, kEditAreaWidth, kEditAreaHeight), top, left, right, bottom);
}

}  // namespace media
