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

namespace {

// Crop: percentages of the displayed picture are the same percentages of its pixels, to the nearest whole chroma
// pair, so the output keeps the rows and columns the editor's masks leave.
void CropUpright(const TGeometryIn& in, int uw, int uh, TGeometry* g) {
  auto margin = [](int dim, double pct, int align) {
    const int a = std::max(1, align);
    // In 64 bits: a side near the int limit from a damaged header still rounds to a margin within it.
    const long long m = std::llround(dim * Clamp(pct) / 100.0 / a) * a;
    return static_cast<int>(std::min<long long>(m, static_cast<long long>(dim) / a * a));
  };
  const int cl = margin(uw, in.CropLeft, in.AlignW), cr = margin(uw, in.CropRight, in.AlignW);
  const int ct = margin(uh, in.CropTop, in.AlignH), cb = margin(uh, in.CropBottom, in.AlignH);
  g->CropX = std::max(0, cl);
  g->CropY = std::max(0, ct);
  g->CropW = uw - g->CropX - std::max(0, cr);
  g->CropH = uh - g->CropY - std::max(0, cb);
  if (g->CropW < in.AlignW * 8 || g->CropH < in.AlignH * 8) {  // margins that leave (almost) nothing: no crop
    g->CropX = g->CropY = 0;
    g->CropW = uw;
    g->CropH = uh;
  }
}

// The frame asked for, or the picture's own display size (dw x dh), within the box, on the grid.
void FrameSize(const TGeometryIn& in, double dw, double dh, bool keptOnGrid, int* fw, int* fh) {
  const bool own = !(in.FrameWidth > 0 && in.FrameHeight > 0);
  double ow = dw, oh = dh;
  *fw = own ? std::max(1, Side(ow)) : in.FrameWidth;
  *fh = own ? std::max(1, Side(oh)) : in.FrameHeight;
  if (in.MaxWidth > 0 && in.MaxHeight > 0) {
    // The box in the frame's own orientation.
    const int bw = *fw >= *fh ? std::max(in.MaxWidth, in.MaxHeight) : std::min(in.MaxWidth, in.MaxHeight);
    const int bh = *fw >= *fh ? std::min(in.MaxWidth, in.MaxHeight) : std::max(in.MaxWidth, in.MaxHeight);
    if (*fw > bw || *fh > bh) {
      const double s = std::min(static_cast<double>(bw) / *fw, static_cast<double>(bh) / *fh);
      ow = *fw * s;
      oh = *fh * s;
      *fw = static_cast<int>(std::floor(ow));
      *fh = static_cast<int>(std::floor(oh));
    }
  }
  // On the chroma grid rounding is within a pixel of the shape; a codec's coarser grid is searched for the size
  // closest to it (a kept picture is searched later, once it is fitted).
  const bool coarse = in.AlignW > 2 || in.AlignH > 2;
  if (own && coarse && in.Zoom == TZoom::Stretch) {
    AlignedSize(ow, oh, *fw, *fh, in.AlignW, in.AlignH, fw, fh);
  } else {
    *fw = Even(*fw, keptOnGrid ? 2 : in.AlignW);
    *fh = Even(*fh, keptOnGrid ? 2 : in.AlignH);
  }
}

// Keep: the picture (dw x dh displayed) fitted inside the frame in display units, padded when the frame is fixed.
void KeepInFrame(const TGeometryIn& in, double dw, double dh, int fw, int fh, double boxSar, bool keptOnGrid,
                 TGeometry* g) {
  const double boxW = fw * boxSar, boxH = fh;
  const double s = std::min(boxW / dw, boxH / dh);
  const double pw = dw * s / boxSar, ph = dh * s;  // in frame pixels
  if (keptOnGrid) {
    AlignedSize(pw, ph, fw, fh, in.AlignW, in.AlignH, &g->ScaleW, &g->ScaleH);
  } else {
    g->ScaleW = std::min(fw, Round(pw, in.AlignW));
    g->ScaleH = std::min(fh, Round(ph, in.AlignH));
  }
  if (in.FixedFrame) {
    g->FrameW = fw;
    g->FrameH = fh;
    g->PadX = (fw - g->ScaleW) / 2 / std::max(1, in.AlignW) * std::max(1, in.AlignW);
    g->PadY = (fh - g->ScaleH) / 2 / std::max(1, in.AlignH) * std::max(1, in.AlignH);
  } else {
    g->FrameW = g->ScaleW;
    g->FrameH = g->ScaleH;
  }
}

}  // namespace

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
  CropUpright(in, uw, uh, &g);

  // The cropped picture as displayed.
  const double dw = g.CropW * sar, dh = g.CropH;
  const bool keptOnGrid = (in.AlignW > 2 || in.AlignH > 2) && in.Zoom == TZoom::Keep && !in.FixedFrame;
  int fw = 0, fh = 0;
  FrameSize(in, dw, dh, keptOnGrid, &fw, &fh);

  // The frame's display shape: the asked-for aspect, else square pixels.
  const double boxSar = in.Aspect > 0 ? in.Aspect * fh / fw : 1.0;
  if (in.Zoom == TZoom::Stretch) {
    g.FrameW = g.ScaleW = fw;
    g.FrameH = g.ScaleH = fh;
    // Without an aspect the frame keeps the picture's display shape through its sample aspect.
    const double outSar = in.Aspect > 0 ? boxSar : (dw / dh) / (static_cast<double>(fw) / fh);
    Reduce(outSar, &g.SarNum, &g.SarDen);
  } else {
    KeepInFrame(in, dw, dh, fw, fh, boxSar, keptOnGrid, &g);
    Reduce(boxSar, &g.SarNum, &g.SarDen);
  }
  g.Valid = true;
  return g;
}

void AlignedSize(double w, double h, int maxW, int maxH, int alignW, int alignH, int* outW, int* outH) {
  const int aw = std::max(1, alignW), ah = std::max(1, alignH);
  if (!(w > 0) || !(h > 0)) {
    *outW = aw;
    *outH = ah;
    return;
  }
  // Never past the picture (the box already brought it down) nor past the limit.
  auto limit = [](double v, int max, int a) {
    long long l = static_cast<long long>(std::floor(v / a + 1e-9)) * a;
    if (max > 0) l = std::min<long long>(l, static_cast<long long>(max) / a * a);
    return static_cast<int>(std::max<long long>(a, std::min<long long>(l, 1 << 16)));
  };
  const int limW = limit(w, maxW, aw), limH = limit(h, maxH, ah);
  const double shape = w / h;
  int bestW = limW, bestH = limH;
  double bestCost = 1e18;
  auto consider = [&](int cw, int ch) {
    if (cw < aw || ch < ah || cw > limW || ch > limH) return;
    // The shape first; a little of the area is worth giving up for it, much is not.
    const double err = std::fabs(static_cast<double>(cw) / ch - shape) / shape;
    const double lost = 1.0 - (static_cast<double>(cw) * ch) / (static_cast<double>(limW) * limH);
    const double cost = err + 0.25 * lost;
    if (cost < bestCost) {
      bestCost = cost;
      bestW = cw;
      bestH = ch;
    }
  };
  for (int k = 0; k < 6; ++k) {
    const int ch = limH - k * ah;
    if (ch < ah) break;
    consider(std::min(limW, static_cast<int>(std::llround(ch * shape / aw)) * aw), ch);
  }
  for (int k = 0; k < 6; ++k) {
    const int cw = limW - k * aw;
    if (cw < aw) break;
    consider(cw, std::min(limH, static_cast<int>(std::llround(cw / shape / ah)) * ah));
  }
  *outW = bestW;
  *outH = bestH;
}

namespace {

// The standard's table: level, macroblocks per second, macroblocks per frame; then a frame box its players take.
const TH264Level kH264Levels[] = {
    {1.0, 1485, 99, 176, 144},        {1.1, 3000, 396, 352, 288},       {1.2, 6000, 396, 352, 288},
    {1.3, 11880, 396, 352, 288},      {2.0, 11880, 396, 352, 288},      {2.1, 19800, 792, 352, 576},
    {2.2, 20250, 1620, 720, 576},     {3.0, 40500, 1620, 720, 576},     {3.1, 108000, 3600, 1280, 720},
    {3.2, 216000, 5120, 1280, 1024},  {4.0, 245760, 8192, 1920, 1080},  {4.1, 245760, 8192, 1920, 1080},
    {4.2, 522240, 8704, 1920, 1080},  {5.0, 589824, 22080, 2560, 1920}, {5.1, 983040, 36864, 4096, 2304},
    {5.2, 2073600, 36864, 4096, 2304}, {6.0, 4177920, 139264, 8192, 4320}, {6.1, 8355840, 139264, 8192, 4320},
    {6.2, 16711680, 139264, 8192, 4320},
};

long long Macroblocks(int width, int height) {
  return static_cast<long long>((std::max(0, width) + 15) / 16) * ((std::max(0, height) + 15) / 16);
}

}  // namespace

bool H264LevelLimits(double level, TH264Level* out) {
  for (const TH264Level& l : kH264Levels)
    if (std::fabs(l.Level - level) < 0.01) {
      *out = l;
      return true;
    }
  return false;
}

bool H264LevelTakesFrame(const TH264Level& lv, int width, int height) {
  const double side = std::sqrt(8.0 * lv.MaxFs);
  return Macroblocks(width, height) <= lv.MaxFs && (width + 15) / 16 <= side && (height + 15) / 16 <= side;
}

double H264LevelMaxRate(const TH264Level& lv, int width, int height) {
  const long long mbs = Macroblocks(width, height);
  if (mbs <= 0) return 0;
  // Players built for a level show at most 60 pictures a second, whatever its macroblock rate leaves room for.
  return std::min(60.0, static_cast<double>(lv.MaxMbps) / static_cast<double>(mbs));
}

int DiscFrameAspects(bool mpeg2, int width, int height) {
  struct Frame {
    int w, h, aspects;
  };
  // DVD: 16:9 only at full width; SVCD takes both; VCD and the half-width DVD frames are 4:3.
  static const Frame kMpeg2[] = {{720, 576, kDisc4x3 | kDisc16x9}, {704, 576, kDisc4x3 | kDisc16x9},
                                 {352, 576, kDisc4x3},             {352, 288, kDisc4x3},
                                 {720, 480, kDisc4x3 | kDisc16x9}, {704, 480, kDisc4x3 | kDisc16x9},
                                 {352, 480, kDisc4x3},             {352, 240, kDisc4x3},
                                 {480, 576, kDisc4x3 | kDisc16x9}, {480, 480, kDisc4x3 | kDisc16x9}};
  static const Frame kMpeg1[] = {{352, 288, kDisc4x3}, {352, 240, kDisc4x3}};
  if (mpeg2) {
    for (const Frame& f : kMpeg2)
      if (f.w == width && f.h == height) return f.aspects;
  } else {
    for (const Frame& f : kMpeg1)
      if (f.w == width && f.h == height) return f.aspects;
  }
  return 0;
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
