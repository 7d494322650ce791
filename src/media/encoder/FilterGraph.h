// One filter chain between a decoder and an encoder: buffer source → description → buffer sink.
#pragma once
#include <string>

#include "internal/AvCommon.h"

namespace media {
namespace enc {

class FilterGraph {
 public:
  FilterGraph() = default;
  ~FilterGraph() { av_channel_layout_uninit(&layout_); }
  FilterGraph(const FilterGraph&) = delete;
  FilterGraph& operator=(const FilterGraph&) = delete;

  // Video: the source takes frames of this size, pixel format and aspect, stamped in tb.
  bool InitVideo(int width, int height, int pixFmt, AVRational sar, AVRational tb, AVRational rateHint,
                 const std::string& desc, std::string* error);
  // Audio: the source takes frames shaped like `like`; frameSize > 0 makes the sink cut frames of that many samples.
  bool InitAudio(const AVFrame* like, AVRational tb, const std::string& desc, int frameSize, std::string* error);

  // A second video source, "subtitles" in the description (canvases of w x h in pixFmt on the same clock), for
  // the graphs built from now on; 0 x 0: none.
  void SetOverlay(int w, int h, int pixFmt) {
    overlayW_ = w;
    overlayH_ = h;
    overlayFmt_ = pixFmt;
  }
  // Takes the frame's reference. `shown`: it holds something; the overlay blends only from the first picture
  // with something to the next without, since blending a clear canvas costs as much as blending a subtitle.
  int PushOverlay(AVFrame* f, bool shown);
  bool HasOverlay() const { return overlay_ != nullptr; }

  // Threads for the graphs built from now on; 0: as many as suit the machine.
  void SetThreads(int n) { threads_ = n; }
  bool Ready() const { return sink_ != nullptr; }
  // Whether a frame has the shape the source was built for (else the graph must be built again).
  bool Matches(const AVFrame* f) const;
  // nullptr marks the end of input. The end's time is the end of the last frame pushed, so a constant-rate
  // chain fills the last frame's whole duration.
  int Push(AVFrame* f);
  // 0 with a frame, AVERROR(EAGAIN) when more input is needed, AVERROR_EOF at the end.
  int Pull(AVFrame* out);

  AVRational SinkTimeBase() const;
  int SinkWidth() const;
  int SinkHeight() const;
  AVRational SinkAspect() const;

 private:
  AVRational tb_{1, 1};
  bool Finish(const char* srcName, const std::string& args, const std::string& desc, bool audio, std::string* error);

  av::FilterGraphPtr graph_;
  AVFilterContext* src_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFilterContext* overlay_ = nullptr;
  int overlayW_ = 0, overlayH_ = 0, overlayFmt_ = -1;
  bool overlayOn_ = true;  // as the overlay filter starts
  bool audio_ = false;
  int width_ = 0, height_ = 0, format_ = -1, rate_ = 0;
  int64_t endPts_ = AV_NOPTS_VALUE;  // in the source's time base
  int64_t frameStep_ = 1;            // a frame's length when it does not say
  int threads_ = 0;
  AVChannelLayout layout_{};
};

// The channel layout as the filters write it ("stereo", "5.1(side)"); unordered layouts become the default order.
std::string LayoutText(const AVChannelLayout& l);

}  // namespace enc
}  // namespace media
