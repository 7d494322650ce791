/*
 * Decodes bitmap subtitles and turns the one showing at a given time into a canvas ready to be
 * overlaid. Open prepares the decoder and a blank canvas and has to succeed first; Decode then
 * queues timed entries, and CanvasAt drops the expired ones, paints the front one in RGB32 and
 * converts it once to the overlay's format. Both work on the same queue without a lock, so their
 * calls must not overlap. CanvasAt forgets what it has passed, so its times must not go backwards.
 */
#include "encoder/SubtitleCanvas.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "FFLogger.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace media {
namespace enc {

namespace {

// Where a span of the bitmap lands on one axis of the picture: from, length. A span that would stick out is moved
// inside, a twentieth of the picture off its edge where there is room; one larger than the picture is centred.
void Place(double at, double length, int size, int* from, int* len) {
  // A canvas that claims to be a pixel wide would stretch a bitmap past any int.
  at = std::clamp(at, -1e7, 1e7);
  length = std::min(length, 1e7);
  *len = std::max(1, static_cast<int>(length + 0.5));
  int p = static_cast<int>(at + (at < 0 ? -0.5 : 0.5));
  // A negative start is allowed here: a length of 800 on a 720 axis starts at -40, and
  // PaintSubtitle clips both ends.
  if (*len > size) {
    *from = (size - *len) / 2;
    return;
  }
  // The margin shrinks when space is short, so that the moved span still fits: on 1080, a length
  // of 60 gets 54, one of 1060 only 10.
  const int margin = std::min(size / 20, (size - *len) / 2);
  if (p < 0) p = margin;
  if (p + *len > size) p = size - *len - margin;
  *from = p;
}

}  // namespace

void ChooseCanvasFormat(const std::string& pixFmt, const std::string& matrix, const std::string& range, int height,
                        CanvasPlace* place) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(av_get_pix_fmt(pixFmt.c_str()));
  if (d && (d->flags & AV_PIX_FMT_FLAG_RGB)) {
    place->blend = "rgb";
    place->canvasFmt = AV_PIX_FMT_RGB32;
    return;
  }
  const bool deep = d && d->comp[0].depth > 8;
  const int cw = d ? d->log2_chroma_w : 1, ch = d ? d->log2_chroma_h : 1;
  if (cw == 1 && ch == 1) {
    place->blend = deep ? "yuv420p10" : "yuv420";
    place->canvasFmt = deep ? AV_PIX_FMT_YUVA420P10 : AV_PIX_FMT_YUVA420P;
  } else if (cw == 1 && ch == 0) {
    place->blend = deep ? "yuv422p10" : "yuv422";
    place->canvasFmt = deep ? AV_PIX_FMT_YUVA422P10 : AV_PIX_FMT_YUVA422P;
  } else {
    place->blend = "yuv444";
    place->canvasFmt = AV_PIX_FMT_YUVA444P;
  }
  // With no known matrix the height decides: 576 lines or fewer mean BT.601, more mean BT.709.
  if (matrix == "bt709")
    place->matrix = SWS_CS_ITU709;
  else if (matrix == "bt2020nc" || matrix == "bt2020c")
    place->matrix = SWS_CS_BT2020;
  else if (matrix == "smpte170m" || matrix == "bt470bg")
    place->matrix = SWS_CS_ITU601;
  else
    place->matrix = height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  place->fullRange = range == "pc" || pixFmt.rfind("yuvj", 0) == 0;
}

av::FramePtr ClearPicture(const CanvasPlace& place) {
  av::FramePtr f = av::MakeFrame();
  if (!f) return f;
  f->format = AV_PIX_FMT_RGB32;
  f->width = place.w;
  f->height = place.h;
  if (av_frame_get_buffer(f.get(), 0) < 0) return av::FramePtr();
  for (int y = 0; y < f->height; ++y) std::memset(f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0], 0, 4 * f->width);
  return f;
}

void PaintSubtitle(const AVSubtitle& sub, int canvasW, int canvasH, const CanvasPlace& place, AVFrame* out) {
  if (place.sourceW <= 0 || place.sourceH <= 0 || place.cropW <= 0 || place.cropH <= 0) return;
  const double sx = static_cast<double>(place.sourceW) / (canvasW > 0 ? canvasW : place.sourceW);
  const double sy = static_cast<double>(place.sourceH) / (canvasH > 0 ? canvasH : place.sourceH);
  const double fx = static_cast<double>(place.w) / place.cropW;
  const double fy = static_cast<double>(place.h) / place.cropH;
  for (unsigned i = 0; i < sub.num_rects; ++i) {
    const AVSubtitleRect* r = sub.rects[i];
    if (r->type != SUBTITLE_BITMAP || r->w <= 0 || r->h <= 0 || !r->data[0] || !r->data[1]) continue;
    int x0, y0, w, h;
    Place((r->x * sx - place.cropL) * fx, r->w * sx * fx, place.w, &x0, &w);
    // For example, a canvas 576 high on a 1080 source gives sy = 1.875. A bitmap at y 500, 40
    // high, lands at 937.5 with height 75; a crop of 140 from the top, with 800 kept and unscaled,
    // makes that 797.5. It would end below 800, so Place moves it to 800 - 75 - 40 = 685.
    Place((r->y * sy - place.cropT) * fy, r->h * sy * fy, place.h, &y0, &h);
    const auto* palette = reinterpret_cast<const uint32_t*>(r->data[1]);
    for (int y = std::max(0, y0); y < std::min(place.h, y0 + h); ++y) {
      // Nearest source row, in 64 bits since a stretched span times the bitmap's height can pass
      // an int. With h 75 and r->h 40, the last row 74 reads row 39.
      const int by = static_cast<int>(static_cast<int64_t>(y - y0) * r->h / h);
      const uint8_t* src = r->data[0] + static_cast<ptrdiff_t>(by) * r->linesize[0];
      auto* dst = reinterpret_cast<uint32_t*>(out->data[0] + static_cast<ptrdiff_t>(y) * out->linesize[0]);
      for (int x = std::max(0, x0); x < std::min(place.w, x0 + w); ++x) {
        const int index = src[static_cast<int64_t>(x - x0) * r->w / w];
        const uint32_t colour = index < r->nb_colors ? palette[index] : 0;
        // Fully transparent pixels are skipped so that they do not erase an earlier rectangle;
        // others replace what is there, without mixing.
        if (colour >> 24) dst[x] = colour;
      }
    }
  }
}

SubtitlePictures::~SubtitlePictures() { sws_freeContext(sws_); }

av::FramePtr SubtitlePictures::Convert(const AVFrame* painted) {
  if (place_.canvasFmt == AV_PIX_FMT_RGB32) return av::FramePtr(av_frame_clone(painted));
  if (!sws_) {
    const auto fmt = static_cast<AVPixelFormat>(place_.canvasFmt);
    sws_ = sws_getContext(place_.w, place_.h, AV_PIX_FMT_RGB32, place_.w, place_.h, fmt, SWS_POINT, nullptr,
                          nullptr, nullptr);
    if (!sws_) return av::FramePtr();
    // The RGB side is full range, the canvas follows the picture; 1 << 16 is 1.0 in 16.16 fixed
    // point, so contrast and saturation stay as they are.
    sws_setColorspaceDetails(sws_, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(place_.matrix),
                             place_.fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
  }
  av::FramePtr out = av::MakeFrame();
  if (!out) return out;
  out->format = place_.canvasFmt;
  out->width = place_.w;
  out->height = place_.h;
  if (av_frame_get_buffer(out.get(), 0) < 0) return av::FramePtr();
  sws_scale(sws_, painted->data, painted->linesize, 0, place_.h, out->data, out->linesize);
  return out;
}

void SubtitlePictures::Deleter::operator()(AVSubtitle* s) const {
  avsubtitle_free(s);
  delete s;
}

bool SubtitlePictures::Open(const AVStream* st, const CanvasPlace& place, std::string* error) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  name_ = "subtitle stream " + std::to_string(st->index);
  if (!codec) {
    *error = "The " + name_ + " (" + avcodec_get_name(st->codecpar->codec_id) + ") cannot be decoded";
    return false;
  }
  dec_ = av::MakeCodecContext(codec);
  if (!dec_) throw std::bad_alloc();
  int err = avcodec_parameters_to_context(dec_.get(), st->codecpar);
  if (err >= 0) {
    // Lets the decoder give sub->pts in microseconds, which Decode prefers to the packet's own
    // time.
    dec_->pkt_timebase = st->time_base;
    err = avcodec_open2(dec_.get(), codec, nullptr);
  }
  if (err < 0) {
    // Ready() and Decode go by dec_, so a decoder that failed to open must not stay.
    dec_.reset();
    *error = av::ErrMsg("Could not open the decoder of the " + name_, err);
    return false;
  }
  place_ = place;
  tb_ = st->time_base;
  av::FramePtr clear = ClearPicture(place_);
  if (clear) blank_ = Convert(clear.get());
  if (!blank_) throw std::bad_alloc();
  return true;
}

void SubtitlePictures::Decode(const AVPacket* pkt, int64_t shiftUs) {
  if (!dec_ || pkt->pts == AV_NOPTS_VALUE) return;
  std::unique_ptr<AVSubtitle, Deleter> sub(new AVSubtitle{});
  int got = 0;
  const int err = avcodec_decode_subtitle2(dec_.get(), sub.get(), &got, const_cast<AVPacket*>(pkt));
  if (err < 0 || !got) {
    if (err < 0 && ++errors_ == 1)
      LogMessage(llWarning, "A subtitle of the " + name_ + " could not be decoded: " + av::ErrText(err));
    return;
  }
  const int64_t at = sub->pts != AV_NOPTS_VALUE ? sub->pts : av_rescale_q(pkt->pts, tb_, AV_TIME_BASE_Q);
  Pending p;
  // Display times are milliseconds after the pts: at 10,000,000 with a start of 500 and a shift of
  // 2,000,000 gives 8,500,000.
  p.fromUs = at + static_cast<int64_t>(sub->start_display_time) * 1000 - shiftUs;
  // An end that is not after the start, or is UINT32_MAX, says nothing; the packet's duration
  // serves then, and without one the entry stays until the next.
  if (sub->end_display_time > sub->start_display_time && sub->end_display_time != UINT32_MAX)
    p.toUs = at + static_cast<int64_t>(sub->end_display_time) * 1000 - shiftUs;
  else if (pkt->duration > 0)
    p.toUs = p.fromUs + av_rescale_q(pkt->duration, tb_, AV_TIME_BASE_Q);
  // One shows at a time: a new one (or an empty one, which clears) ends the one before.
  for (Pending& q : pending_) q.toUs = std::min(q.toUs, p.fromUs);
  // Has to come after the loop above: an empty subtitle is not queued, yet it must end the one
  // showing.
  if (sub->num_rects == 0 || p.toUs <= p.fromUs) return;
  p.canvasW = dec_->width;
  p.canvasH = dec_->height;
  // DVB pages without a display definition are laid out for standard definition, whatever the picture's size.
  if (dec_->codec_id == AV_CODEC_ID_DVB_SUBTITLE && (p.canvasW <= 0 || p.canvasH <= 0)) {
    p.canvasW = 720;
    p.canvasH = 576;
  }
  p.sub = std::move(sub);
  pending_.push_back(std::move(p));
}

// An entry shows from fromUs up to but not including toUs. The frame returned still belongs to
// this object, and a later call may replace it.
AVFrame* SubtitlePictures::CanvasAt(int64_t tUs, bool* shown) {
  while (!pending_.empty() && pending_.front().toUs <= tUs) {
    pending_.pop_front();
    painted_ = false;
  }
  *shown = !pending_.empty() && pending_.front().fromUs <= tUs;
  if (!*shown) return blank_.get();
  if (!painted_) {
    // A new canvas: the filters may still hold the last one.
    av::FramePtr painted = ClearPicture(place_);
    if (!painted) throw std::bad_alloc();
    const Pending& p = pending_.front();
    PaintSubtitle(*p.sub, p.canvasW, p.canvasH, place_, painted.get());
    shown_ = Convert(painted.get());
    if (!shown_) throw std::bad_alloc();
    painted_ = true;
  }
  return shown_.get();
}

}  // namespace enc
}  // namespace media
