#include "FFDecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "FFOptions.h"
#include "encoder/InputFile.h"
#include "encoder/OutputPlan.h"
#include "internal/AvCommon.h"
#include "internal/MediaInfoText.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace media {

namespace {

// Decode errors on single packets are normal in damaged files; this many in a row means the stream is unusable.
constexpr int kMaxConsecutivePacketErrors = 64;

// The deprecated full-range formats make swscale warn on every context; use the plain ones with full range.
AVPixelFormat PlainFormat(AVPixelFormat f, bool* fullRange) {
  // The flag is only ever raised here, so for the other formats the caller's own value stands.
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return f;
  }
}

// The frame's matrix as swscale numbers it. An MPEG-2 header may state any 8-bit value, which the enum field cannot
// hold: read it as the integer it is, and take the default for anything swscale has no table for.
int SwsColorspace(const AVFrame* f) {
  static_assert(sizeof(f->colorspace) == sizeof(int), "the colour space field is an int");
  int cs = 0;
  std::memcpy(&cs, &f->colorspace, sizeof cs);
  // swscale's tables cover 0 to 10 except 8 (YCgCo); 2 is "unspecified".
  if (cs < 0 || cs > 10 || cs == 8 || cs == AVCOL_SPC_UNSPECIFIED) return SWS_CS_DEFAULT;
  return cs;
}

TStreamFacts FactsOf(AVFormatContext* ic, int videoIndex, int rotation) {
  TStreamFacts f;
  if (videoIndex >= 0) {
    AVStream* st = ic->streams[videoIndex];
    f.HasVideo = true;
    f.Width = std::max(0, st->codecpar->width);
    f.Height = std::max(0, st->codecpar->height);
    const AVRational sar = av_guess_sample_aspect_ratio(ic, st, nullptr);
    if (sar.num > 0 && sar.den > 0) {
      f.SarNum = sar.num;
      f.SarDen = sar.den;
    }
    const AVRational rate = av_guess_frame_rate(ic, st, nullptr);
    if (rate.num > 0 && rate.den > 0) {
      f.RateNum = rate.num;
      f.RateDen = rate.den;
    }
    f.Rotation = rotation;
  }
  const int audio = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (audio >= 0) {
    const AVCodecParameters* par = ic->streams[audio]->codecpar;
    f.HasAudio = true;
    f.SampleRate = std::max(0, par->sample_rate);
    f.Channels = std::max(0, par->ch_layout.nb_channels);
  }
  return f;
}

}  // namespace

struct TFFDecoder::Impl {
  av::InputFormatPtr ic;
  av::CodecContextPtr dec;
  av::PacketPtr pkt;
  av::FramePtr work;     // receives from the decoder
  av::FramePtr picture;  // the last picture handed out
  av::FramePtr fallback; // the last picture skipped after a seek, in case the stream ends first
  av::SwsPtr sws;

  std::string fileName;
  std::string info;
  std::string lastErr;
  TInputProblem problem = TInputProblem::None;
  std::string decoderProblem;  // why there is no decoder although there is a video stream
  int videoIndex = -1;
  int rotation = 0;
  TStreamFacts facts;
  std::unique_ptr<enc::SourceInfo> source;
  bool touched = false;  // a picture was read or sought since the file was opened
  // Zero means no limit. CloseFile leaves these alone, so they also hold for files loaded later.
  int maxWidth = 0, maxHeight = 0;
  bool drainSent = false;
  bool havePicture = false;
  bool anyPicture = false;
  // Counts failed packets in a row; a packet the decoder takes sets it back to zero.
  int badPackets = 0;
  int lastPacketErr = 0;
  int readErr = 0;
  int64_t frameTime = AV_NO_TIME;
  // Set while a seek waits for its picture, otherwise AV_NO_TIME.
  int64_t seekTarget = AV_NO_TIME;

  AVStream* video() const { return videoIndex >= 0 ? ic->streams[videoIndex] : nullptr; }

  // Prefers the decoder's best guess, then the plain timestamp. In a 1/90000 time base 90000 is
  // 1000000 microseconds; with a file start of 400000 the result is 600000. Seek adds the same
  // start back.
  int64_t TimeOf(const AVFrame* f) const {
    int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = f->pts;
    if (ts == AV_NOPTS_VALUE) return AV_NO_TIME;
    int64_t us = av::ToMicros(ts, video()->time_base);
    if (ic->start_time != AV_NOPTS_VALUE) us -= ic->start_time;
    return us;
  }

  // The result is false in every case, so a caller can store the message and return in one
  // statement.
  bool Fail(const std::string& msg) {
    lastErr = msg;
    return false;
  }

  // The current picture is not touched, so after a seek it can still be copied until the next
  // successful Decode.
  void ResetDecodeState() {
    drainSent = false;
    badPackets = 0;
    lastPacketErr = 0;
    readErr = 0;
    if (fallback) av_frame_unref(fallback.get());
  }

  // Reasons go to decoderProblem and not to lastErr, because LoadFile succeeds even without a
  // decoder. The context is stored only once it is open, so a null dec means that decoding is
  // impossible.
  bool OpenDecoder() {
    AVStream* st = video();
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
      decoderProblem = std::string("No decoder for the video codec ") + avcodec_get_name(st->codecpar->codec_id) +
                       " of file " + fileName;
      return false;
    }
    av::CodecContextPtr c = av::MakeCodecContext(codec);
    if (!c) {
      decoderProblem = av::ErrMsg("Cannot create the video decoder for file " + fileName, AVERROR(ENOMEM));
      return false;
    }
    int r = avcodec_parameters_to_context(c.get(), st->codecpar);
    if (r < 0) {
      decoderProblem = av::ErrMsg("Cannot set up the video decoder for file " + fileName, r);
      return false;
    }
    // The decoder needs the unit of the packet timestamps to work out picture times.
    c->pkt_timebase = st->time_base;
    // A decoder stays open for each listed item; one thread each keeps many items cheap.
    c->thread_count = 1;
    if (maxWidth > 0 && maxHeight > 0 && codec->max_lowres > 0) {
      // Each step of lowres halves both sides; stop while the picture still covers the wanted size either way up.
      const int fit = std::min(st->codecpar->width, st->codecpar->height) / std::max(maxWidth, maxHeight);
      // With a 1920x1080 picture and a wanted 62x41, fit is 1080 / 62 = 17. If the codec allows 3
      // steps, lowres ends at 3 and the picture comes out as 240x135.
      int lowres = 0;
      while (lowres < codec->max_lowres && (2 << lowres) <= fit) ++lowres;
      c->lowres = lowres;
    }
    r = avcodec_open2(c.get(), codec, nullptr);
    if (r < 0) {
      decoderProblem = av::ErrMsg(std::string("Cannot open the video decoder ") + codec->name + " for file " + fileName, r);
      return false;
    }
    dec = std::move(c);
    return true;
  }

  // Takes the received picture as the current one.
  void Accept(AVFrame* f) {
    // A move needs an empty destination, so the old picture is released first. The move copies no
    // pixels and leaves f empty for its next use.
    av_frame_unref(picture.get());
    av_frame_move_ref(picture.get(), f);
    frameTime = TimeOf(picture.get());
    havePicture = true;
    anyPicture = true;
    seekTarget = AV_NO_TIME;
  }

  bool EndOfStream() {
    if (fallback && fallback->buf[0]) {
      Accept(fallback.get());
      return true;
    }
    // Once a picture has come out, running dry is the ordinary end. Otherwise the message carries
    // the cause, a packet error before a read error.
    if (anyPicture) return Fail("No more pictures in file " + fileName);
    std::string msg = "No picture could be decoded from file " + fileName;
    if (lastPacketErr < 0)
      msg = av::ErrMsg(msg, lastPacketErr);
    else if (readErr < 0)
      msg = av::ErrMsg(msg, readErr);
    return Fail(msg);
  }

  // Asks the decoder for a picture first and feeds it a packet only when it wants more, because
  // one packet can yield no picture or several.
  bool Decode() {
    if (!ic) return Fail("No file is open");
    if (videoIndex < 0) return Fail("File " + fileName + " has no video stream");
    if (!dec) return Fail(decoderProblem);
    for (;;) {
      int r = avcodec_receive_frame(dec.get(), work.get());
      if (r == 0) {
        int64_t t = TimeOf(work.get());
        // A seek lands at or before its target, so earlier pictures are decoded but not handed
        // out. At 25 pictures a second, a target of 5 s reached from 4 s passes over 25 of them. A
        // picture without a time is taken at once, since it cannot be compared.
        if (seekTarget != AV_NO_TIME && t != AV_NO_TIME && t < seekTarget) {
          av_frame_unref(fallback.get());
          av_frame_move_ref(fallback.get(), work.get());
          continue;
        }
        Accept(work.get());
        return true;
      }
      if (r == AVERROR_EOF) return EndOfStream();
      if (r != AVERROR(EAGAIN)) return Fail(av::ErrMsg("Cannot decode a picture of file " + fileName, r));
      if (drainSent) return EndOfStream();  // the decoder wants more but there is no more

      r = av_read_frame(ic.get(), pkt.get());
      if (r == AVERROR(EAGAIN)) continue;
      if (r < 0) {
        // A read error is handled like the end of the file, so pictures still inside the decoder
        // come out; the code is kept only for the message.
        if (r != AVERROR_EOF) readErr = r;
        // Send the end mark: the decoder hands out the pictures it still holds.
        avcodec_send_packet(dec.get(), nullptr);
        drainSent = true;
        continue;
      }
      if (pkt->stream_index != videoIndex) {
        av_packet_unref(pkt.get());
        continue;
      }
      r = avcodec_send_packet(dec.get(), pkt.get());
      // The packet is released whatever the result, since each read fills it with a new reference.
      av_packet_unref(pkt.get());
      if (r < 0 && r != AVERROR(EAGAIN)) {
        lastPacketErr = r;
        // Scattered damage is passed over; the 64th failure in a row gives up.
        if (++badPackets >= kMaxConsecutivePacketErrors)
          return Fail(av::ErrMsg("Cannot decode the video of file " + fileName, r));
      } else {
        badPackets = 0;
      }
    }
  }
};

TFFDecoder::TFFDecoder() : d(new Impl) { av::InstallLogCallback(); }

TFFDecoder::~TFFDecoder() = default;

bool TFFDecoder::LoadFile(const std::string& fileName, const std::string& format) {
  CloseFile();
  d->lastErr.clear();
  d->problem = TInputProblem::None;
  const AVInputFormat* ifmt = nullptr;
  if (!format.empty()) {
    ifmt = av_find_input_format(format.c_str());
    if (!ifmt) return d->Fail("Cannot open file " + fileName + ": unknown input format '" + format + "'");
  }
  AVFormatContext* raw = nullptr;
  std::string url = av::LocalUrl(fileName, true);
  d->problem = av::CheckInputFile(fileName, &d->lastErr);
  if (d->problem != TInputProblem::None) return false;
  int r = avformat_open_input(&raw, url.c_str(), ifmt, nullptr);
  if (r < 0)
    return d->Fail(av::DescribeOpenFailure(fileName, r, "Cannot open file " + fileName, "", &d->problem));
  av::InputFormatPtr ic(raw);
  {
    // The probe decodes a few pictures; one thread each, since many files are probed side by side.
    std::vector<AVDictionary*> opts(ic->nb_streams, nullptr);
    for (AVDictionary*& o : opts) av_dict_set(&o, "threads", "1", 0);
    r = avformat_find_stream_info(ic.get(), opts.empty() ? nullptr : opts.data());
    for (AVDictionary*& o : opts) av_dict_free(&o);
  }
  if (r < 0)
    return d->Fail(av::DescribeOpenFailure(fileName, r, "Cannot read the stream information of file " + fileName, "",
                                           &d->problem));

  d->pkt = av::MakePacket();
  d->work = av::MakeFrame();
  d->picture = av::MakeFrame();
  d->fallback = av::MakeFrame();
  if (!d->pkt || !d->work || !d->picture || !d->fallback)
    return d->Fail(av::ErrMsg("Cannot open file " + fileName, AVERROR(ENOMEM)));

  {
    // The planner's view of the source from this opening: probing the file again costs as much again (50 ms for
    // a 4K picture), and every added file and every converted one pays it.
    enc::InputFile view;
    view.fileName = fileName;
    view.ic = std::move(ic);
    std::string why;
    if (enc::ChooseStreams(&view, TInputOptions{}, &why))
      d->source = std::make_unique<enc::SourceInfo>(enc::DescribeSource(view));
    ic = std::move(view.ic);
    for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_DEFAULT;
  }
  d->ic = std::move(ic);
  d->fileName = fileName;
  for (unsigned i = 0; i < d->ic->nb_streams; ++i) {
    if (d->ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && d->videoIndex < 0)
      d->videoIndex = static_cast<int>(i);
  }
  // Only the first video stream is decoded; the demuxer may drop everything else early.
  for (unsigned i = 0; i < d->ic->nb_streams; ++i)
    if (static_cast<int>(i) != d->videoIndex) d->ic->streams[i]->discard = AVDISCARD_ALL;
  d->info = av::BuildInfoText(d->ic.get(), fileName);
  if (d->videoIndex >= 0) d->rotation = av::StreamRotation(d->video());
  d->facts = FactsOf(d->ic.get(), d->videoIndex, d->rotation);
  if (d->videoIndex >= 0) d->OpenDecoder();  // a missing decoder leaves the file open; Decode() reports it
  return true;
}

void TFFDecoder::CloseFile() {
  d->source.reset();
  d->touched = false;
  d->sws.reset();
  d->dec.reset();
  d->ic.reset();
  d->pkt.reset();
  d->work.reset();
  d->picture.reset();
  d->fallback.reset();
  d->fileName.clear();
  d->info.clear();
  d->decoderProblem.clear();
  d->videoIndex = -1;
  d->rotation = 0;
  d->facts = TStreamFacts();
  d->havePicture = false;
  d->anyPicture = false;
  d->frameTime = AV_NO_TIME;
  d->seekTarget = AV_NO_TIME;
  d->ResetDecodeState();
}

bool TFFDecoder::IsOpen() const { return d->ic != nullptr; }

std::string TFFDecoder::FileName() const { return d->fileName; }

int64_t TFFDecoder::Duration() const {
  // An unknown length, a negative one and no open file all give -1.
  if (!d->ic || d->ic->duration == AV_NOPTS_VALUE || d->ic->duration < 0) return -1;
  return d->ic->duration;
}

std::string TFFDecoder::FileInfoText() const { return d->info; }

bool TFFDecoder::HasVideo() const { return d->videoIndex >= 0; }

const TStreamFacts& TFFDecoder::StreamFacts() const { return d->facts; }

const enc::SourceInfo* TFFDecoder::SourceDescription() const { return d->source.get(); }

int TFFDecoder::VideoWidth() const { return d->facts.Width; }

int TFFDecoder::VideoHeight() const { return d->facts.Height; }

int TFFDecoder::Rotation() const { return d->videoIndex >= 0 ? d->rotation : 0; }

bool TFFDecoder::Decode() {
  d->touched = true;
  return d->Decode();
}

std::unique_ptr<enc::InputFile> TFFDecoder::HandOver(const TInputOptions& io, std::string* error) {
  if (!d->ic || d->touched || !io.FileFormat.empty() || !io.ExtOptions.empty()) return nullptr;
  auto in = std::make_unique<enc::InputFile>();
  in->fileName = d->fileName;
  in->ic = std::move(d->ic);
  // The probe kept only its picture's stream; the task chooses its own.
  for (unsigned i = 0; i < in->ic->nb_streams; ++i) in->ic->streams[i]->discard = AVDISCARD_DEFAULT;
  CloseFile();
  if (!enc::ChooseStreams(in.get(), io, error)) return nullptr;
  return in;
}

void TFFDecoder::SetMaxPictureSize(int w, int h) {
  // Only OpenDecoder reads the limits, so they must be set before LoadFile. Negative values become
  // 0, and a 0 on either side turns the reduction off.
  d->maxWidth = std::max(0, w);
  d->maxHeight = std::max(0, h);
}

// Zeros ask for the size of the decoded picture, which can be smaller than the stored size when a
// limit was set.
bool TFFDecoder::CopyToBitmap(TBitmap& bmp) { return CopyToBitmap(bmp, 0, 0); }

bool TFFDecoder::CopyToBitmap(TBitmap& bmp, int width, int height) {
  if (!d->havePicture) return d->Fail("No picture has been decoded");
  const AVFrame* f = d->picture.get();
  const int sw = f->width, sh = f->height;
  if (sw <= 0 || sh <= 0) return d->Fail("The decoded picture has no size");
  // The scaled size before turning: a quarter turn swaps the sides.
  const bool quarter = d->rotation == 90 || d->rotation == 270;
  int w = sw, h = sh;
  if (width > 0 && height > 0) {
    w = quarter ? height : width;
    h = quarter ? width : height;
  }
  bool fullRange = f->color_range == AVCOL_RANGE_JPEG;
  AVPixelFormat src = PlainFormat(static_cast<AVPixelFormat>(f->format), &fullRange);
  const char* srcName = av_get_pix_fmt_name(src);
  SwsContext* c = sws_getCachedContext(d->sws.release(), sw, sh, src, w, h, AV_PIX_FMT_RGB24,
                                       w == sw && h == sh ? SWS_BICUBIC : SWS_AREA, nullptr,
                                       nullptr, nullptr);
  d->sws.reset(c);
  if (!c)
    return d->Fail(std::string("Cannot convert pictures of pixel format ") + (srcName ? srcName : "unknown") +
                   " to RGB");
  const int* coeffs = sws_getCoefficients(SwsColorspace(f));
  sws_setColorspaceDetails(c, coeffs, fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                           1 << 16);

  // swscale wants aligned rows; convert into an aligned buffer, then copy (and turn) into the bitmap.
  uint8_t* dst[4] = {nullptr};
  int dstStride[4] = {0};
  int r = av_image_alloc(dst, dstStride, w, h, AV_PIX_FMT_RGB24, 32);
  if (r < 0) return d->Fail(av::ErrMsg("Cannot convert the picture to RGB", r));
  r = sws_scale(c, f->data, f->linesize, 0, sh, dst, dstStride);
  if (r <= 0) {
    av_freep(&dst[0]);
    return d->Fail(av::ErrMsg("Cannot convert the picture to RGB", r < 0 ? r : AVERROR_EXTERNAL));
  }
  RotateRgb(dst[0], dstStride[0], w, h, d->rotation, bmp);
  av_freep(&dst[0]);
  return true;
}

int64_t TFFDecoder::FrameTime() const { return d->havePicture ? d->frameTime : AV_NO_TIME; }

bool TFFDecoder::Seek(int64_t time) {
  d->touched = true;
  if (!d->ic) return d->Fail("No file is open");
  if (time < 0) time = 0;
  int64_t ts = time;
  if (d->ic->start_time != AV_NOPTS_VALUE) ts += d->ic->start_time;
  int r = avformat_seek_file(d->ic.get(), -1, INT64_MIN, ts, ts, 0);
  if (r < 0 && time == 0) r = av_seek_frame(d->ic.get(), -1, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  if (r < 0) return d->Fail(av::ErrMsg("Cannot seek in file " + d->fileName + " to " + av::FormatTime(time), r));
  if (d->dec) avcodec_flush_buffers(d->dec.get());
  d->ResetDecodeState();
  d->seekTarget = time;
  return true;
}

std::string TFFDecoder::LastErrMsg() const { return d->lastErr; }

TInputProblem TFFDecoder::LastInputProblem() const { return d->problem; }

}  // namespace media
