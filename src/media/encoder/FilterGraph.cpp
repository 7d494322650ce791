/*
 * Runs decoded frames through a libavfilter graph built from a text description. InitVideo and
 * InitAudio note the shape of the input and hand the source's arguments to Finish, which builds
 * and links the graph; overlay size and thread count must be set before that. Frames then go in
 * through Push and PushOverlay and come out through Pull, and a null Push ends the input. Matches
 * tells whether a frame still has the shape the graph was built for.
 */
#include "encoder/FilterGraph.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include "encoder/LibErrors.h"
#include "internal/CpuBudget.h"

namespace media {
namespace enc {

// Layouts that are neither native nor ambisonic are replaced by the default one for their channel
// count, as filter arguments need a name: six channels in no stated order become "5.1". A count of
// 0 is taken as stereo.
std::string LayoutText(const AVChannelLayout& l) {
  AVChannelLayout tmp{};
  if (l.order == AV_CHANNEL_ORDER_NATIVE || l.order == AV_CHANNEL_ORDER_AMBISONIC)
    av_channel_layout_copy(&tmp, &l);
  else
    av_channel_layout_default(&tmp, l.nb_channels > 0 ? l.nb_channels : 2);
  char buf[128] = {0};
  av_channel_layout_describe(&tmp, buf, sizeof buf);
  av_channel_layout_uninit(&tmp);
  return buf;
}

bool FilterGraph::InitVideo(int width, int height, int pixFmt, AVRational sar, AVRational tb, AVRational rateHint,
                            const std::string& desc, std::string* error) {
  audio_ = false;
  tb_ = tb;
  endPts_ = AV_NOPTS_VALUE;
  // Length of one frame in time base ticks, used by Push for frames without a duration. At 25 fps
  // and a time base of 1/1000 it is 40; it is at least 1, so the end time still moves on when a
  // tick is longer than a frame.
  frameStep_ = rateHint.num > 0 && rateHint.den > 0 ? std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rateHint), tb)) : 1;
  width_ = width;
  height_ = height;
  format_ = pixFmt;
  // An unknown aspect, often given as 0/1, is taken as square pixels.
  if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
  char args[512];
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", width, height,
                pixFmt, tb.num, tb.den, sar.num, sar.den);
  std::string a = args;
  if (rateHint.num > 0 && rateHint.den > 0)
    a += ":frame_rate=" + std::to_string(rateHint.num) + "/" + std::to_string(rateHint.den);
  return Finish("buffer", a, desc, false, error);
}

bool FilterGraph::InitAudio(const AVFrame* like, AVRational tb, const std::string& desc, int frameSize,
                            std::string* error) {
  audio_ = true;
  tb_ = tb;
  endPts_ = AV_NOPTS_VALUE;
  format_ = like->format;
  rate_ = like->sample_rate;
  // Releases the layout of an earlier call before it is overwritten; the copy belongs to this
  // object.
  av_channel_layout_uninit(&layout_);
  av_channel_layout_copy(&layout_, &like->ch_layout);
  char args[512];
  std::snprintf(args, sizeof args, "time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", tb.num, tb.den,
                like->sample_rate, av_get_sample_fmt_name(static_cast<AVSampleFormat>(like->format)),
                LayoutText(like->ch_layout).c_str());
  if (!Finish("abuffer", args, desc, true, error)) return false;
  // Possible only after Finish has set sink_. Pull then returns frames of exactly this many
  // samples, except perhaps the last, as encoders with a fixed frame size need.
  if (frameSize > 0) av_buffersink_set_frame_size(sink_, static_cast<unsigned>(frameSize));
  return true;
}

bool FilterGraph::Finish(const char* srcName, const std::string& args, const std::string& desc, bool audio,
                         std::string* error) {
  // Resetting frees the former graph with its filters, so the pointers into it are cleared at
  // once. They stay null if the build fails, and Matches then returns false.
  graph_.reset(avfilter_graph_alloc());
  src_ = sink_ = overlay_ = nullptr;
  // The overlay filter starts out enabled in a new graph, and PushOverlay sends a command when the
  // wanted state differs from this.
  overlayOn_ = true;
  if (!graph_) {
    *error = "Out of memory for the filter graph";
    return false;
  }
  // Scaling in slices on several threads, as the command line does; capped, since several tasks may run at once.
  graph_->nb_threads = threads_ > 0 ? threads_ : std::min(8, cpu::UsableCpus());
  // Locals hold the filters until the graph is configured, so the members never point into a
  // half-built one.
  AVFilterContext* src = nullptr;
  AVFilterContext* sink = nullptr;
  int err = avfilter_graph_create_filter(&src, avfilter_get_by_name(srcName), "in", args.c_str(), nullptr,
                                         graph_.get());
  if (err < 0) {
    *error = av::ErrMsg(std::string("Cannot create the ") + srcName + " filter (" + args + ")", err);
    return false;
  }
  err = avfilter_graph_create_filter(&sink, avfilter_get_by_name(audio ? "abuffersink" : "buffersink"), "out",
                                     nullptr, nullptr, graph_.get());
  if (err < 0) {
    *error = av::ErrMsg("Cannot create the buffer sink", err);
    return false;
  }
  AVFilterContext* overlay = nullptr;
  // The overlay source shares the main time base, so the timestamps given to PushOverlay must be
  // in the same ticks as those given to Push.
  if (!audio && overlayW_ > 0 && overlayH_ > 0) {
    char oargs[256];
    std::snprintf(oargs, sizeof oargs, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1", overlayW_,
                  overlayH_, overlayFmt_, tb_.num, tb_.den);
    err = avfilter_graph_create_filter(&overlay, avfilter_get_by_name("buffer"), "subtitles", oargs, nullptr,
                                       graph_.get());
    if (err < 0) {
      *error = av::ErrMsg(std::string("Cannot create the subtitle source (") + oargs + ")", err);
      return false;
    }
  }
  if (desc.empty()) {
    err = avfilter_link(src, 0, sink, 0);
  } else {
    // The names are seen from outside the description: "outputs" are the sources that feed its
    // [in] label, and "inputs" is the sink that takes its [out] label.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    if (overlay) {
      // A second open end, which the description reaches by the label [subtitles].
      AVFilterInOut* more = avfilter_inout_alloc();
      more->name = av_strdup("subtitles");
      more->filter_ctx = overlay;
      more->pad_idx = 0;
      more->next = nullptr;
      outputs->next = more;
    }
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    // The parser takes both lists and hands back whatever it left unlinked, so they are freed
    // below on success and on failure alike.
    err = avfilter_graph_parse_ptr(graph_.get(), desc.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
  }
  if (err < 0) {
    *error = av::ErrMsg("Cannot build the filters '" + desc + "'", err);
    return false;
  }
  // Checks the links and negotiates the formats between the filters; it must succeed before any
  // frame is pushed.
  err = avfilter_graph_config(graph_.get(), nullptr);
  if (err < 0) {
    *error = av::ErrMsg("Cannot configure the filters '" + desc + "'", err);
    return false;
  }
  src_ = src;
  sink_ = sink;
  overlay_ = overlay;
  return true;
}

// A change in any of these needs a new graph, since the source was created with fixed values.
// Without a built graph the answer is false too.
bool FilterGraph::Matches(const AVFrame* f) const {
  if (!sink_) return false;
  if (audio_)
    return f->format == format_ && f->sample_rate == rate_ && !av_channel_layout_compare(&f->ch_layout, &layout_);
  return f->width == width_ && f->height == height_ && f->format == format_;
}

int FilterGraph::Push(AVFrame* f) {
  if (!f) {
    // No frame had a timestamp, so no end time is known and a plain end of stream is sent. The
    // overlay is ended first here and below, so that the main input's end does not leave its
    // filter waiting for more pictures.
    if (endPts_ == AV_NOPTS_VALUE) {
      const int err = overlay_ ? av_buffersrc_add_frame_flags(overlay_, nullptr, 0) : 0;
      return err < 0 ? err : av_buffersrc_add_frame_flags(src_, nullptr, 0);
    }
    // Closing at the end of the last frame, not at its start, lets the filters know how long it
    // lasts: a frame at 960 lasting 40 ticks ends the stream at 1000.
    if (overlay_) av_buffersrc_close(overlay_, endPts_, 0);
    return av_buffersrc_close(src_, endPts_, AV_BUFFERSRC_FLAG_PUSH);
  }
  if (f->pts != AV_NOPTS_VALUE) {
    int64_t len;
    if (audio_)
      len = f->sample_rate > 0 ? av_rescale_q(f->nb_samples, AVRational{1, f->sample_rate}, tb_) : 0;
    else
      len = f->pkt_duration > 0 ? f->pkt_duration : frameStep_;
    // The latest end seen so far is kept, so a frame with an earlier timestamp cannot pull it
    // back.
    endPts_ = std::max(endPts_ == AV_NOPTS_VALUE ? INT64_MIN : endPts_, f->pts + len);
  }
  // The caller's frame keeps its own reference and can be used again. PushOverlay passes no such
  // flag, so there the graph takes the reference over.
  return av_buffersrc_add_frame_flags(src_, f, AV_BUFFERSRC_FLAG_KEEP_REF);
}

int FilterGraph::PushOverlay(AVFrame* f, bool shown) {
  if (!overlay_) return 0;
  // A command goes out on a change of state alone. A frame without a timestamp gives no time for
  // it, so the change waits for a later frame.
  if (shown != overlayOn_ && f->pts != AV_NOPTS_VALUE) {
    // Carried out when the frames of that time reach the filter, however many the filters before it hold back.
    const double at = f->pts * av_q2d(tb_) - 1e-7;
    // Queued before the frame is pushed and timed 1e-7 seconds early, so rounding cannot make it
    // miss its frame: pts 50 at 1/25 gives 1.9999999.
    const int err = avfilter_graph_queue_command(graph_.get(), "overlay", "enable", shown ? "1" : "0", 0, at);
    if (err < 0) return err;
    // Noted after the queue has accepted the command, so a failed one is tried again at the next
    // call.
    overlayOn_ = shown;
  }
  return av_buffersrc_add_frame_flags(overlay_, f, 0);
}

// Besides real errors, a negative result may be AVERROR(EAGAIN), when the graph needs more input,
// or AVERROR_EOF, when it is drained after the end.
int FilterGraph::Pull(AVFrame* out) { return av_buffersink_get_frame(sink_, out); }

// These four read the configured sink, so they need a successful Init call first. Their values can
// differ from the input's, as filters may change size, aspect and time base.
AVRational FilterGraph::SinkTimeBase() const { return av_buffersink_get_time_base(sink_); }
int FilterGraph::SinkWidth() const { return av_buffersink_get_w(sink_); }
int FilterGraph::SinkHeight() const { return av_buffersink_get_h(sink_); }
AVRational FilterGraph::SinkAspect() const { return av_buffersink_get_sample_aspect_ratio(sink_); }

}  // namespace enc
}  // namespace media
