// Turns decoded pictures into what the surface shows: scales each shown picture once, straight to the display
// rectangle, and keeps the picture on display for snapshots (converted only when one is asked for).
#pragma once
#include <atomic>
#include <mutex>

#include "FFPlayer.h"
#include "internal/AvCommon.h"

namespace media {
namespace player {

class TVideoRenderer {
 public:
  TVideoRenderer(IVideoSurface* surface, const std::atomic<float>& aspect, const std::atomic<int>& screenWidth,
                 const std::atomic<int>& screenHeight);
  TVideoRenderer(const TVideoRenderer&) = delete;
  TVideoRenderer& operator=(const TVideoRenderer&) = delete;

  // Video thread: scales the picture to the rectangle the current aspect setting asks for and presents it.
  // sar is the stream's sample aspect ratio (0/1 when unknown). False when the picture could not be scaled.
  bool Show(const AVFrame* frame, AVRational sar);
  // Any thread: the picture on display, 24-bit RGB at its own frame size. False (and bmp emptied) when none.
  bool CopyCurrent(TBitmap& bmp);
  // Forgets the picture on display (after a stop).
  void Forget();
  // Clockwise degrees (0, 90, 180, 270) that turn the stream's pictures upright; set before the threads start.
  void SetRotation(int degrees) { rotation_ = degrees; }

 private:
  IVideoSurface* surface_;
  const std::atomic<float>& aspect_;
  const std::atomic<int>& screenWidth_;
  const std::atomic<int>& screenHeight_;

  int rotation_ = 0;

  // Video thread only.
  av::SwsPtr showScaler_;
  TBitmap stored_;   // a turned clip's picture before the turn
  TBitmap picture_;

  // The picture on display, shared with CopyCurrent.
  std::mutex currentMutex_;
  av::FramePtr current_;
  av::SwsPtr copyScaler_;
};

}  // namespace player
}  // namespace media
