// The output picture as the video output hook sees it: RGB pixels made only on request, drawn back afterwards.
#pragma once
#include <cstdint>
#include <string>

#include "FFEncoder.h"
#include "internal/AvCommon.h"

namespace media {
namespace enc {

// Conversion state kept by a task across its pictures (contexts and the RGB buffer are reused).
class HookConverter {
 public:
  HookConverter() = default;
  ~HookConverter();
  HookConverter(const HookConverter&) = delete;
  HookConverter& operator=(const HookConverter&) = delete;

  // Converts the frame into the RGB buffer. Null when the conversion cannot be set up.
  uint8_t* ToRgb(const AVFrame* f);
  // Writes the RGB buffer back into the frame (made writable first). False with the reason.
  bool FromRgb(AVFrame* f, std::string* error);
  int Stride() const { return stride_; }

 private:
  bool Prepare(const AVFrame* f);

  SwsContext* toRgb_ = nullptr;
  SwsContext* fromRgb_ = nullptr;
  uint8_t* rgb_ = nullptr;
  int stride_ = 0;
  int w_ = 0, h_ = 0, fmt_ = -1;
};

class HookPicture : public THookPicture {
 public:
  HookPicture(AVFrame* frame, HookConverter& conv) : f_(frame), conv_(conv) {}
  int Width() const override { return f_->width; }
  int Height() const override { return f_->height; }
  uint8_t* Pixels() override;
  int Stride() const override { return (f_->width * 3 + 31) & ~31; }
  bool BlendRgba(const uint8_t* rgba, int stride, int w, int h, int x, int y) override;
  // After the hook: puts what was drawn into the frame; nothing to do when the pixels were never asked for.
  bool Commit(std::string* error);
  void SetPictureArea(int x, int y, int w, int h) {
    ax_ = x;
    ay_ = y;
    aw_ = w;
    ah_ = h;
  }
  void PictureArea(int* x, int* y, int* w, int* h) const override {
    if (aw_ <= 0 || ah_ <= 0) return THookPicture::PictureArea(x, y, w, h);
    *x = ax_;
    *y = ay_;
    *w = aw_;
    *h = ah_;
  }

 private:
  AVFrame* f_;
  HookConverter& conv_;
  uint8_t* pixels_ = nullptr;
  int ax_ = 0, ay_ = 0, aw_ = 0, ah_ = 0;
};

}  // namespace enc
}  // namespace media
