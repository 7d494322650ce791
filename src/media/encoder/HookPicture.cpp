#include "encoder/HookPicture.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace media {
namespace enc {

HookConverter::~HookConverter() {
  sws_freeContext(toRgb_);
  sws_freeContext(fromRgb_);
  av_free(rgb_);
}

bool HookConverter::Prepare(const AVFrame* f) {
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
  stride_ = (w_ * 3 + 31) & ~31;
  rgb_ = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(stride_) * static_cast<size_t>(h_) + 64));
  if (!toRgb_ || !fromRgb_ || !rgb_) {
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

uint8_t* HookPicture::Pixels() {
  if (!pixels_) pixels_ = conv_.ToRgb(f_);
  return pixels_;
}

bool HookPicture::Commit(std::string* error) {
  if (!pixels_) return true;
  return conv_.FromRgb(f_, error);
}

}  // namespace enc
}  // namespace media
