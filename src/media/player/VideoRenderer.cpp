/*
 * Scales decoded frames to RGB pictures for the display surface and keeps the latest frame for
 * snapshots. Show fits, scales, turns and presents one frame, then CopyCurrent can convert that
 * same frame again at its full stored size. The two may run on different threads: they share the
 * kept frame under currentMutex_ and use a scaler each.
 */
#include "player/VideoRenderer.h"

#include "player/DisplayRect.h"

#include <utility>

namespace media {
namespace player {

TVideoRenderer::TVideoRenderer(IVideoSurface* surface, const std::atomic<float>& aspect,
                               const std::atomic<int>& screenWidth, const std::atomic<int>& screenHeight)
    : surface_(surface), aspect_(aspect), screenWidth_(screenWidth), screenHeight_(screenHeight) {}

namespace {

// Scales frame into bmp (already sized); the scaler is cached across calls.
bool ScaleInto(av::SwsPtr& scaler, const AVFrame* frame, TBitmap& bmp) {
  // The call may free the old context and return another, so the pointer gives up ownership first
  // and takes over whatever comes back. Keeping it meanwhile could free a context twice.
  SwsContext* ctx = sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                         static_cast<AVPixelFormat>(frame->format), bmp.Width, bmp.Height,
                                         AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  scaler.reset(ctx);
  if (!ctx) return false;
  uint8_t* dst[4] = {bmp.Pixels.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {bmp.Stride, 0, 0, 0};
  return sws_scale(ctx, frame->data, frame->linesize, 0, frame->height, dst, dstStride) > 0;
}

}  // namespace

bool TVideoRenderer::Show(const AVFrame* frame, AVRational sar) {
  if (!frame || frame->width <= 0 || frame->height <= 0) return false;
  // The frame's own pixel shape goes before the stream's, as it can change during playback.
  AVRational fsar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : sar;
  // A turned clip is fitted and shown upright, as the thumbnail and the output have it.
  const bool quarter = rotation_ == 90 || rotation_ == 270;
  const int uw = quarter ? frame->height : frame->width, uh = quarter ? frame->width : frame->height;
  // A quarter turn exchanges the axes, so the pixel shape has to be turned with the size.
  if (quarter) std::swap(fsar.num, fsar.den);
  TDisplayRect r = ComputeDisplayRect(aspect_.load(), uw, uh, fsar.num, fsar.den, screenWidth_.load(),
                                      screenHeight_.load());
  if (r.Width <= 0 || r.Height <= 0) return false;
  if (rotation_ == 0) {
    if (picture_.Width != r.Width || picture_.Height != r.Height) picture_.Resize(r.Width, r.Height);
    if (!ScaleInto(showScaler_, frame, picture_)) return false;
  } else {
    // Scaled at the stored orientation, then turned: the turn works on the small picture only.
    const int sw = quarter ? r.Height : r.Width, sh = quarter ? r.Width : r.Height;
    if (stored_.Width != sw || stored_.Height != sh) stored_.Resize(sw, sh);
    if (!ScaleInto(showScaler_, frame, stored_)) return false;
    RotateRgb(stored_.Pixels.data(), stored_.Stride, sw, sh, rotation_, picture_);
  }
  {
    std::lock_guard<std::mutex> lock(currentMutex_);
    if (!current_) current_ = av::MakeFrame();
    if (current_) {
      // The kept frame is emptied first because av_frame_ref expects a blank target. It shares the
      // decoder's buffers instead of copying pixels; if that fails the frame stays blank and
      // CopyCurrent returns false.
      av_frame_unref(current_.get());
      if (av_frame_ref(current_.get(), frame) < 0) av_frame_unref(current_.get());
    }
  }
  if (surface_) surface_->Present(picture_, r.Left, r.Top);
  return true;
}

// Gives the frame's stored size, without the fitting or pixel shape that Show applies. The lock is
// held during scaling, so Show may wait here before it replaces the frame. On failure bmp is left
// empty.
bool TVideoRenderer::CopyCurrent(TBitmap& bmp) {
  std::lock_guard<std::mutex> lock(currentMutex_);
  if (!current_ || current_->width <= 0 || !current_->data[0]) {
    bmp = TBitmap();
    return false;
  }
  TBitmap stored;
  TBitmap& target = rotation_ == 0 ? bmp : stored;
  target.Resize(current_->width, current_->height);
  if (!ScaleInto(copyScaler_, current_.get(), target)) {
    bmp = TBitmap();
    return false;
  }
  // The snapshot is upright too.
  if (rotation_ != 0) RotateRgb(stored.Pixels.data(), stored.Stride, stored.Width, stored.Height, rotation_, bmp);
  return true;
}

// Lets go of the frame's buffers; CopyCurrent then returns false until Show has kept another
// frame.
void TVideoRenderer::Forget() {
  std::lock_guard<std::mutex> lock(currentMutex_);
  current_.reset();
}

}  // namespace player
}  // namespace media
