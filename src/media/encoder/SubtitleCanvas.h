// Subtitles made of pictures (DVD, DVB, Blu-ray), painted on a transparent canvas that the filters lay over the
// picture.
#pragma once
#include <deque>
#include <memory>
#include <string>

#include "internal/AvCommon.h"

namespace media {
namespace enc {

// Where the subtitle pictures land: the subtitle's own canvas is stretched over the upright source picture, the
// crop takes its part, and -vf may scale that to the picture they are drawn on.
struct CanvasPlace {
  int stream = -1;                                 // the subtitle stream drawn in, -1 when none
  int sourceW = 0, sourceH = 0;                    // the upright source picture
  int cropL = 0, cropT = 0, cropW = 0, cropH = 0;  // the part the crop keeps of it
  int w = 0, h = 0;                                // the picture they are drawn on
  // How the overlay blends ("yuv420", "yuv420p10", ...) and the canvas format that needs no conversion there:
  // a canvas converted for every picture would cost more than the whole encoding.
  std::string blend = "yuv420";
  int canvasFmt = AV_PIX_FMT_YUVA420P;
  int matrix = 5;          // SWS_CS_ITU601, or the picture's own
  bool fullRange = false;
};

// The blending and canvas formats for a picture of this pixel format, its colours in this matrix and range
// (the libraries' names, "" when unknown) and this height.
void ChooseCanvasFormat(const std::string& pixFmt, const std::string& matrix, const std::string& range, int height,
                        CanvasPlace* place);

// Paints the bitmaps of `sub` on `out`, a cleared RGB32 picture of place.w x place.h. canvasW/H is the size the
// subtitle's positions refer to (0: the source picture's). A bitmap the crop would cut is moved inside the
// picture, as far as it fits: subtitles of discs often stand in the bars a crop takes away.
void PaintSubtitle(const AVSubtitle& sub, int canvasW, int canvasH, const CanvasPlace& place, AVFrame* out);

// A transparent RGB32 picture of place.w x place.h; nullptr when out of memory.
av::FramePtr ClearPicture(const CanvasPlace& place);

// The subtitles of one stream of pictures, decoded as they are read and shown at the pictures' times: each from
// its start until its end or the next one. Only the one showing is painted.
class SubtitlePictures {
 public:
  SubtitlePictures() = default;
  ~SubtitlePictures();
  SubtitlePictures(const SubtitlePictures&) = delete;
  SubtitlePictures& operator=(const SubtitlePictures&) = delete;
  bool Open(const AVStream* st, const CanvasPlace& place, std::string* error);
  bool Ready() const { return dec_ != nullptr; }
  int Stream() const { return place_.stream; }
  // shiftUs moves the stream's times onto the output's clock. A packet that does not decode is left out (one
  // note per file).
  void Decode(const AVPacket* pkt, int64_t shiftUs);
  // The canvas for the picture at tUs on the output's clock: the subtitle showing then, or nothing (`shown`
  // false).
  AVFrame* CanvasAt(int64_t tUs, bool* shown);

 private:
  struct Deleter {
    void operator()(AVSubtitle* s) const;
  };
  struct Pending {
    int64_t fromUs = 0, toUs = INT64_MAX;
    std::unique_ptr<AVSubtitle, Deleter> sub;
    int canvasW = 0, canvasH = 0;
  };
  av::CodecContextPtr dec_;
  CanvasPlace place_;
  AVRational tb_{1, 1000};
  std::string name_;
  std::deque<Pending> pending_;
  // The RGB32 painting turned into a new canvas of place_.canvasFmt; nullptr when out of memory.
  av::FramePtr Convert(const AVFrame* painted);

  struct SwsContext* sws_ = nullptr;
  av::FramePtr blank_, shown_;
  bool painted_ = false;  // shown_ holds the front of pending_
  int errors_ = 0;
};

}  // namespace enc
}  // namespace media
