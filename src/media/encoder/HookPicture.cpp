/*
 * Blends RGBA pictures into an output frame and converts that frame to RGB and back for hooks that
 * want pixels. HookPicture::BlendRgba draws straight into 8-bit planar YUV; other formats go
 * through the RGB24 copy that Pixels gets from the HookConverter and Commit writes back. Once that
 * copy exists later blends must go to it too, because Commit overwrites the frame with it. The
 * converter has a single RGB buffer, so one picture has to be committed before the next one is
 * converted.
 */
#include "encoder/HookPicture.h"

#include <algorithm>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

namespace media {

// Draws at (x, y) with the source's alpha on packed RGB. The position may be negative or reach
// past the edges: with y = -3 the loop starts at source row 3, and rows below the picture are left
// out.
bool THookPicture::BlendRgba(const uint8_t* rgba, int stride, int w, int h, int x, int y) {
  uint8_t* px = Pixels();
  if (!px) return false;
  const int W = Width(), H = Height(), S = Stride();
  for (int j = std::max(0, -y); j < h && y + j < H; ++j) {
    const uint8_t* s = rgba + static_cast<size_t>(j) * stride;
    uint8_t* d = px + static_cast<size_t>(y + j) * S;
    for (int i = std::max(0, -x); i < w && x + i < W; ++i) {
      const int a = s[i * 4 + 3];
      if (!a) continue;
      for (int c = 0; c < 3; ++c) {
        uint8_t& o = d[(x + i) * 3 + c];
        // Adding 127 rounds the division to the nearest value: white at alpha 128 over black gives
        // (32640 + 127) / 255 = 128.
        o = static_cast<uint8_t>((s[i * 4 + c] * a + o * (255 - a) + 127) / 255);
      }
    }
  }
  return true;
}

namespace enc {

HookConverter::~HookConverter() {
  sws_freeContext(toRgb_);
  sws_freeContext(fromRgb_);
  av_free(rgb_);
}

bool HookConverter::Prepare(const AVFrame* f) {
  // Contexts and buffer are kept while size and format stay the same; a change in one of them
  // rebuilds all three.
  if (rgb_ && f->width == w_ && f->height == h_ && f->format == fmt_) return true;
  sws_freeContext(toRgb_);
  sws_freeContext(fromRgb_);
  av_freep(&rgb_);
  toRgb_ = fromRgb_ = nullptr;
  w_ = f->width;
  h_ = f->height;
  fmt_ = f->format;
  const int flags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
  const AVPixelFormat fmt = static_cast<AVPixelFormat>(f->format);
  toRgb_ = sws_getContext(w_, h_, fmt, w_, h_, AV_PIX_FMT_RGB24, flags, nullptr, nullptr, nullptr);
  fromRgb_ = sws_getContext(w_, h_, AV_PIX_FMT_RGB24, w_, h_, fmt, flags, nullptr, nullptr, nullptr);
  // Rows are rounded up to a multiple of 32 bytes: 718 pixels take 2154 bytes and get 2176.
  // HookPicture::Stride() repeats this formula, so both must change together.
  stride_ = (w_ * 3 + 31) & ~31;
  rgb_ = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(stride_) * static_cast<size_t>(h_) + 64));
  if (!toRgb_ || !fromRgb_ || !rgb_) {
    // Forgetting the shape and the buffer makes the next call start afresh. Contexts that were
    // created are freed then, or by the destructor.
    w_ = h_ = 0;
    fmt_ = -1;
    av_freep(&rgb_);
    return false;
  }
  return true;
}

uint8_t* HookConverter::ToRgb(const AVFrame* f) {
  if (!Prepare(f)) return nullptr;
  uint8_t* dst[4] = {rgb_, nullptr, nullptr, nullptr};
  int dstStride[4] = {stride_, 0, 0, 0};
  sws_scale(toRgb_, f->data, f->linesize, 0, h_, dst, dstStride);
  return rgb_;
}

bool HookConverter::FromRgb(AVFrame* f, std::string* error) {
  // Pictures repeated to keep a constant rate share their buffers: draw into a copy of our own.
  int err = av_frame_make_writable(f);
  if (err < 0) {
    *error = av::ErrMsg("Cannot write the hook's picture", err);
    return false;
  }
  const uint8_t* src[4] = {rgb_, nullptr, nullptr, nullptr};
  int srcStride[4] = {stride_, 0, 0, 0};
  sws_scale(fromRgb_, src, srcStride, 0, h_, f->data, f->linesize);
  return true;
}

bool HookPicture::BlendRgba(const uint8_t* rgba, int stride, int w, int h, int x, int y) {
  const AVPixelFormat fmt = static_cast<AVPixelFormat>(f_->format);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
  // The direct path needs Y, U and V each in a plane of its own with 8-bit luma. NV12 fails the
  // test because its U and V share plane 1.
  const bool planarYuv8 = d && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE)) &&
                          (d->flags & AV_PIX_FMT_FLAG_PLANAR) && d->nb_components >= 3 && d->comp[0].depth == 8 &&
                          d->comp[0].plane == 0 && d->comp[1].plane == 1 && d->comp[2].plane == 2;
  // Anything else (or pixels already asked for) goes the whole-picture way.
  if (!planarYuv8 || pixels_) return THookPicture::BlendRgba(rgba, stride, w, h, x, y);
  // Pictures repeated to keep a constant rate share their buffers: draw into a copy of our own.
  if (av_frame_make_writable(f_) < 0) return false;
  const bool full = f_->color_range == AVCOL_RANGE_JPEG || fmt == AV_PIX_FMT_YUVJ420P ||
                    fmt == AV_PIX_FMT_YUVJ422P || fmt == AV_PIX_FMT_YUVJ444P;
  const int sw = d->log2_chroma_w, sh = d->log2_chroma_h;
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(f_->width, x + w), y1 = std::min(f_->height, y + h);
  if (x0 >= x1 || y0 >= y1) return true;
  // BT.601, the matrix the scaler uses for these pictures, so the text looks as it did through RGB.
  auto yOf = [full](int r, int g, int b) {
    // Limited range maps white to (220 * 255 + 128 >> 8) + 16 = 235, full range maps it to 255.
    return full ? (77 * r + 150 * g + 29 * b + 128) >> 8 : ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
  };
  auto uOf = [full](int r, int g, int b) {
    return full ? ((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128 : ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
  };
  auto vOf = [full](int r, int g, int b) {
    return full ? ((128 * r - 107 * g - 21 * b + 128) >> 8) + 128 : ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
  };
  for (int py = y0; py < y1; ++py) {
    const uint8_t* s = rgba + static_cast<size_t>(py - y) * stride;
    uint8_t* dy = f_->data[0] + static_cast<size_t>(py) * f_->linesize[0];
    for (int px = x0; px < x1; ++px) {
      const uint8_t* p = s + (px - x) * 4;
      const int a = p[3];
      if (!a) continue;
      dy[px] = static_cast<uint8_t>((yOf(p[0], p[1], p[2]) * a + dy[px] * (255 - a) + 127) / 255);
    }
  }
  // Chroma: each sample covers a block of pixels; blend with the block's mean colour and alpha.
  const int bw = 1 << sw, bh = 1 << sh;
  // The first and last chroma rows are those holding the first and last drawn luma rows: with
  // halved height, rows 3 to 5 touch chroma rows 1 and 2.
  for (int cy = y0 >> sh; cy <= (y1 - 1) >> sh; ++cy) {
    uint8_t* du = f_->data[1] + static_cast<size_t>(cy) * f_->linesize[1];
    uint8_t* dv = f_->data[2] + static_cast<size_t>(cy) * f_->linesize[2];
    for (int cx = x0 >> sw; cx <= (x1 - 1) >> sw; ++cx) {
      int sa = 0, sr = 0, sg = 0, sb = 0;
      for (int j = 0; j < bh; ++j)
        for (int i = 0; i < bw; ++i) {
          const int px = (cx << sw) + i, py = (cy << sh) + j;
          if (px < x0 || px >= x1 || py < y0 || py >= y1) continue;
          const uint8_t* p = rgba + static_cast<size_t>(py - y) * stride + (px - x) * 4;
          // Colours are summed weighted by their alpha, so transparent pixels do not tint the
          // mean.
          sa += p[3];
          sr += p[0] * p[3];
          sg += p[1] * p[3];
          sb += p[2] * p[3];
        }
      if (!sa) continue;
      const int r = sr / sa, g = sg / sa, b = sb / sa;
      // The alpha is averaged over the whole block, including the pixels skipped above: one opaque
      // pixel in a 2x2 block gives 255 / 4 = 63.
      const int a = sa / (bw * bh);
      du[cx] = static_cast<uint8_t>((uOf(r, g, b) * a + du[cx] * (255 - a) + 127) / 255);
      dv[cx] = static_cast<uint8_t>((vOf(r, g, b) * a + dv[cx] * (255 - a) + 127) / 255);
    }
  }
  return true;
}

uint8_t* HookPicture::Pixels() {
  // Converted on the first request and remembered. After a failure the pointer is still null, so
  // the next call tries again.
  if (!pixels_) pixels_ = conv_.ToRgb(f_);
  return pixels_;
}

bool HookPicture::Commit(std::string* error) {
  if (!pixels_) return true;
  return conv_.FromRgb(f_, error);
}

}  // namespace enc
}  // namespace media
