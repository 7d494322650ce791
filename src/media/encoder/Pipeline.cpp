#include "encoder/Pipeline.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

#include "FFLogger.h"
#include "encoder/FilterGraph.h"
#include "encoder/HookPicture.h"
#include "encoder/InputFile.h"
#include "encoder/LibErrors.h"
#include "encoder/OutputFile.h"
#include "encoder/SubtitleCanvas.h"
#include "encoder/SubtitleText.h"
#include "encoder/TaskControl.h"
#include "internal/CpuBudget.h"

namespace media {
namespace enc {

namespace {

// Filtered pictures and decoded sound waiting between the reading and the encoding stage. Enough to smooth out the
// encoder's bursts (B-frame and look-ahead decisions) without holding many large pictures.
constexpr size_t kFrameQueueCapacity = 24;
// Decoded sound waiting for the sound stage beside the pictures' encoder: about 1.5 s of AAC frames.
constexpr size_t kSoundQueueCapacity = 64;
// Decode errors reported per stream before the rest are only counted.
constexpr int kReportedDecodeErrors = 5;
// Timestamps that jump further ahead than this from where the stream's own durations lead may be a break in the
// data (a damaged file, a bogus time scale): they are, where the format says its timestamps may jump, where a
// stream that goes on lags far behind, or past the file's end; then the timeline goes on without the gap.
// Otherwise the gap is a real pause (a still screen recorded without new pictures) and is kept.
constexpr int64_t kForwardJumpUs = 10 * 1000000LL;
constexpr int64_t kBackwardJumpUs = 1 * 1000000LL;
// A stream whose last packet is further back than this many packets has ended or is too sparse to tell a pause.
constexpr int64_t kRecentPackets = 64;
// Sound that starts earlier than the previous sound ends by more than this (and less than a jump) overlaps it:
// the overlap is left out. Less is rounding of the container's clock.
constexpr int64_t kAudioOverlapUs = 2000;
// Jumps reported per stream before the rest are only counted.
constexpr int kReportedJumps = 3;
// Packets the muxer may refuse before the conversion ends with its reason.
constexpr int kRefusedPackets = 50;
// Pictures the rate stage may still give the encoder for one decoded picture once the task is stopping.
constexpr int kPicturesPerPushAfterStop = 2;

int64_t SatAdd(int64_t a, int64_t b) {
  if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
  if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
  return a + b;
}

struct Item {
  enum Kind { Video, Audio, VideoEnd, AudioEnd, Packet, CopyEnd, Subtitle, Failed };
  Kind kind = Failed;
  int track = 0;  // the sound track, in the output's order
  av::FramePtr frame;
  av::PacketPtr packet;  // a copied stream's packet; a subtitle's, stamped in µs on the output's clock
  int copy = -1;         // which of the output's copies
  AVRational tb{0, 1};
  std::string error;
};

using FrameQueue = BoundedQueue<Item>;

// The clock on which pictures enter the video filters: a whole number of ticks (about a millisecond each) per
// source picture, so that the rate stage takes every second picture of 60 or 59.94 fps; a time within the source
// clock's rounding of a picture's place (milliseconds in mkv) is put on that place.
struct PictureClock {
  AVRational tb = AV_TIME_BASE_Q;
  int64_t perPicture = 0;             // ticks per source picture; 0: times pass in µs
  int64_t originUs = AV_NOPTS_VALUE;  // the first picture's time, from which the places count

  void Init(AVRational rate) {
    if (rate.num <= 0 || rate.den <= 0) return;
    const int64_t k = std::max<int64_t>(1, (1000LL * rate.den + rate.num - 1) / rate.num);
    if (static_cast<int64_t>(rate.num) * k > INT32_MAX) return;
    av_reduce(&tb.num, &tb.den, rate.den, static_cast<int64_t>(rate.num) * k, INT32_MAX);
    perPicture = k;
  }

  int64_t Ticks(int64_t us, int64_t roundingUs) {
    if (perPicture != 0 && originUs == AV_NOPTS_VALUE) originUs = us;
    return At(us, roundingUs);
  }

  // Ticks once the first picture has set the origin.
  int64_t At(int64_t us, int64_t roundingUs) const {
    if (perPicture == 0) return us;
    const int64_t rel = SatAdd(us, -originUs);
    int64_t t = av_rescale_q(rel, AV_TIME_BASE_Q, tb);
    const int64_t half = perPicture / 2;
    const int64_t place = (t >= 0 ? SatAdd(t, half) : SatAdd(t, -half)) / perPicture * perPicture;
    const int64_t off = SatAdd(rel, -av_rescale_q(place, tb, AV_TIME_BASE_Q));
    if (off <= roundingUs + 1 && off >= -roundingUs - 1) t = place;
    return SatAdd(av_rescale_q(originUs, AV_TIME_BASE_Q, tb), t);
  }
};

// ---- the reading stage: demux, decode, cut to the wanted span ----

class Reader {
 public:
  Reader(InputFile& in, const OutputFile& out, LibErrors& errs) : in_(in), out_(out), errs_(errs) {
    const int64_t base = in.startUs + in.seekUs;
    dropBefore_ = base + out.startUs;
    trimStart_ = in.seekUs > 0 || out.startUs > 0;
    shift_ = out.copyTs ? 0 : dropBefore_;
    endAbs_ = out.durationUs > 0 ? dropBefore_ + out.durationUs : INT64_MAX;
  }

  bool Open(std::string* error) {
    const AVStream* vs = in_.VideoStream();
    const int64_t pixels = vs ? static_cast<int64_t>(vs->codecpar->width) * vs->codecpar->height : 0;
    threads_ = cpu::TaskThreads(cpu::UsableCpus(), out_.threads, pixels);
    vg_.SetThreads(threads_.filter);
    if (out_.video && !OpenDecoder(in_.VideoStream(), &v_, error)) return false;
    // H.264 leaves out only pictures no other refers to; other decoders' "non-reference" is looser.
    recentPts_.fill(AV_NOPTS_VALUE);
    undecodedDrops_ = out_.video && out_.video->undecodedDrops && out_.video->rate.num > 0 && v_.ctx &&
                      v_.ctx->codec_id == AV_CODEC_ID_H264 && grid_.perPicture != 0;
    if (out_.video && out_.video->pictures.stream >= 0) {
      const CanvasPlace& place = out_.video->pictures;
      if (!subs_.Open(in_.ic->streams[place.stream], place, error)) return false;
      vg_.SetOverlay(place.w, place.h, place.canvasFmt);
    }
    // One decoder per kept sound track, in the output's order.
    std::vector<const AudioOutput*> tracks;
    if (out_.audio) tracks.push_back(out_.audio.get());
    for (const auto& ao : out_.moreAudio) tracks.push_back(ao.get());
    a_.resize(tracks.size());
    for (size_t k = 0; k < tracks.size(); ++k) {
      a_[k].track = static_cast<int>(k);
      if (!OpenDecoder(in_.ic->streams[tracks[k]->source], &a_[k], error)) return false;
    }
    return true;
  }

  void Run(FrameQueue& q, TaskControl& ctl) {
    q_ = &q;
    ctl_ = &ctl;
    try {
      auto pkt = av::MakePacket();
      frame_ = av::MakeFrame();
      if (!pkt || !frame_) throw std::bad_alloc();
      AVFormatContext* ic = in_.ic.get();
      // A stop ends the reading; what was read is still decoded and passed on, so the file ends cleanly there.
      while (!AllDone() || !out_.copies.empty()) {
        if (!ctl.Gate()) break;
        int ret = av_read_frame(ic, pkt.get());
        if (ret == AVERROR(EAGAIN)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        if (ret < 0) {
          if (ret != AVERROR_EOF && !(ic->pb && avio_feof(ic->pb))) {
            readError_ = true;
            LogMessage(llWarning, "Error reading " + in_.fileName + ": " + av::ErrText(ret) +
                                      "; converting what was read");
          }
          break;
        }
        NoteRead(pkt.get());
        if (pkt->pos > 0) bytesRead_.store(pkt->pos + pkt->size, std::memory_order_relaxed);
        const int copy = CopyOf(pkt->stream_index);
        if (copy >= 0) {
          // A surround track copied may also be decoded for its stereo version.
          Dec* also = AudioDec(pkt->stream_index);
          av::PacketPtr again;
          if (also && also->ctx && !also->done) {
            again.reset(av_packet_clone(pkt.get()));
            if (!again) throw std::bad_alloc();
          }
          const bool pushed = PushPacket(copy, pkt.get());
          av_packet_unref(pkt.get());
          if (!pushed) return;
          if (!again) continue;
          av_packet_move_ref(pkt.get(), again.get());
        }
        if (!ForwardSubtitle(pkt.get())) {
          av_packet_unref(pkt.get());
          return;
        }
        bool ok = true;
        if (subs_.Ready() && pkt->stream_index == subs_.Stream()) {
          subs_.Decode(pkt.get(), shift_);
        } else if (pkt->stream_index == in_.video) {
          if (v_.ctx && !v_.done) ok = VideoPacket(pkt.get());
        } else {
          // One sound track may feed two outputs (stereo and surround): each has its decoder.
          for (Dec& d : a_)
            if (ok && d.st && d.st->index == pkt->stream_index && d.ctx && !d.done) ok = Decode(d, pkt.get());
        }
        av_packet_unref(pkt.get());
        if (!ok) return;
      }
      if (holding_ && !DecodeHeld()) return;
      if (v_.ctx && !v_.done && !Decode(v_, nullptr)) return;
      for (Dec& d : a_)
        if (d.ctx && !d.done && !Decode(d, nullptr)) return;
      if (still_ && !EmitStill(ctl)) return;
      if (vg_.Ready() && !DrainVideo(true)) return;
      bytesRead_.store(INT64_MAX, std::memory_order_relaxed);
      if (v_.ctx) Push(Item::VideoEnd, nullptr, {0, 1});
      for (const Dec& d : a_)
        if (d.ctx) Push(Item::AudioEnd, nullptr, {0, 1}, d.track);
      if (!out_.copies.empty()) Push(Item::CopyEnd, nullptr, {0, 1});
    } catch (const std::exception& e) {
      Item it;
      it.kind = Item::Failed;
      it.error = std::string("Reading ") + in_.fileName + " failed: " + e.what();
      q.Push(std::move(it));
    }
  }

  // Where the reading got in the file (bytes), INT64_MAX once it ended; read by the encoding stage.
  const std::atomic<int64_t>& BytesRead() const { return bytesRead_; }
  // After Run: the reading ended on an error; breaks in the timestamps were closed up (the source's declared
  // length then counts time that holds nothing).
  bool ReadError() const { return readError_; }
  bool GapsClosed() const {
    bool closed = v_.offsetUs != 0;
    for (const Dec& d : a_) closed = closed || d.offsetUs != 0;
    return closed;
  }
  // After Run: the decoder of the video (or of a sound track) opened and never gave a frame.
  bool VideoUndecodable() const { return v_.ctx && v_.decoded == 0; }
  bool AudioUndecodable() const {
    return std::any_of(a_.begin(), a_.end(), [](const Dec& d) { return d.ctx && d.decoded == 0; });
  }

 private:
  struct Dec {
    av::CodecContextPtr ctx;
    AVStream* st = nullptr;
    bool video = false;
    bool done = false;
    int track = 0;
    // Times in µs: a coarse stream time base (1 s after a track time scale of 0) cannot hold a picture's length.
    int64_t nextUs = AV_NOPTS_VALUE;
    int64_t offsetUs = 0;                    // added to the stream's times after breaks in them
    int64_t stepUs = 40000;                  // a picture's length when its own is missing or absurd
    int64_t tickUs = 1;                      // half the stream's own clock step: how far its times are rounded
    int jumps = 0;
    int overlaps = 0;
    int64_t audioRescaleLast = AV_NOPTS_VALUE;  // state of av_rescale_delta for sample-exact audio times
    int errors = 0;
    int64_t decoded = 0;                     // frames the decoder gave
  };

  bool OpenDecoder(AVStream* st, Dec* d, std::string* error) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
      *error = in_.fileName + " uses the codec " + avcodec_get_name(st->codecpar->codec_id) +
               ", which this program cannot decode";
      return false;
    }
    d->ctx = av::MakeCodecContext(codec);
    if (!d->ctx) throw std::bad_alloc();
    int err = avcodec_parameters_to_context(d->ctx.get(), st->codecpar);
    if (err >= 0) {
      d->ctx->pkt_timebase = st->time_base;
      d->ctx->thread_count = threads_.decoder;
      d->ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) d->ctx->framerate = in_.videoRate;
      err = avcodec_open2(d->ctx.get(), codec, nullptr);
    }
    if (err < 0) {
      *error = av::ErrMsg(std::string("Could not open the decoder ") + codec->name + " for " + in_.fileName, err);
      return false;
    }
    d->st = st;
    d->video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    d->tickUs = std::max<int64_t>(1, av_rescale_q(1, st->time_base, AV_TIME_BASE_Q) / 2);
    if (d->video) {
      // The container's rate, else the codec's own, else 25; a rate that gives pictures longer than a jump is
      // as untrustworthy as the timestamps that gave it.
      AVRational r = in_.videoRate;
      auto sane = [](AVRational q) { return q.num > 0 && q.den > 0 && av_q2d(q) >= 1e6 / kForwardJumpUs && av_q2d(q) <= 1000; };
      if (!sane(r)) r = d->ctx->framerate;
      if (!sane(r)) r = AVRational{25, 1};
      d->stepUs = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(r), AV_TIME_BASE_Q));
      grid_.Init(r);
    }
    return true;
  }

  // Whether the rate stage will drop the picture of this video packet, so that the decoder may leave it out where
  // no other picture refers to it. The stage keeps, of the pictures that fall on one output picture's time, the
  // last; a packet read before it or just after it whose picture comes later on the same time proves it (that
  // picture is decoded, or left out on the same proof from a packet further on). Times only map this way while
  // the decoder's timestamps are the packets' own and no break in them is near (one being closed up would move
  // the pictures still in the decoder).
  bool DroppedByRate(int64_t pts) const {
    if (pts == AV_NOPTS_VALUE || grid_.originUs == AV_NOPTS_VALUE || v_.offsetUs != 0 || !framePtsTrusted_)
      return false;
    int64_t later = INT64_MAX, first = pts, last = pts;
    for (int64_t p : recentPts_) {
      if (p == AV_NOPTS_VALUE) continue;
      if (p > pts && p < later) later = p;
      first = std::min(first, p);
      last = std::max(last, p);
    }
    const AVRational tb = v_.st->time_base;
    return later != INT64_MAX && av_rescale_q(SatAdd(last, -first), tb, AV_TIME_BASE_Q) <= kBackwardJumpUs &&
           av_rescale_q(later, tb, AV_TIME_BASE_Q) < endAbs_ && RateSlot(pts) == RateSlot(later);
  }

  // Where the rate stage may drop pictures, each video packet waits for the next one, whose picture may be the
  // later one on the same output picture (B-frames without a pyramid come in that order). A key packet proves
  // nothing for the one before it: it may start pictures of another size, and with them the filters anew. False
  // when the queue was closed.
  bool VideoPacket(AVPacket* pkt) {
    if (!undecodedDrops_) return Decode(v_, pkt);
    const bool key = pkt->flags & AV_PKT_FLAG_KEY;
    if (!key) recentPts_[recentNext_++ % recentPts_.size()] = pkt->pts;
    if (holding_ && !DecodeHeld()) return false;
    if (key) recentPts_[recentNext_++ % recentPts_.size()] = pkt->pts;
    if (!held_ && !(held_ = av::MakePacket())) throw std::bad_alloc();
    av_packet_move_ref(held_.get(), pkt);
    holding_ = true;
    return true;
  }

  bool DecodeHeld() {
    holding_ = false;
    bool ok = true;
    if (!v_.done) {
      v_.ctx->skip_frame = DroppedByRate(held_->pts) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
      ok = Decode(v_, held_.get());
      v_.ctx->skip_frame = AVDISCARD_DEFAULT;
    }
    av_packet_unref(held_.get());
    return ok;
  }

  // The output picture a packet's picture falls on, as the rate stage rounds it.
  int64_t RateSlot(int64_t pts) const {
    const int64_t abs = av_rescale_q(pts, v_.st->time_base, AV_TIME_BASE_Q);
    return av_rescale_q_rnd(grid_.At(SatAdd(abs, -shift_), v_.tickUs), grid_.tb, av_inv_q(out_.video->rate),
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  }

  // A kept subtitle's packet goes on as it is, stamped in µs on the output's clock; false when the queue closed.
  bool ForwardSubtitle(const AVPacket* pkt) {
    int k = -1;
    for (size_t i = 0; i < out_.subtitles.size(); ++i)
      if (out_.subtitles[i]->source == pkt->stream_index) k = static_cast<int>(i);
    if (k < 0 || pkt->pts == AV_NOPTS_VALUE) return true;
    const AVStream* st = in_.ic->streams[pkt->stream_index];
    const int64_t abs = av_rescale_q(pkt->pts, st->time_base, AV_TIME_BASE_Q);
    const int64_t dur = std::max<int64_t>(0, av_rescale_q(pkt->duration, st->time_base, AV_TIME_BASE_Q));
    if ((trimStart_ && SatAdd(abs, dur) <= dropBefore_) || abs >= endAbs_) return true;
    Item it;
    it.kind = Item::Subtitle;
    it.track = k;
    it.packet.reset(av_packet_clone(pkt));
    if (!it.packet) throw std::bad_alloc();
    it.packet->pts = it.packet->dts = SatAdd(abs, -shift_);
    it.packet->duration = dur;
    it.packet->time_base = AV_TIME_BASE_Q;
    return q_->Push(std::move(it));
  }

  bool AllDone() const {
    if (v_.ctx && !v_.done) return false;
    for (const Dec& d : a_)
      if (d.ctx && !d.done) return false;
    return true;
  }

  Dec* AudioDec(int stream) {
    for (Dec& d : a_)
      if (d.st && d.st->index == stream) return &d;
    return nullptr;
  }

  int CopyOf(int streamIndex) const {
    for (size_t i = 0; i < out_.copies.size(); ++i)
      if (out_.copies[i]->inIndex == streamIndex) return static_cast<int>(i);
    return -1;
  }

  // A copied packet goes on as it is, on the task's timeline (the same shift as the decoded streams).
  bool PushPacket(int copy, AVPacket* pkt) {
    const AVRational tb = in_.ic->streams[pkt->stream_index]->time_base;
    const int64_t shift = av_rescale_q(shift_, AV_TIME_BASE_Q, tb);
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = SatAdd(pkt->pts, -shift);
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = SatAdd(pkt->dts, -shift);
    Item it;
    it.kind = Item::Packet;
    it.tb = tb;
    it.copy = copy;
    it.packet = av::MakePacket();
    if (!it.packet) throw std::bad_alloc();
    av_packet_move_ref(it.packet.get(), pkt);
    return q_->Push(std::move(it));
  }

  // Where each audio and video stream of the file has got (µs on the file's clock), and when: the evidence that
  // tells a pause in one stream from a break in the data.
  void NoteRead(const AVPacket* pkt) {
    ++readSeq_;
    const AVStream* st = in_.ic->streams[pkt->stream_index];
    const AVMediaType type = st->codecpar->codec_type;
    const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    if ((type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) || ts == AV_NOPTS_VALUE) return;
    if (marks_.size() <= static_cast<size_t>(pkt->stream_index)) marks_.resize(pkt->stream_index + 1);
    marks_[pkt->stream_index] = {av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q), readSeq_};
  }

  // A forward jump to rawUs (the file's clock) is a pause unless the format's timestamps may jump, a stream that
  // goes on has not got past the middle of the gap, or it lands past the file's end. (A frame that itself lasts
  // longer than a jump tells of a broken clock, a time scale of 0, and is not asked about.)
  bool IsPause(const Dec& d, int64_t rawUs, int64_t gap) const {
    const AVFormatContext* ic = in_.ic.get();
    if (ic->iformat->flags & AVFMT_TS_DISCONT) return false;
    for (size_t i = 0; i < marks_.size(); ++i) {
      const ReadMark& m = marks_[i];
      if (static_cast<int>(i) == d.st->index || m.seq < 0 || readSeq_ - m.seq > kRecentPackets) continue;
      const AVStream* st = ic->streams[i];
      if (st->duration > 0) {
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const int64_t end = av_rescale_q(SatAdd(start, st->duration), st->time_base, AV_TIME_BASE_Q);
        if (m.us >= SatAdd(end, -1000000)) continue;  // it has ended
      }
      if (m.us < SatAdd(rawUs, -gap / 2)) return false;
    }
    if (ic->duration > 0) {
      const int64_t end = SatAdd(ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0, ic->duration);
      if (rawUs > SatAdd(end, 1000000)) return false;
    }
    return true;
  }

  bool Push(Item::Kind kind, AVFrame* f, AVRational tb, int track = 0) {
    Item it;
    it.kind = kind;
    it.track = track;
    it.tb = tb;
    if (f) {
      it.frame = av::MakeFrame();
      if (!it.frame) throw std::bad_alloc();
      av_frame_move_ref(it.frame.get(), f);
    }
    return q_->Push(std::move(it));
  }

  // False when the queue was closed (the task is stopping).
  bool Decode(Dec& d, const AVPacket* pkt) {
    int ret = avcodec_send_packet(d.ctx.get(), pkt);
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) {
      ReportDecodeError(d, ret);
      if (pkt) return true;
    }
    for (;;) {
      ret = avcodec_receive_frame(d.ctx.get(), frame_.get());
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
      if (ret < 0) {
        ReportDecodeError(d, ret);
        break;
      }
      ++d.decoded;
      bool ok = d.video ? DeliverVideo(d, frame_.get()) : DeliverAudio(d, frame_.get());
      av_frame_unref(frame_.get());
      if (!ok) return false;
      if (d.done) break;
    }
    return true;
  }

  void ReportDecodeError(Dec& d, int err) {
    if (++d.errors <= kReportedDecodeErrors)
      LogMessage(llWarning, std::string("Error decoding ") + (d.video ? "video" : "audio") + " of " + in_.fileName +
                                ": " + av::ErrText(err));
  }

  // The frame's time on the task's timeline (µs): its own timestamp, moved past any break in the timestamps.
  // A video frame's pkt_duration is set to its length in µs.
  int64_t FrameUs(Dec& d, AVFrame* f) {
    AVRational tb = d.st->time_base;
    int64_t us;
    if (f->best_effort_timestamp == AV_NOPTS_VALUE) {
      us = d.nextUs != AV_NOPTS_VALUE ? d.nextUs : 0;
    } else {
      const int64_t raw = av_rescale_q(f->best_effort_timestamp, tb, AV_TIME_BASE_Q);
      us = SatAdd(raw, d.offsetUs);
      if (d.nextUs != AV_NOPTS_VALUE) {
        int64_t gap = SatAdd(us, -d.nextUs);
        const int64_t ownUs = f->pkt_duration > 0 ? av_rescale_q(f->pkt_duration, tb, AV_TIME_BASE_Q) : 0;
        if (gap > kForwardJumpUs && ownUs <= kForwardJumpUs && IsPause(d, raw, gap)) {
          if (++d.jumps <= kReportedJumps)
            LogMessage(llInfo, std::string("The ") + (d.video ? "video" : "audio") + " of " + in_.fileName +
                                   " pauses for " + av::FormatTime(gap) + " while the file goes on; the pause is kept");
        } else if (gap > kForwardJumpUs || gap < -kBackwardJumpUs) {
          if (++d.jumps <= kReportedJumps)
            LogMessage(llWarning, std::string("Timestamps of the ") + (d.video ? "video" : "audio") + " of " +
                                      in_.fileName + " jump by " + (gap < 0 ? "-" : "") +
                                      av::FormatTime(gap < 0 ? SatAdd(0, -gap) : gap) +
                                      "; converting on without the gap");
          d.offsetUs = SatAdd(d.offsetUs, SatAdd(d.nextUs, -us));
          us = d.nextUs;
        }
      }
    }
    if (d.video) {
      int64_t dur = f->pkt_duration > 0 ? av_rescale_q(f->pkt_duration, tb, AV_TIME_BASE_Q) : 0;
      if (dur <= 0 || dur > kForwardJumpUs) dur = d.stepUs;
      f->pkt_duration = dur;
      d.nextUs = SatAdd(us, dur);
    } else if (f->sample_rate > 0) {
      d.nextUs = SatAdd(us, av_rescale_q(f->nb_samples, AVRational{1, f->sample_rate}, AV_TIME_BASE_Q));
    }
    return us;
  }

  bool DeliverVideo(Dec& d, AVFrame* f) {
    const AVRational tb = grid_.tb;
    if (f->best_effort_timestamp != f->pts) framePtsTrusted_ = false;
    int64_t abs = FrameUs(d, f);
    if (trimStart_ && abs < dropBefore_) return true;
    if (abs >= endAbs_) {
      d.done = true;
      return true;
    }
    f->pts = grid_.Ticks(SatAdd(abs, -shift_), d.tickUs);
    f->pkt_duration = std::max<int64_t>(1, av_rescale_q(f->pkt_duration, AV_TIME_BASE_Q, tb));
    if (in_.still) {
      // Hold the first picture until it is clear whether more follow.
      ++stillCount_;
      if (stillCount_ == 1) {
        still_ = av::MakeFrame();
        if (!still_) throw std::bad_alloc();
        av_frame_move_ref(still_.get(), f);
        stillTb_ = tb;
        return true;
      }
      if (still_ && !FilterVideo(still_.get(), stillTb_)) return false;
      still_.reset();
    }
    return FilterVideo(f, tb);
  }

  // The video filters (turn, crop, scale, bars, rate) run here, beside the decoder, so that the encoding stage
  // only encodes. False when the task is ending (queue closed, or a failure already passed on).
  bool FilterVideo(AVFrame* f, AVRational tb) {
    if (!out_.video) return Push(Item::Video, f, tb);
    if (!vg_.Matches(f)) {
      if (vg_.Ready() && !DrainVideo(true)) return false;
      AVRational sar = f->sample_aspect_ratio.num > 0 ? f->sample_aspect_ratio : in_.VideoStream()->sample_aspect_ratio;
      std::string ferr;
      errs_.Clear();
      if (!vg_.InitVideo(f->width, f->height, f->format, sar, tb, in_.videoRate, BurnTimed(tb), &ferr)) {
        std::string reason = errs_.Text();
        return PushFailure(reason.empty() ? ferr : ferr + " (" + reason + ")");
      }
    }
    int err = 0;
    if (vg_.HasOverlay()) {
      // The subtitle canvas first, at the picture's time, so that the overlay pairs the two at once.
      bool shown = false;
      if (av_frame_ref(canvas_.get(), subs_.CanvasAt(av_rescale_q(f->pts, tb, AV_TIME_BASE_Q), &shown)) < 0)
        throw std::bad_alloc();
      canvas_->pts = f->pts;
      err = vg_.PushOverlay(canvas_.get(), shown);
      av_frame_unref(canvas_.get());
    }
    if (err >= 0) err = vg_.Push(f);
    if (err < 0) return PushFailure(av::ErrMsg("Error feeding the video filters", err));
    return DrainVideo(false);
  }

  // The pictures reach the chain on the output's clock; drawn subtitles are timed on the source's (or on their
  // file's), so the pictures are moved there around that step and back after it, by whole ticks.
  std::string BurnTimed(AVRational tb) const {
    const VideoOutput& vo = *out_.video;
    const size_t at = vo.burn.empty() ? std::string::npos : vo.chain.find(vo.burn);
    const int64_t ticks = av_rescale_q(shift_ - (vo.burnFromFile ? in_.startUs : 0), AV_TIME_BASE_Q, tb);
    if (at == std::string::npos || ticks == 0) return vo.chain;
    const std::string n = std::to_string(ticks > 0 ? ticks : -ticks);
    const char* there = ticks > 0 ? "+" : "-";
    const char* back = ticks > 0 ? "-" : "+";
    return vo.chain.substr(0, at) + "setpts=PTS" + there + n + "," + vo.burn + ",setpts=PTS" + back + n +
           vo.chain.substr(at + vo.burn.size());
  }

  bool DrainVideo(bool atEnd) {
    if (atEnd) {
      int err = vg_.Push(nullptr);
      if (err < 0 && err != AVERROR_EOF) return PushFailure(av::ErrMsg("Error closing the video filters", err));
    }
    // After a stop the pictures already read are still written, but the rate stage may not repeat one for long.
    int afterStop = 0;
    for (;;) {
      int ret = vg_.Pull(filtered_.get());
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
      if (ret < 0) return PushFailure(av::ErrMsg("Error in the video filters", ret));
      if (!ctl_->Gate() && ++afterStop > kPicturesPerPushAfterStop) {
        av_frame_unref(filtered_.get());
        continue;
      }
      if (!Push(Item::Video, filtered_.get(), vg_.SinkTimeBase())) return false;
    }
  }

  bool PushFailure(const std::string& error) {
    Item it;
    it.kind = Item::Failed;
    it.error = error;
    q_->Push(std::move(it));
    return false;
  }

  // A single picture becomes a short video at the output rate.
  bool EmitStill(TaskControl& ctl) {
    if (!still_) return true;
    if (stillCount_ != 1 || !out_.video || ctl.Stopping()) return FilterVideo(still_.get(), stillTb_);
    AVRational rate = out_.video->rate.num > 0 ? out_.video->rate : AVRational{25, 1};
    int64_t dur = out_.durationUs > 0 ? out_.durationUs : kStillPictureUs;
    int64_t n = std::max<int64_t>(1, av_rescale_q_rnd(dur, AV_TIME_BASE_Q, av_inv_q(rate), AV_ROUND_UP));
    AVRational tb = av_inv_q(rate);
    for (int64_t k = 0; k < n; ++k) {
      // A long trim of a picture is many pictures: a stop ends them, a pause holds them.
      if (k > 0 && !ctl.Gate()) break;
      av::FramePtr copy(av_frame_clone(still_.get()));
      if (!copy) throw std::bad_alloc();
      copy->pts = k;
      copy->pkt_duration = 1;
      if (!FilterVideo(copy.get(), tb)) return false;
    }
    still_.reset();
    return true;
  }

  bool DeliverAudio(Dec& d, AVFrame* f) {
    if (f->sample_rate <= 0 || f->nb_samples <= 0) return true;
    const AVRational tb = AV_TIME_BASE_Q;
    AVRational srTb{1, f->sample_rate};
    const int64_t expected = d.nextUs;
    int64_t abs = FrameUs(d, f);
    const int overlap = Overlap(d, expected, abs, f);
    int64_t pts = abs;
    int64_t endUs = abs + av_rescale_q(f->nb_samples, srTb, AV_TIME_BASE_Q);
    if (trimStart_ && endUs <= dropBefore_) return true;
    if (abs >= endAbs_) {
      d.done = true;
      return true;
    }
    int skip = 0;
    int keep = f->nb_samples;
    if (trimStart_ && abs < dropBefore_)
      skip = static_cast<int>(std::min<int64_t>(f->nb_samples, av_rescale_q(dropBefore_ - abs, AV_TIME_BASE_Q, srTb)));
    skip = std::max(skip, overlap);
    keep -= skip;
    if (endUs > endAbs_) {
      int64_t from = SatAdd(abs, av_rescale_q(skip, srTb, AV_TIME_BASE_Q));
      keep = static_cast<int>(std::min<int64_t>(keep, av_rescale_q(endAbs_ - from, AV_TIME_BASE_Q, srTb)));
      d.done = true;
    }
    if (keep <= 0) return true;
    if (skip > 0 || keep < f->nb_samples) {
      av::FramePtr part = av::MakeFrame();
      if (!part) throw std::bad_alloc();
      part->format = f->format;
      part->sample_rate = f->sample_rate;
      av_channel_layout_copy(&part->ch_layout, &f->ch_layout);
      part->nb_samples = keep;
      if (av_frame_get_buffer(part.get(), 0) < 0) throw std::bad_alloc();
      av_frame_copy_props(part.get(), f);
      av_samples_copy(part->extended_data, f->extended_data, 0, skip, keep, f->ch_layout.nb_channels,
                      static_cast<AVSampleFormat>(f->format));
      pts += av_rescale_q(skip, srTb, tb);
      return PushAudio(d, part.get(), pts, tb);
    }
    return PushAudio(d, f, pts, tb);
  }

  // Samples at the start of a frame at abs (µs) that the sound already passed on (up to `expected`) covers.
  int Overlap(Dec& d, int64_t expected, int64_t abs, const AVFrame* f) {
    if (expected == AV_NOPTS_VALUE || abs >= expected) return 0;
    d.nextUs = std::max(d.nextUs, expected);  // never behind what was passed on, also when this frame is left out
    if (expected - abs <= std::max(kAudioOverlapUs, 4 * d.tickUs)) return 0;
    if (++d.overlaps == 1)
      LogMessage(llWarning, "Timestamps of the audio of " + in_.fileName + " step back by " +
                                av::FormatTime(expected - abs) + "; the overlapping sound is left out");
    return static_cast<int>(
        std::min<int64_t>(f->nb_samples, av_rescale_q(expected - abs, AV_TIME_BASE_Q, AVRational{1, f->sample_rate})));
  }

  // Audio goes to the filters counted in samples: a coarse stream time base (mp3 in avi ticks once per 1152
  // samples) would otherwise give the encoder's frames equal timestamps.
  bool PushAudio(Dec& d, AVFrame* f, int64_t pts, AVRational tb) {
    AVRational srTb{1, f->sample_rate};
    int64_t rel = SatAdd(pts, -av_rescale_q(shift_, AV_TIME_BASE_Q, tb));
    f->pts = av_rescale_delta(tb, rel, srTb, f->nb_samples, &d.audioRescaleLast, srTb);
    return Push(Item::Audio, f, srTb, d.track);
  }

  struct ReadMark {
    int64_t us = AV_NOPTS_VALUE;
    int64_t seq = -1;  // the count of packets read when it was read
  };

  InputFile& in_;
  const OutputFile& out_;
  FrameQueue* q_ = nullptr;
  Dec v_;
  std::vector<Dec> a_;  // one per kept sound track
  std::vector<ReadMark> marks_;
  int64_t readSeq_ = 0;
  PictureClock grid_;
  // Timestamps of the last video packets read, which show what the rate stage will drop.
  std::array<int64_t, 16> recentPts_;
  size_t recentNext_ = 0;
  bool undecodedDrops_ = false;
  av::PacketPtr held_;  // the video packet waiting for the next one
  bool holding_ = false;
  bool framePtsTrusted_ = true;  // every picture so far came with its packet's timestamp
  av::FramePtr frame_;
  int64_t dropBefore_ = 0, shift_ = 0, endAbs_ = INT64_MAX;
  bool trimStart_ = false;
  av::FramePtr still_;
  AVRational stillTb_{1, 25};
  int stillCount_ = 0;
  std::atomic<int64_t> bytesRead_{0};
  bool readError_ = false;
  TaskControl* ctl_ = nullptr;
  cpu::TTaskThreads threads_;
  FilterGraph vg_;
  av::FramePtr filtered_{av::MakeFrame()};
  SubtitlePictures subs_;
  av::FramePtr canvas_{av::MakeFrame()};
  LibErrors& errs_;
};

// ---- the encoding stage: hook, encode, mux; the sound's filters and encoder on a thread of their own ----

class Writer {
  struct Track;

 public:
  Writer(InputFile& in, OutputFile& out, const RunHooks& hooks, LibErrors& errs, TaskControl& ctl)
      : in_(in), out_(out), hooks_(hooks), errs_(errs), ctl_(ctl) {
    vEnded_ = !out.video;
    // Sound filters do not thread; a pool would only wait.
    auto graph = [] {
      auto g = std::make_unique<FilterGraph>();
      g->SetThreads(1);
      return g;
    };
    if (out.audio) tracks_.push_back({out.audio.get(), graph(), false});
    for (const auto& ao : out.moreAudio) tracks_.push_back({ao.get(), graph(), false});
    aEnded_ = tracks_.empty();
    cEnded_ = out.copies.empty();
    total_ = TotalDuration(in, out);
    if (in.ic->pb && !(in.ic->iformat->flags & AVFMT_NOFILE)) fileSize_ = avio_size(in.ic->pb);
  }
  ~Writer() { StopSound(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The reading stage's position, against which a declared length is checked.
  void WatchReading(const std::atomic<int64_t>* bytesRead) { bytesRead_ = bytesRead; }

  std::string Error() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return error_;
  }

  bool Start() {
    filt_ = av::MakeFrame();
    pkt_ = av::MakePacket();
    soundPkt_ = av::MakePacket();
    if (!filt_ || !pkt_ || !soundPkt_) throw std::bad_alloc();
    errs_.Clear();
    int err = avformat_write_header(out_.oc.get(), nullptr);
    if (err < 0)
      return Fail(WithReason("Could not write header for output file " + out_.fileName, err, errs_.Text()));
    out_.headerWritten = true;
    if (out_.cover && !WriteCover()) return false;
    for (size_t k = 0; k < out_.subtitles.size(); ++k)
      if (out_.subtitles[k]->file && !SubtitleFile(static_cast<int>(k))) return false;
    lastProgress_ = std::chrono::steady_clock::now();
    if (hooks_.progress) hooks_.progress(0, total_);
    if (out_.video && !tracks_.empty()) StartSound();
    return true;
  }

  // Takes frames until both streams ended. A stop makes the reading stage end early; the frames on their way
  // are still encoded (a stop also ends a pause).
  bool Run(FrameQueue& q) {
    while (!Ended()) {
      ctl_.Gate();
      Item it;
      if (!q.Pop(it)) return Fail("The reading stage ended unexpectedly");
      if (!Handle(it)) return false;
    }
    return true;
  }

  bool Ended() const { return vEnded_ && aEnded_ && cEnded_; }

  // One item of the reading stage; false when the task cannot go on.
  bool Handle(Item& it) {
    bool ok = true;
    switch (it.kind) {
      case Item::Video: ok = vEnded_ || Video(it.frame.get(), it.tb); break;
      case Item::Audio: ok = aEnded_ || (sound_ ? ToSound(it) : Audio(it.track, it.frame.get(), it.tb)); break;
      case Item::VideoEnd: ok = EndVideo(); break;
      case Item::AudioEnd: ok = sound_ ? ToSound(it) : EndAudio(it.track); break;
      case Item::Subtitle: ok = Subtitle(it.track, it.packet.get()); break;
      case Item::Packet: ok = Copy(*out_.copies[it.copy], it.packet.get(), it.tb); break;
      case Item::CopyEnd: ok = EndCopies(); break;
      case Item::Failed: ok = Fail(it.error); break;
    }
    if (!ok) return false;
    // The sound stage's own reason stands; this only stops the pictures.
    if (sound_ && sound_->failed.load(std::memory_order_acquire)) return Fail("The sound stage failed");
    Tick();
    return true;
  }

  // Flushes filters and encoders and writes the trailer: a valid file up to where it got.
  bool Finish(bool stopping) {
    if (!EndVideo() || !EndAudio() || !EndCopies()) return false;
    AVFormatContext* oc = out_.oc.get();
    errs_.Clear();
    int err = av_write_trailer(oc);
    if (err < 0) return Fail(WithReason("Error writing the trailer of " + out_.fileName, err, errs_.Text()));
    err = out_.CloseFile();
    if (err < 0) return Fail(av::ErrMsg("Error closing " + out_.fileName, err));
    if (hooks_.progress) {
      const int64_t total = Total();
      const int64_t reached = reached_.load(std::memory_order_relaxed);
      hooks_.progress(reached, distrustTotal_ ? reached : total);
    }
    stopped_ = stopping;
    int64_t vf = out_.video ? out_.video->frames : 0;
    int64_t af = out_.audio ? out_.audio->frames : 0;
    int64_t copied = 0;
    for (const auto& c : out_.copies) copied += c->packets;
    nothing_ = vf == 0 && af == 0 && copied == 0;
    if (!stopped_ && nothing_)
      return Fail("Nothing was encoded: " + in_.fileName + " gave no picture or sound that could be decoded");
    if (out_.video && vf == 0) LogMessage(llWarning, "No picture was encoded into " + out_.fileName);
    return true;
  }

  // A subtitle file beside the source is small: all of it goes in at the start (the muxer interleaves it).
  bool SubtitleFile(int k) {
    SubtitleOutput& so = *out_.subtitles[k];
    AVFormatContext* fc = so.file.get();
    const AVStream* st = fc->streams[so.fileStream];
    const int64_t from = in_.startUs + in_.seekUs + out_.startUs;  // the file's times are the source's
    auto pkt = av::MakePacket();
    if (!pkt) throw std::bad_alloc();
    while (av_read_frame(fc, pkt.get()) >= 0) {
      bool ok = true;
      if (pkt->stream_index == so.fileStream && pkt->pts != AV_NOPTS_VALUE) {
        const int64_t abs = av_rescale_q(pkt->pts, st->time_base, AV_TIME_BASE_Q);
        pkt->duration = std::max<int64_t>(0, av_rescale_q(pkt->duration, st->time_base, AV_TIME_BASE_Q));
        pkt->pts = pkt->dts = abs - (out_.copyTs ? 0 : from);
        if (pkt->pts + pkt->duration > 0) ok = Subtitle(k, pkt.get());
      }
      av_packet_unref(pkt.get());
      if (!ok) return false;
    }
    so.file.reset();
    return true;
  }

  // Decodes a subtitle packet (its text turned into UTF-8 first), cuts it to the output's span, encodes and writes
  // it. A packet that does not decode or encode is left out with one note per track.
  bool Subtitle(int k, AVPacket* pkt) {
    if (k < 0 || k >= static_cast<int>(out_.subtitles.size())) return true;
    SubtitleOutput& so = *out_.subtitles[k];
    if (!pkt->data || pkt->size <= 0) return true;
    const std::string raw(reinterpret_cast<const char*>(pkt->data), static_cast<size_t>(pkt->size));
    if (so.charset.empty() && !IsUtf8(raw)) so.charset = DetectCharset(raw);
    av::PacketPtr text;
    if (!so.charset.empty()) {
      std::string utf8;
      if (!ToUtf8(raw, so.charset, &utf8)) utf8 = raw;
      text = av::MakePacket();
      if (!text || av_new_packet(text.get(), static_cast<int>(utf8.size())) < 0 ||
          av_packet_copy_props(text.get(), pkt) < 0)
        throw std::bad_alloc();
      std::memcpy(text->data, utf8.data(), utf8.size());
      pkt = text.get();
    }
    AVSubtitle sub{};
    int got = 0;
    int err = avcodec_decode_subtitle2(so.dec.get(), &sub, &got, pkt);
    if (err < 0 || !got) {
      if (err < 0 && ++refusedSubs_ == 1)
        LogMessage(llWarning, "A subtitle of the " + so.name + " could not be decoded: " + av::ErrText(err));
      return true;
    }
    int64_t start = sub.pts + static_cast<int64_t>(sub.start_display_time) * 1000;
    int64_t end = sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX
                      ? sub.pts + static_cast<int64_t>(sub.end_display_time) * 1000
                      : start + pkt->duration;
    const int64_t span = out_.durationUs > 0 ? out_.durationUs : INT64_MAX;
    start = std::max<int64_t>(0, start);
    end = std::min(end, span);
    bool ok = true;
    if (sub.num_rects > 0 && end > start) {
      sub.pts = start;
      sub.start_display_time = 0;
      sub.end_display_time = static_cast<uint32_t>((end - start) / 1000);
      std::vector<uint8_t> buf(1 << 16);
      const int n = avcodec_encode_subtitle(so.enc.get(), buf.data(), static_cast<int>(buf.size()), &sub);
      if (n > 0) {
        if (av_new_packet(pkt_.get(), n) < 0) throw std::bad_alloc();
        std::memcpy(pkt_->data, buf.data(), static_cast<size_t>(n));
        pkt_->pts = pkt_->dts = av_rescale_q(start, AV_TIME_BASE_Q, so.st->time_base);
        pkt_->duration = av_rescale_q(end - start, AV_TIME_BASE_Q, so.st->time_base);
        pkt_->stream_index = so.st->index;
        err = Write(pkt_.get(), so.st, nullptr);
        if (err < 0) ok = Fail(WithReason("Error writing the " + so.name + " to " + out_.fileName, err, errs_.Text()));
        ++so.written;
      } else if (n < 0 && ++refusedSubs_ == 1) {
        LogMessage(llWarning, "A subtitle of the " + so.name + " could not be encoded: " + av::ErrText(n));
      }
    }
    avsubtitle_free(&sub);
    return ok;
  }
  // Pictures and sound frames given to the encoders.
  int64_t VideoFrames() const { return out_.video ? out_.video->frames : 0; }
  int64_t AudioFrames() const { return out_.audio ? out_.audio->frames : 0; }

  // The cover's one packet, before any sound (the mp3 muxer holds the sound back until it has the pictures).
  bool WriteCover() {
    AVPacket* pic = &in_.CoverStream()->attached_pic;
    if (av_packet_ref(pkt_.get(), pic) < 0) throw std::bad_alloc();
    pkt_->stream_index = out_.cover->index;
    pkt_->pts = pkt_->dts = 0;
    pkt_->flags |= AV_PKT_FLAG_KEY;
    errs_.Clear();
    // Straight to the muxer: it is the first packet, and the interleaving would hold it for the sound.
    int err = av_write_frame(out_.oc.get(), pkt_.get());
    av_packet_unref(pkt_.get());
    if (err < 0) return Fail(WithReason("Could not write the cover picture to " + out_.fileName, err, errs_.Text()));
    return true;
  }

  // The output time reached (µs).
  int64_t Reached() const { return reached_.load(std::memory_order_relaxed); }

  // Finish found that no picture and no sound went into the output.
  bool EncodedNothing() const { return nothing_; }

 private:
  // The first reason stands, whichever stage gave it.
  bool Fail(const std::string& msg) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    if (error_.empty()) error_ = msg;
    return false;
  }

  void Reach(int64_t us) {
    int64_t was = reached_.load(std::memory_order_relaxed);
    while (us > was && !reached_.compare_exchange_weak(was, us, std::memory_order_relaxed)) {
    }
  }

  // Sound is filtered and encoded on a thread of its own beside the pictures. On the pictures' thread it held
  // x264 back: the AAC encoder takes 0.5 s for 20 s of sound, which x264 waited for (5 % of a 720p conversion on
  // 15 cores). The muxer is shared under muxMutex_.
  struct SoundStage {
    FrameQueue q{kSoundQueueCapacity};
    std::thread thread;
    std::atomic<bool> failed{false};
    std::vector<bool> endSent;  // per track: its end went to the stage (the pictures' side)
  };

  void StartSound() {
    sound_ = std::make_unique<SoundStage>();
    sound_->endSent.assign(tracks_.size(), false);
    sound_->thread = std::thread([this] {
      SoundStage& st = *sound_;
      bool ok = true;
      try {
        Item it;
        while (ok && st.q.Pop(it)) {
          ok = it.kind == Item::Audio ? Audio(it.track, it.frame.get(), it.tb) : EndAudio(it.track);
          it = Item();
        }
      } catch (const std::exception& e) {
        ok = Fail(std::string("Encoding the sound of ") + in_.fileName + " failed: " + e.what());
      }
      if (!ok) {
        st.failed.store(true, std::memory_order_release);
        st.q.Close();  // the pictures' side no longer waits to hand it sound
      }
    });
  }

  // Hands an item of sound to the stage; false when the stage failed.
  bool ToSound(Item& it) {
    SoundStage& st = *sound_;
    if (it.kind == Item::AudioEnd) {
      if (it.track < 0 || it.track >= static_cast<int>(st.endSent.size())) return true;
      st.endSent[it.track] = true;
      aEnded_ = std::all_of(st.endSent.begin(), st.endSent.end(), [](bool b) { return b; });
    }
    if (st.failed.load(std::memory_order_acquire) || !st.q.Push(std::move(it)))
      return Fail("The sound stage failed");
    return true;
  }

  // Ends the tracks that have not ended and waits until the stage has written the last of its sound.
  bool EndSound() {
    SoundStage& st = *sound_;
    if (st.thread.joinable()) {
      for (size_t k = 0; k < st.endSent.size(); ++k) {
        if (st.endSent[k]) continue;
        Item it;
        it.kind = Item::AudioEnd;
        it.track = static_cast<int>(k);
        if (!ToSound(it)) break;
      }
      st.q.EndInput();
      st.thread.join();
    }
    return st.failed.load(std::memory_order_acquire) ? Fail("The sound stage failed") : true;
  }

  // On every way out: a failed or stopped task does not wait for its sound.
  void StopSound() {
    if (!sound_ || !sound_->thread.joinable()) return;
    sound_->q.Close();
    sound_->thread.join();
  }

  void Tick() {
    if (!hooks_.progress) return;
    auto now = std::chrono::steady_clock::now();
    if (now - lastProgress_ >= std::chrono::milliseconds(std::max(10, hooks_.progressIntervalMs))) {
      lastProgress_ = now;
      hooks_.progress(Reached(), Total());
    }
  }

  // The declared length, unless the data read so far contradicts it (a length of 9e18 µs in a small file, a
  // time scale of 0): then the length that the bytes read so far point at.
  int64_t Total() {
    const int64_t reached = Reached();
    if (out_.durationUs > 0 || total_ <= 0 || fileSize_ <= 0 || !bytesRead_ || reached <= 0) return total_;
    const int64_t pos = std::min(bytesRead_->load(std::memory_order_relaxed), fileSize_);
    if (pos < fileSize_ / 20) return total_;
    const double est = static_cast<double>(reached) * static_cast<double>(fileSize_) / static_cast<double>(pos);
    if (!distrustTotal_ && static_cast<double>(total_) > 4 * est + 60e6) {
      distrustTotal_ = true;
      LogMessage(llWarning, "The length that " + in_.fileName + " declares (" + av::FormatTime(total_) +
                                ") does not match its data; progress follows the data read");
    }
    if (!distrustTotal_) return total_;
    return std::max(reached, static_cast<int64_t>(std::min(est, 9.0e18)));
  }


  // A copied packet, through its bitstream filter when it has one.
  bool Copy(CopyOutput& c, AVPacket* pkt, AVRational tb) {
    if (!c.bsf) return WriteCopied(c, pkt, tb);
    int err = av_bsf_send_packet(c.bsf, pkt);
    if (err < 0) return Fail(av::ErrMsg("Error filtering a copied packet", err));
    return DrainCopy(c);
  }

  bool DrainCopy(CopyOutput& c) {
    for (;;) {
      int ret = av_bsf_receive_packet(c.bsf, pkt_.get());
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
      if (ret < 0) return Fail(av::ErrMsg("Error filtering a copied packet", ret));
      if (!WriteCopied(c, pkt_.get(), c.bsf->time_base_out)) return false;
    }
  }

  bool WriteCopied(CopyOutput& c, AVPacket* pkt, AVRational tb) {
    av_packet_rescale_ts(pkt, tb, c.st->time_base);
    pkt->stream_index = c.st->index;
    pkt->pos = -1;
    if (pkt->pts != AV_NOPTS_VALUE)
      Reach(av_rescale_q(pkt->pts + std::max<int64_t>(0, pkt->duration), c.st->time_base, AV_TIME_BASE_Q));
    std::swap(*pkt_, *pkt);
    if (pkt != pkt_.get()) av_packet_unref(pkt);
    ++c.packets;
    const int ret = Write(pkt_.get(), c.st, c.video ? "video" : "audio");
    if (ret < 0) return Fail(WithReason("Error writing to " + out_.fileName, ret, errs_.Text()));
    return true;
  }

  bool EndCopies() {
    if (cEnded_) return true;
    cEnded_ = true;
    for (auto& c : out_.copies) {
      if (!c->bsf) continue;
      av_bsf_send_packet(c->bsf, nullptr);
      if (!DrainCopy(*c)) return false;
    }
    return true;
  }

  // Pictures come filtered from the reading stage, stamped in tb.
  bool Video(AVFrame* f, AVRational tb) { return EncodeVideo(f, tb); }

  bool EncodeVideo(AVFrame* f, AVRational tb) {
    VideoOutput& vo = *out_.video;
    AVCodecContext* enc = vo.enc.get();
    if (f->pts == AV_NOPTS_VALUE) f->pts = vo.lastPts == INT64_MIN ? 0 : vo.lastPts + 1;
    f->pts = av_rescale_q_rnd(f->pts, tb, enc->time_base,
                              static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    // Passed-through timestamps that land on the same tick of the encoder's clock: keep the first.
    if (vo.lastPts != INT64_MIN && f->pts <= vo.lastPts) return true;
    vo.lastPts = f->pts;
    f->sample_aspect_ratio = enc->sample_aspect_ratio;
    f->pict_type = AV_PICTURE_TYPE_NONE;
    if (out_.hook && hooks_.hook && hooks_.hookMutex) {
      ++hookFrames_;
      std::lock_guard<std::mutex> lock(*hooks_.hookMutex);
      HookPicture pic(f, conv_);
      pic.SetPictureArea(vo.picX, vo.picY, vo.picW, vo.picH);
      hooks_.hook(pic, hookFrames_);
      std::string herr;
      if (!pic.Commit(&herr)) return Fail(herr);
    }
    Reach(av_rescale_q(f->pts, enc->time_base, AV_TIME_BASE_Q));
    ++vo.frames;
    return Encode(enc, vo.st, f, "video", pkt_.get());
  }

  bool EndVideo() {
    if (vEnded_) return true;
    vEnded_ = true;
    return Encode(out_.video->enc.get(), out_.video->st, nullptr, "video", pkt_.get());
  }

  bool Audio(int k, AVFrame* f, AVRational tb) {
    if (k < 0 || k >= static_cast<int>(tracks_.size()) || tracks_[k].ended) return true;
    Track& t = tracks_[k];
    if (!t.ag->Matches(f)) {
      if (t.ag->Ready() && !DrainAudio(t, true)) return false;
      std::string ferr;
      errs_.Clear();
      if (!t.ag->InitAudio(f, tb, t.ao->chain, t.ao->frameSize, &ferr)) {
        std::string reason = errs_.Text();
        if (reason.find("Rematrix is needed") != std::string::npos)
          return Fail("The sound of " + in_.fileName + " has " + std::to_string(f->ch_layout.nb_channels) +
                      " channels, which cannot be mixed to the output's " +
                      std::to_string(t.ao->enc->ch_layout.nb_channels) + " (too many channels for the profile)");
        return Fail(reason.empty() ? ferr : ferr + " (" + reason + ")");
      }
    }
    int err = t.ag->Push(f);
    if (err < 0) return Fail(av::ErrMsg("Error feeding the audio filters", err));
    return DrainAudio(t, false);
  }

  bool DrainAudio(Track& t, bool atEnd) {
    if (atEnd) {
      int err = t.ag->Push(nullptr);
      if (err < 0 && err != AVERROR_EOF) return Fail(av::ErrMsg("Error closing the audio filters", err));
    }
    AudioOutput& ao = *t.ao;
    AVCodecContext* enc = ao.enc.get();
    for (;;) {
      int ret = t.ag->Pull(filt_.get());
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
      if (ret < 0) return Fail(av::ErrMsg("Error in the audio filters", ret));
      AVFrame* f = filt_.get();
      if (f->pts != AV_NOPTS_VALUE) {
        f->pts = av_rescale_q(f->pts, t.ag->SinkTimeBase(), enc->time_base);
        Reach(av_rescale_q(f->pts, enc->time_base, AV_TIME_BASE_Q));
      }
      ++ao.frames;
      bool ok = Encode(enc, ao.st, f, "audio", soundPkt_.get());
      av_frame_unref(f);
      if (!ok) return false;
    }
  }

  bool EndAudio(int k) {
    if (k < 0 || k >= static_cast<int>(tracks_.size())) return true;
    Track& t = tracks_[k];
    if (t.ended) return true;
    t.ended = true;
    aEnded_ = std::all_of(tracks_.begin(), tracks_.end(), [](const Track& x) { return x.ended; });
    if (t.ag->Ready() && !DrainAudio(t, true)) return false;
    return Encode(t.ao->enc.get(), t.ao->st, nullptr, "audio", soundPkt_.get());
  }

  // Every track; on the pictures' side.
  bool EndAudio() {
    if (sound_) return EndSound();
    for (size_t k = 0; k < tracks_.size(); ++k)
      if (!EndAudio(static_cast<int>(k))) return false;
    return true;
  }

  // pkt: the calling stage's own.
  bool Encode(AVCodecContext* enc, AVStream* st, AVFrame* f, const char* kind, AVPacket* pkt) {
    int ret = avcodec_send_frame(enc, f);
    if (ret < 0 && ret != AVERROR_EOF)
      return Fail(WithReason(std::string("Error encoding ") + kind + " with " + enc->codec->name, ret, errs_.Text()));
    for (;;) {
      ret = avcodec_receive_packet(enc, pkt);
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
      if (ret < 0)
        return Fail(WithReason(std::string("Error encoding ") + kind + " with " + enc->codec->name, ret,
                               errs_.Text()));
      if (pkt->duration <= 0 && enc->codec_type == AVMEDIA_TYPE_VIDEO) pkt->duration = 1;
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      ret = Write(pkt, st, kind);
      int refused = 0;
      if (ret == AVERROR(EINVAL) && (refused = ++refused_) <= kRefusedPackets) {
        // One packet the muxer will not take is not worth the file: it goes, the conversion goes on.
        if (refused == 1)
          LogMessage(llWarning, WithReason("A " + std::string(kind) + " packet was left out of " + out_.fileName,
                                           ret, errs_.Text()));
        continue;
      }
      if (ret < 0) return Fail(WithReason("Error writing to " + out_.fileName, ret, errs_.Text()));
    }
  }

  // The muxer refuses timestamps that do not rise. A step back (a packet stamped late, two pieces joined with an
  // overlap) is mended as the command line mends it: the packet goes just after the previous one.
  void MendTimestamps(AVPacket* pkt, AVStream* st, const char* kind) {
    if (pkt->dts == AV_NOPTS_VALUE) return;
    if (lastDts_.size() <= static_cast<size_t>(st->index)) lastDts_.resize(st->index + 1, AV_NOPTS_VALUE);
    int64_t& last = lastDts_[st->index];
    if (last != AV_NOPTS_VALUE) {
      const int64_t min = last + ((out_.oc->oformat->flags & AVFMT_TS_NONSTRICT) ? 0 : 1);
      if (pkt->dts < min) {
        if (++mended_ == 1)
          LogMessage(llWarning, std::string("Timestamps of the ") + kind + " written to " + out_.fileName +
                                    " step back (" + std::to_string(pkt->dts) + " after " + std::to_string(last) +
                                    "); they are moved on");
        if (pkt->pts != AV_NOPTS_VALUE && pkt->pts >= pkt->dts) pkt->pts = std::max(pkt->pts, min);
        pkt->dts = min;
      }
    }
    last = pkt->dts;
  }

  // One packet into the muxer, which both stages share, and the packet emptied. kind names the stream whose
  // timestamps are mended; null leaves them as they are (a subtitle's). The libraries' reason stays with the
  // calling thread (errs_.Text()).
  int Write(AVPacket* pkt, AVStream* st, const char* kind) {
    std::lock_guard<std::mutex> lock(muxMutex_);
    if (kind) MendTimestamps(pkt, st, kind);
    errs_.Clear();
    const int ret = av_interleaved_write_frame(out_.oc.get(), pkt);
    av_packet_unref(pkt);
    return ret;
  }

  InputFile& in_;
  OutputFile& out_;
  const RunHooks& hooks_;
  LibErrors& errs_;
  TaskControl& ctl_;
  const std::atomic<int64_t>* bytesRead_ = nullptr;
  int64_t fileSize_ = -1;
  bool distrustTotal_ = false;
  // Each kept sound track has its own filters.
  struct Track {
    AudioOutput* ao;
    std::unique_ptr<FilterGraph> ag;
    bool ended;
  };
  std::vector<Track> tracks_;
  int refusedSubs_ = 0;
  HookConverter conv_;
  av::FramePtr filt_;      // the sound's
  av::PacketPtr pkt_;      // the pictures' side's
  av::PacketPtr soundPkt_;  // the sound's
  bool vEnded_ = true, aEnded_ = true, cEnded_ = true, stopped_ = false, nothing_ = false;
  int64_t hookFrames_ = 0;
  std::mutex muxMutex_;           // the muxer and the two below
  std::vector<int64_t> lastDts_;  // per output stream, in its time base
  int mended_ = 0;
  std::atomic<int> refused_{0};
  std::atomic<int64_t> reached_{0};
  int64_t total_ = -1;
  std::chrono::steady_clock::time_point lastProgress_;
  mutable std::mutex errorMutex_;
  std::string error_;
  std::unique_ptr<SoundStage> sound_;  // last: its thread goes before what it uses
};

// Joins the reading thread on every way out.
class ReaderThread {
 public:
  ReaderThread(Reader& r, FrameQueue& q, TaskControl& ctl)
      : q_(q), t_([&r, &q, &ctl] {
          r.Run(q, ctl);
          q.EndInput();  // on every way out, so the encoding stage never waits for a half queue that cannot come
        }) {}
  ~ReaderThread() { Join(); }
  void Join() {
    q_.Close();
    if (t_.joinable()) t_.join();
  }

 private:
  FrameQueue& q_;
  std::thread t_;
};

}  // namespace

int64_t TotalDuration(const InputFile& in, const OutputFile& out) {
  if (out.durationUs > 0) return out.durationUs;
  if (in.durationUs < 0) return -1;
  return std::max<int64_t>(0, in.durationUs - out.startUs);
}

namespace {

// The output is short when it misses more than this of the source's length: more than the rounding between the
// streams' ends, less than any real loss.
int64_t ShortfallTolerance(int64_t expectedUs) { return std::max<int64_t>(1000000, expectedUs / 20); }

// What the source's declared length promises the output (µs): the length after the start points, cut to the
// trim; -1 when the source does not say.
int64_t PromisedLength(const InputFile& in, const OutputFile& out) {
  if (in.durationUs < 0 || in.still) return -1;
  const int64_t left = std::max<int64_t>(0, in.durationUs - out.startUs);
  return out.durationUs > 0 ? std::min(left, out.durationUs) : left;
}

// A sound track the input could not take (no channels): the job asked for sound and gets none.
int UnusableAudioChannels(const InputFile& in, const OutputFile& out) {
  if (!out.audioWanted || out.audio || in.audio >= 0) return -1;
  for (unsigned i = 0; i < in.ic->nb_streams; ++i) {
    const AVCodecParameters* par = in.ic->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->ch_layout.nb_channels <= 0) return par->ch_layout.nb_channels;
  }
  return -1;
}

}  // namespace

RunResult RunTask(InputFile& in, OutputFile& out, TaskControl& ctl, const RunHooks& hooks, LibErrors& errs) {
  RunResult r;
  std::string error;
  bool ok = false, stopped = false, empty = false;
  TShortfall shortfall;
  try {
    Reader reader(in, out, errs);
    Writer writer(in, out, hooks, errs, ctl);
    writer.WatchReading(&reader.BytesRead());
    if (!reader.Open(&error)) {
      ok = false;
    } else if (!writer.Start()) {
      error = writer.Error();
    } else {
      FrameQueue q(kFrameQueueCapacity);
      if (!out.video) {
        // Sound alone: decoding and encoding in one thread. On two threads (two cores) the frames go from one
        // core's cache to the other's: 2 % more CPU than the command line's single thread for two minutes of
        // AAC into MP3 (7 cores, medians of 9 runs), and only 5 % sooner.
        q.HandOver([&writer](Item&& it) { return writer.Handle(it); });
        Item unexpectedEnd;
        unexpectedEnd.error = "The reading stage ended unexpectedly";
        reader.Run(q, ctl);
        ok = writer.Ended() || writer.Handle(unexpectedEnd);
      } else {
        ReaderThread thread(reader, q, ctl);
        ok = writer.Run(q);
        thread.Join();  // on failure this also tells the reading stage to give up
      }
      stopped = ctl.Stopping();
      if (ok) ok = writer.Finish(stopped);
      if (!ok) error = writer.Error();
      empty = ok && writer.EncodedNothing();
      // A stream the job asked for whose decoder gave nothing at all: the output would not be what was asked for.
      // (One whose frames all fell outside a trim is not that.)
      if (ok && !stopped && !empty && writer.VideoFrames() == 0 && reader.VideoUndecodable()) {
        ok = false;
        error = "The video of " + in.fileName + " could not be decoded: the output would hold only sound";
      } else if (ok && !stopped && !empty && writer.AudioFrames() == 0 && reader.AudioUndecodable()) {
        ok = false;
        error = "The sound of " + in.fileName + " could not be decoded: the output would hold only pictures";
      }
      if (ok && !stopped) {
        const int64_t expected = PromisedLength(in, out);
        if (expected > 0 && !reader.GapsClosed() &&
            writer.Reached() + ShortfallTolerance(expected) < expected) {
          shortfall.WrittenUs = writer.Reached();
          shortfall.ExpectedUs = expected;
          shortfall.ReadError = reader.ReadError();
        }
        shortfall.UnusableChannels = UnusableAudioChannels(in, out);
      }
    }
    // Whole: the file takes its name now, never in place of one that appeared meanwhile.
    if (ok && !stopped && !empty && !out.Commit(&error)) ok = false;
  } catch (const std::exception& e) {
    ok = false;
    error = std::string("Conversion of ") + in.fileName + " failed: " + e.what();
  }
  if (!ok) {
    if (error.empty()) error = "Conversion of " + in.fileName + " failed";
    // The file is ours now, and incomplete.
    out.createdFile = true;
    out.Discard();
    LogMessage(llError, error);
    r.error = true;
    r.message = error;
    return r;
  }
  r.finished = !stopped;
  if (empty) {
    // Stopped before the first picture or sound: a file of headers only would not play, so none is left.
    out.createdFile = true;
    out.Discard();
    LogMessage(llInfo, "Stopped before anything was converted: " + in.fileName);
    return r;
  }
  if (r.finished && shortfall.Any()) {
    r.shortfall = shortfall;
    LogMessage(llWarning, "Converted only in part: " + in.fileName + ": " + shortfall.Text());
  }
  // A stopped task's file keeps its temporary name: it is not whole.
  LogMessage(llInfo, (r.finished ? "Converted " : "Stopped, kept what was converted: ") + in.fileName + " -> " +
                         (r.finished || out.partName.empty() ? out.fileName : out.partName));
  return r;
}

}  // namespace enc
}  // namespace media
