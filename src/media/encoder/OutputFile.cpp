#include "encoder/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include "FFLogger.h"
#include "encoder/FilterGraph.h"
#include "encoder/InputFile.h"
#include "encoder/LibErrors.h"
#include "encoder/Presets.h"
#include "PictureGeometry.h"

namespace media {
namespace enc {

namespace {

constexpr int kWriteBufferSize = 256 * 1024;

int WriteToFd(void* opaque, uint8_t* buf, int size) {
  const int fd = *static_cast<int*>(opaque);
  int done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, buf + done, static_cast<size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    done += static_cast<int>(n);
  }
  return size;
}

int64_t SeekFd(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat sb {};
    return ::fstat(fd, &sb) == 0 ? static_cast<int64_t>(sb.st_size) : AVERROR(errno);
  }
  off_t r = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return r < 0 ? AVERROR(errno) : static_cast<int64_t>(r);
}

}  // namespace

int CreateOutputFile(OutputFile& out) {
  // Only a new regular file: an existing file, link, pipe (whose open waits for a reader) or device is refused.
  int fd = ::open(out.fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return AVERROR(errno);
  out.fd = fd;
  out.createdFile = true;
  auto* buf = static_cast<unsigned char*>(av_malloc(kWriteBufferSize));
  AVIOContext* pb = buf ? avio_alloc_context(buf, kWriteBufferSize, 1, &out.fd, nullptr, WriteToFd, SeekFd) : nullptr;
  if (!pb) {
    av_free(buf);
    return AVERROR(ENOMEM);
  }
  out.oc->pb = pb;
  out.oc->flags |= AVFMT_FLAG_CUSTOM_IO;
  return 0;
}

int OutputFile::CloseFile() {
  int err = 0;
  if (oc && (oc->flags & AVFMT_FLAG_CUSTOM_IO) && oc->pb) {
    avio_flush(oc->pb);
    err = oc->pb->error;
    av_freep(&oc->pb->buffer);
    avio_context_free(&oc->pb);
  }
  if (fd >= 0) {
    if (::close(fd) != 0 && err == 0) err = AVERROR(errno);
    fd = -1;
  }
  return err;
}

void OutputFile::Discard() {
  CloseFile();
  // Only the plain file we created is ever deleted; lstat, so a link put in its place is never followed.
  struct stat sb {};
  if (createdFile && !fileName.empty() && ::lstat(fileName.c_str(), &sb) == 0 && S_ISREG(sb.st_mode))
    std::remove(fileName.c_str());
  createdFile = false;
}

namespace {

// Containers that hold sound only: with no video codec named, a video input gives them no picture stream
// (the libraries would otherwise add a cover picture or a video track).
bool AudioOnlyName(const std::string& fileName) {
  static const char* const exts[] = {".mp3", ".m4a", ".aac", ".ac3", ".mp2", ".wav", ".flac", ".ogg", ".oga",
                                     ".wma", ".mka", ".opus", ".amr", ".aif", ".aiff", ".au", ".ra"};
  size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = fileName.substr(dot);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* e : exts)
    if (ext == e) return true;
  return false;
}

const AVCodec* FindEncoder(const std::string& name, AVMediaType type, std::string* error) {
  const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
  if (!c) {
    if (const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.c_str())) c = avcodec_find_encoder(d->id);
  }
  if (!c) {
    *error = "Unknown encoder '" + name + "'";
    return nullptr;
  }
  if (c->type != type) {
    *error = "Invalid encoder type '" + name + "'";
    return nullptr;
  }
  return c;
}

// -vtag/-atag: a number when the whole text reads as one, else a FourCC.
uint32_t ParseTag(const std::string& s) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (end && *end == '\0' && end != s.c_str()) return static_cast<uint32_t>(v);
  char buf[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < 4 && i < s.size(); ++i) buf[i] = s[i];
  return AV_RL32(buf);
}

bool HasOption(const AVClass* cls, const std::string& key) {
  if (!cls) return false;
  const AVClass* c = cls;
  return av_opt_find(&c, key.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

bool CodecHasOption(const AVCodec* codec, const std::string& key) {
  return HasOption(avcodec_get_class(), key) || HasOption(codec->priv_class, key);
}

bool MuxerHasOption(const AVOutputFormat* f, const std::string& key) {
  return HasOption(avformat_get_class(), key) || HasOption(f->priv_class, key);
}

void Put(av::Dict& d, const OptionList& list) {
  for (const auto& kv : list) d.Set(kv.first, kv.second);
}

std::string RateText(AVRational r) {
  char buf[64];
  if (r.den == 1)
    std::snprintf(buf, sizeof buf, "%d", r.num);
  else
    std::snprintf(buf, sizeof buf, "%.3f", av_q2d(r));
  return buf;
}

// -timestamp: days since 1899-12-30 in local time (0: now) → creation_time in UTC.
std::string CreationTime(double days) {
  time_t t;
  if (days == 0.0) {
    t = std::time(nullptr);
  } else {
    double localSecs = (days - 25569.0) * 86400.0;
    time_t ls = static_cast<time_t>(std::llround(localSecs));
    struct tm fields {};
    gmtime_r(&ls, &fields);  // the local date and time, field by field
    fields.tm_isdst = -1;
    t = mktime(&fields);
  }
  struct tm utc {};
  gmtime_r(&t, &utc);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  return buf;
}

Norm ChooseNorm(const InputFile& in, const TOutputOptions& oo, const char* target) {
  if (oo.NormType == 1) return Norm::PAL;
  if (oo.NormType == 2) return Norm::NTSC;
  if (in.videoRate.num > 0 && in.videoRate.den > 0) {
    long r = std::lround(av_q2d(in.videoRate) * 1000);
    if (r == 25000) return Norm::PAL;
    if (r == 29970 || r == 23976) return Norm::NTSC;
  }
  Norm n = oo.NormDefault == 1 ? Norm::PAL : Norm::NTSC;
  LogMessage(llInfo, std::string("Norm for target ") + target + " not found from the input's frame rate; using " +
                         (n == Norm::PAL ? "PAL" : "NTSC"));
  return n;
}

int NearestRate(const int* list, int want) {
  int best = 0;
  for (const int* p = list; *p; ++p) {
    if (*p == want) return want;
    if (!best || std::abs(*p - want) < std::abs(best - want) ||
        (std::abs(*p - want) == std::abs(best - want) && *p > best))
      best = *p;
  }
  return best ? best : want;
}

// The layout the encoder takes that is closest to the wanted one.
void ChooseLayout(const AVCodec* codec, const AVChannelLayout& want, AVChannelLayout* out) {
  av_channel_layout_uninit(out);
  const AVChannelLayout* list = codec->ch_layouts;
  if (!list) {
    av_channel_layout_copy(out, &want);
    return;
  }
  const AVChannelLayout* pick = nullptr;
  for (const AVChannelLayout* l = list; l->nb_channels; ++l)
    if (!av_channel_layout_compare(l, &want)) pick = l;
  if (!pick)
    for (const AVChannelLayout* l = list; l->nb_channels; ++l)
      if (l->nb_channels == want.nb_channels) {
        pick = l;
        break;
      }
  if (!pick)
    for (const AVChannelLayout* l = list; l->nb_channels; ++l)
      if (l->nb_channels <= want.nb_channels && (!pick || l->nb_channels > pick->nb_channels)) pick = l;
  if (!pick) pick = list;
  av_channel_layout_copy(out, pick);
}

AVSampleFormat ChooseSampleFormat(const AVCodec* codec, AVSampleFormat in) {
  const AVSampleFormat* list = codec->sample_fmts;
  if (!list) return in == AV_SAMPLE_FMT_NONE ? AV_SAMPLE_FMT_S16 : in;
  for (const AVSampleFormat* f = list; *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == in) return in;
  AVSampleFormat alt = av_get_alt_sample_fmt(in, !av_sample_fmt_is_planar(in));
  for (const AVSampleFormat* f = list; *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == alt) return alt;
  return list[0];
}

// Sizes an encoder takes when the size was not given but follows from the input.
void FitSize(const AVCodec* codec, AVPixelFormat pix, int* w, int* h) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(pix);
  int mw = 1, mh = 1;
  if (d) {
    mw = 1 << d->log2_chroma_w;
    mh = 1 << d->log2_chroma_h;
  }
  if (codec->id == AV_CODEC_ID_RV10) mw = mh = 16;
  if (codec->id == AV_CODEC_ID_RV20 || codec->id == AV_CODEC_ID_H263P || codec->id == AV_CODEC_ID_H263I)
    mw = mh = 4;
  if (codec->id == AV_CODEC_ID_H263) {
    static const int sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
    int best = 0;
    for (int i = 1; i < 5; ++i)
      if (std::abs(sizes[i][0] * sizes[i][1] - *w * *h) < std::abs(sizes[best][0] * sizes[best][1] - *w * *h))
        best = i;
    *w = sizes[best][0];
    *h = sizes[best][1];
    return;
  }
  *w = std::max(mw, *w / mw * mw);
  *h = std::max(mh, *h / mh * mh);
}

// The pictures before scaling: turned upright, cropped, through -vf. Their size and aspect are found by building
// the chain once on the input's parameters.
std::string PreChain(const InputFile& in, const TOutputOptions& oo, AVPixelFormat pix) {
  std::string c;
  auto add = [&c](const std::string& f) { c += (c.empty() ? "" : ",") + f; };
  if (in.rotation == 90) add("transpose=clock");
  if (in.rotation == 180) add("hflip,vflip");
  if (in.rotation == 270) add("transpose=cclock");
  int t = std::max(0, oo.CropTop), b = std::max(0, oo.CropBottom), l = std::max(0, oo.CropLeft),
      r = std::max(0, oo.CropRight);
  const bool pixelCrop = oo.CropTop > 0 || oo.CropBottom > 0 || oo.CropLeft > 0 || oo.CropRight > 0;
  if (!pixelCrop && (oo.CropTopPct > 0 || oo.CropBottomPct > 0 || oo.CropLeftPct > 0 || oo.CropRightPct > 0)) {
    // Percentages of the picture as displayed, which is what the editor's masks show.
    AVStream* st = in.VideoStream();
    AVRational sar = av_guess_sample_aspect_ratio(in.ic.get(), st, nullptr);
    TGeometryIn gi;
    gi.Width = st->codecpar->width;
    gi.Height = st->codecpar->height;
    gi.SarNum = sar.num;
    gi.SarDen = sar.den;
    gi.Rotation = in.rotation;
    gi.CropTop = oo.CropTopPct;
    gi.CropBottom = oo.CropBottomPct;
    gi.CropLeft = oo.CropLeftPct;
    gi.CropRight = oo.CropRightPct;
    if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(pix)) {
      gi.AlignW = std::max(2, 1 << d->log2_chroma_w);
      gi.AlignH = std::max(2, 1 << d->log2_chroma_h);
    }
    TGeometry g = ComputeGeometry(gi);
    if (g.Valid) {
      l = g.CropX;
      t = g.CropY;
      r = g.UprightWidth - g.CropX - g.CropW;
      b = g.UprightHeight - g.CropY - g.CropH;
    }
  }
  if (t || b || l || r) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "crop=w=iw-%d:h=ih-%d:x=%d:y=%d", l + r, t + b, l, t);
    add(buf);
  }
  if (!oo.VideoFilters.empty()) add(oo.VideoFilters);
  return c;
}

struct Plan {
  const AVOutputFormat* ofmt = nullptr;
  TargetSettings tgt;
  bool hasTarget = false;
};

class Configurator {
 public:
  Configurator(InputFile& in, const std::string& fileName, const TOutputOptions& oo, LibErrors& errs,
               OutputFile* out, std::string* error)
      : in_(in), file_(fileName), oo_(oo), errs_(errs), out_(out), error_(error) {}

  bool Run() {
    out_->fileName = file_;
    if (!ChooseContainer()) return false;
    if (!SetupVideo()) return false;
    if (!SetupAudio()) return false;
    if (!out_->video && !out_->audio) {
      *error_ = "Output file " + file_ + " would have no stream (no video or audio to encode)";
      return false;
    }
    SetupMuxer();
    return OpenFile();
  }

 private:
  bool ChooseContainer() {
    if (oo_.Target >= 1 && oo_.Target <= 3) {
      plan_.hasTarget = true;
      Norm norm = ChooseNorm(in_, oo_, TargetName(oo_.Target));
      plan_.tgt = TargetFor(oo_.Target, norm);
      LogMessage(llInfo, std::string("Target ") + (norm == Norm::PAL ? "pal-" : "ntsc-") + TargetName(oo_.Target));
    }
    std::string muxer = !oo_.FileFormat.empty() ? oo_.FileFormat : plan_.tgt.muxer;
    AVFormatContext* oc = nullptr;
    int err = avformat_alloc_output_context2(&oc, nullptr, muxer.empty() ? nullptr : muxer.c_str(), file_.c_str());
    if (err < 0 || !oc) {
      if (!muxer.empty())
        *error_ = "Requested output format '" + muxer + "' is not a suitable output format";
      else
        *error_ = "Unable to find a suitable output format for '" + file_ + "'";
      return false;
    }
    out_->oc.reset(oc);
    plan_.ofmt = oc->oformat;
    return true;
  }

  // Ext option lines for one kind of context: "name=value" or "name:v=value" / "name:a=value" / "name:f=value".
  OptionList ExtFor(char kind, const AVCodec* codec) {
    OptionList list;
    for (auto kv : ParseOptionLines(oo_.ExtOptions)) {
      char target = 0;
      size_t colon = kv.first.rfind(':');
      if (colon != std::string::npos && colon + 2 == kv.first.size()) {
        target = kv.first[colon + 1];
        kv.first.erase(colon);
      }
      if (kv.first == "newaudio" || kv.first == "newvideo" || kv.first == "newsubtitle") continue;
      if (target && target != kind) continue;
      bool known = kind == 'f' ? MuxerHasOption(plan_.ofmt, kv.first) : CodecHasOption(codec, kv.first);
      if (known) list.push_back(kv);
    }
    return list;
  }

  void WarnUnknownExt() {
    for (auto kv : ParseOptionLines(oo_.ExtOptions)) {
      std::string key = kv.first;
      size_t colon = key.rfind(':');
      if (colon != std::string::npos && colon + 2 == key.size()) key.erase(colon);
      if (key == "newaudio" || key == "newvideo" || key == "newsubtitle" || key == "pix_fmt") continue;
      bool known = MuxerHasOption(plan_.ofmt, key) || (vcodec_ && CodecHasOption(vcodec_, key)) ||
                   (acodec_ && CodecHasOption(acodec_, key));
      if (!known) LogMessage(llWarning, "Extra option '" + key + "' is not known to the output; ignored");
    }
  }

  bool SetupVideo() {
    AVStream* ist = in_.VideoStream();
    if (!ist || oo_.DisableVideo) return true;
    std::string name = !oo_.VideoCodec.empty() ? oo_.VideoCodec : plan_.tgt.videoCodec;
    if (name.empty() && AudioOnlyName(file_)) return true;
    const AVCodec* codec = nullptr;
    if (!ChooseEncoder(name, AVMEDIA_TYPE_VIDEO, ist, &codec)) return false;
    if (!codec) return true;
    vcodec_ = codec;
    const std::string cname = codec->name;

    // Codec options in their order: target, preset, explicit fields, extra lines.
    av::Dict opts;
    Put(opts, plan_.tgt.videoOptions);
    if (!PutPreset(oo_.VideoPreset, cname, opts)) return false;
    if (oo_.GopSize > 0) opts.Set("g", std::to_string(oo_.GopSize));
    if (oo_.VideoBitrate > 0) opts.Set("b", std::to_string(oo_.VideoBitrate));
    if (oo_.VideoMaxRate > 0) opts.Set("maxrate", std::to_string(oo_.VideoMaxRate));
    if (oo_.VideoMinRate > 0) opts.Set("minrate", std::to_string(oo_.VideoMinRate));
    if (oo_.VideoBitrateTolerance > 0) opts.Set("bt", std::to_string(oo_.VideoBitrateTolerance));
    if (oo_.VideoBufSize > 0) opts.Set("bufsize", std::to_string(oo_.VideoBufSize));
    AVPixelFormat forcedPix = AV_PIX_FMT_NONE;
    for (const auto& kv : ParseOptionLines(oo_.ExtOptions))
      if (kv.first == "pix_fmt" || kv.first == "pix_fmt:v") forcedPix = av_get_pix_fmt(kv.second.c_str());
    Put(opts, ExtFor('v', codec));
    if (codec->id == AV_CODEC_ID_H264 && !oo_.H264Level.empty() && CodecHasOption(codec, "level")) {
      const double lv = std::atof(oo_.H264Level.c_str());
      if (lv > 0) {
        opts.Set("level", oo_.H264Level);
        if (CodecHasOption(codec, "profile")) opts.Set("profile", lv < 3.95 ? "main" : "high");
      }
    }

    // Pixel format: iPad H.264 is always 8-bit 4:2:0; others keep the closest format they take.
    AVPixelFormat src = static_cast<AVPixelFormat>(ist->codecpar->format);
    if (src == AV_PIX_FMT_NONE) src = AV_PIX_FMT_YUV420P;
    AVPixelFormat pix;
    if (codec->id == AV_CODEC_ID_H264 || plan_.tgt.forceYuv420)
      pix = AV_PIX_FMT_YUV420P;
    else if (forcedPix != AV_PIX_FMT_NONE)
      pix = forcedPix;
    else if (codec->pix_fmts)
      pix = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, src, 0, nullptr);
    else
      pix = src;
    if (codec->pix_fmts) {
      bool ok = false;
      for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) ok = ok || *p == pix;
      if (!ok) pix = codec->pix_fmts[0];
    }

    // The picture before scaling.
    std::string pre = PreChain(in_, oo_, pix);
    AVRational srcSar = av_guess_sample_aspect_ratio(in_.ic.get(), ist, nullptr);
    int cw = ist->codecpar->width, ch = ist->codecpar->height;
    AVRational sar = srcSar;
    if (cw <= 0 || ch <= 0) {
      *error_ = "The input video of " + in_.fileName + " has no picture size";
      return false;
    }
    if (!pre.empty()) {
      FilterGraph probe;
      std::string ferr;
      errs_.Clear();
      if (!probe.InitVideo(cw, ch, src, srcSar, ist->time_base, in_.videoRate, pre, &ferr)) {
        std::string reason = errs_.Text();
        *error_ = reason.empty() ? ferr : ferr + " (" + reason + ")";
        return false;
      }
      cw = probe.SinkWidth();
      ch = probe.SinkHeight();
      sar = probe.SinkAspect();
    }

    // Frame size last: explicit, else the target's, else what the picture has (fitted to the encoder).
    int w = cw, h = ch;
    bool sizeGiven = true;
    if (!oo_.FrameSize.empty()) {
      if (av_parse_video_size(&w, &h, oo_.FrameSize.c_str()) < 0 || w <= 0 || h <= 0) {
        *error_ = "Invalid frame size: '" + oo_.FrameSize + "'";
        return false;
      }
      // An odd size (a source kept at its own size) cannot be subsampled: round down to what the chroma takes.
      const AVPixFmtDescriptor* pd = av_pix_fmt_desc_get(pix);
      if (pd) {
        const int mw = 1 << pd->log2_chroma_w, mh = 1 << pd->log2_chroma_h;
        const int fw = std::max(mw, w / mw * mw), fh = std::max(mh, h / mh * mh);
        if (fw != w || fh != h) {
          LogMessage(llInfo, "Frame size " + std::to_string(w) + "x" + std::to_string(h) + " changed to " +
                                 std::to_string(fw) + "x" + std::to_string(fh) + " for " + cname);
          w = fw;
          h = fh;
        }
      }
    } else if (plan_.tgt.width > 0) {
      w = plan_.tgt.width;
      h = plan_.tgt.height;
    } else {
      sizeGiven = codec->id == AV_CODEC_ID_H263;
      FitSize(codec, pix, &w, &h);
      if (w != cw || h != ch)
        LogMessage(llInfo, "Frame size " + std::to_string(cw) + "x" + std::to_string(ch) + " changed to " +
                               std::to_string(w) + "x" + std::to_string(h) + " for " + cname);
    }
    AVRational dar{0, 1};
    if (!oo_.FrameAspectRatio.empty()) {
      if (av_parse_ratio(&dar, oo_.FrameAspectRatio.c_str(), 255, 0, nullptr) < 0 || dar.num <= 0 ||
          dar.den <= 0) {
        *error_ = "Invalid aspect ratio: '" + oo_.FrameAspectRatio + "'";
        return false;
      }
    }
    // H.264 level: the picture stays within what the level's players take.
    int boxW = 0, boxH = 0;
    const std::string level = codec->id == AV_CODEC_ID_H264 ? oo_.H264Level : std::string();
    if (!level.empty()) {
      const double lv = std::atof(level.c_str());
      if (lv > 0 && lv < 3.05) {
        boxW = 720;
        boxH = 576;
      } else if (lv > 0 && lv < 3.95) {
        boxW = 1280;
        boxH = 720;
      } else if (lv > 0) {
        boxW = 1920;
        boxH = 1080;
      }
    }
    // Where the picture goes in the frame: fitted undistorted (keep), or filling it.
    int scaleW = w, scaleH = h, padX = 0, padY = 0;
    const bool keep = oo_.Zoom == "keep";
    if (keep || boxW > 0) {
      TGeometryIn gi;
      gi.Width = cw;
      gi.Height = ch;
      gi.SarNum = sar.num;
      gi.SarDen = sar.den;
      // The stored size of a source with wide or tall pixels (a DVD's 720x576 at 16:9) asks for the picture as
      // it is displayed, not squeezed into its stored shape.
      const bool ownStoredSize = w == cw && h == ch && sar.num > 0 && sar.den > 0 && sar.num != sar.den;
      gi.FrameWidth = sizeGiven && !ownStoredSize ? w : 0;
      gi.FrameHeight = sizeGiven && !ownStoredSize ? h : 0;
      gi.Aspect = dar.num > 0 ? av_q2d(dar) : 0;
      gi.Zoom = keep ? TZoom::Keep : TZoom::Stretch;
      gi.FixedFrame = oo_.FixedFrameSize || plan_.hasTarget || codec->id == AV_CODEC_ID_H263;
      gi.MaxWidth = boxW;
      gi.MaxHeight = boxH;
      if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(pix)) {
        gi.AlignW = std::max(2, 1 << d->log2_chroma_w);
        gi.AlignH = std::max(2, 1 << d->log2_chroma_h);
      }
      TGeometry g = ComputeGeometry(gi);
      if (g.Valid) {
        if (g.FrameW != w || g.FrameH != h)
          LogMessage(llInfo, "Frame " + std::to_string(w) + "x" + std::to_string(h) + " fitted to " +
                                 std::to_string(g.FrameW) + "x" + std::to_string(g.FrameH) + " for the picture's shape");
        w = g.FrameW;
        h = g.FrameH;
        scaleW = g.ScaleW;
        scaleH = g.ScaleH;
        padX = g.PadX;
        padY = g.PadY;
        sar = AVRational{g.SarNum, g.SarDen};
      }
    } else {
      if (sar.num > 0 && (w != cw || h != ch)) sar = av_mul_q(sar, AVRational{h * cw, w * ch});
      if (dar.num > 0) sar = av_mul_q(dar, AVRational{h, w});
    }
    if (sar.num <= 0 || sar.den <= 0) sar = AVRational{0, 1};

    // Frame rate: explicit, the target's, else the input's.
    AVRational rate{0, 1};
    bool rateGiven = false;
    if (!oo_.FrameRate.empty()) {
      if (av_parse_video_rate(&rate, oo_.FrameRate.c_str()) < 0 || rate.num <= 0 || rate.den <= 0) {
        *error_ = "Invalid framerate value: '" + oo_.FrameRate + "'";
        return false;
      }
      rateGiven = true;
    } else if (plan_.tgt.rateNum > 0) {
      rate = AVRational{plan_.tgt.rateNum, plan_.tgt.rateDen};
      rateGiven = true;
    } else if (!in_.still && in_.videoRate.num > 0 && in_.videoRate.den > 0 && av_q2d(in_.videoRate) <= 1000) {
      rate = in_.videoRate;
    } else {
      rate = AVRational{25, 1};
    }
    if (!rateGiven && !oo_.MaxFrameRate.empty()) {
      AVRational max{0, 1};
      if (av_parse_video_rate(&max, oo_.MaxFrameRate.c_str()) >= 0 && max.num > 0 && av_cmp_q(rate, max) > 0) {
        // 50, 59.94 and 60 become 25, 29.97 and 30, so every other picture goes and the motion stays even.
        AVRational half = av_mul_q(rate, AVRational{1, 2});
        AVRational next = av_cmp_q(half, max) <= 0 && av_q2d(half) >= 23.9 ? half : max;
        LogMessage(llInfo, "Frame rate " + RateText(rate) + " changed to " + RateText(next) + " (at most " +
                               RateText(max) + " for " + cname + ")");
        rate = next;
      }
      rateGiven = true;
    }
    if (codec->supported_framerates) {
      AVRational snapped = codec->supported_framerates[av_find_nearest_q_idx(rate, codec->supported_framerates)];
      if (av_cmp_q(snapped, rate) != 0)
        LogMessage(llInfo, "Frame rate " + RateText(rate) + " changed to " + RateText(snapped) + " for " + cname);
      rate = snapped;
    }
    {
      int n, d;
      av_reduce(&n, &d, rate.num, rate.den, 65535);
      rate = AVRational{n, d};
    }
    // Constant rate (duplicating and dropping pictures) unless the container keeps variable rates and no rate was
    // asked for; -vsync 1 forces it, 0 and 2 let timestamps through.
    bool cfr = rateGiven || in_.still || codec->supported_framerates || oo_.VideoSync == 1 ||
               (oo_.VideoSync < 0 && !(plan_.ofmt->flags & AVFMT_VARIABLE_FPS));

    auto vo = std::make_unique<VideoOutput>();
    vo->enc = av::MakeCodecContext(codec);
    AVCodecContext* enc = vo->enc.get();
    enc->width = w;
    enc->height = h;
    enc->pix_fmt = pix;
    enc->sample_aspect_ratio = sar;
    enc->time_base = av_inv_q(rate);
    enc->framerate = rate;
    enc->thread_count = std::max(0, videoThreads);
    if (plan_.ofmt->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!oo_.VideoTag.empty()) enc->codec_tag = ParseTag(oo_.VideoTag);
    // ABR at the given bitrate, as classic runs did; without one libx264 keeps its CRF default.
    AVStream* st = OpenEncoderStream(enc, codec, opts, "video");
    if (!st) return false;
    st->time_base = enc->time_base;
    st->avg_frame_rate = rate;
    st->r_frame_rate = rate;
    st->sample_aspect_ratio = sar;
    av_dict_copy(&st->metadata, ist->metadata, 0);
    av_dict_set(&st->metadata, "rotate", nullptr, 0);
    av_dict_set(&st->metadata, "encoder", nullptr, 0);
    if (!oo_.VideoLanguage.empty()) av_dict_set(&st->metadata, "language", oo_.VideoLanguage.c_str(), 0);
    vo->st = st;
    vo->rate = cfr ? rate : AVRational{0, 1};

    std::string chain = pre;
    auto add = [&chain](const std::string& f) { chain += (chain.empty() ? "" : ",") + f; };
    add("scale=w=" + std::to_string(scaleW) + ":h=" + std::to_string(scaleH) + ":flags=bicubic");
    if (scaleW != w || scaleH != h)
      add("pad=w=" + std::to_string(w) + ":h=" + std::to_string(h) + ":x=" + std::to_string(padX) +
          ":y=" + std::to_string(padY) + ":color=black");
    add(std::string("format=pix_fmts=") + av_get_pix_fmt_name(pix));
    if (cfr) add("fps=fps=" + std::to_string(rate.num) + "/" + std::to_string(rate.den) + ":round=near");
    vo->chain = chain;
    vo->picX = padX;
    vo->picY = padY;
    vo->picW = scaleW;
    vo->picH = scaleH;
    LogMessage(llInfo, "Video: " + cname + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
                           av_get_pix_fmt_name(pix) + " " + RateText(rate) + " fps" +
                           (enc->bit_rate > 0 ? " " + std::to_string(enc->bit_rate / 1000) + " kbit/s" : ""));
    out_->video = std::move(vo);
    out_->hook = oo_.VideoOutputHook;
    return true;
  }

  // Opens the encoder with its options and gives it a stream of the output; null with the reason on failure.
  AVStream* OpenEncoderStream(AVCodecContext* enc, const AVCodec* codec, av::Dict& opts, const std::string& kind) {
    const std::string cname = codec->name;
    errs_.Clear();
    int err = avcodec_open2(enc, codec, opts.Ref());
    if (err < 0) {
      *error_ = WithReason("Could not open " + kind + " encoder " + cname, err, errs_.Text());
      return nullptr;
    }
    if (opts.Count() > 0) LogMessage(llWarning, "Options not used by " + cname + ": " + opts.Keys());
    AVStream* st = avformat_new_stream(out_->oc.get(), nullptr);
    if (!st) {
      *error_ = "Could not create the " + kind + " stream";
      return nullptr;
    }
    err = avcodec_parameters_from_context(st->codecpar, enc);
    if (err < 0) {
      *error_ = av::ErrMsg("Could not pass the " + kind + " encoder's parameters", err);
      return nullptr;
    }
    return st;
  }

  // The encoder for one kind of stream: the named one, else the container's own. True with no codec when the
  // container has no stream of that kind; false with the reason when it cannot be done.
  bool ChooseEncoder(const std::string& name, AVMediaType type, AVStream* ist, const AVCodec** codec) {
    *codec = nullptr;
    if (name.empty()) {
      AVCodecID id = av_guess_codec(plan_.ofmt, nullptr, file_.c_str(), nullptr, type);
      if (id == AV_CODEC_ID_NONE) return true;
      *codec = avcodec_find_encoder(id);
      if (!*codec) {
        *error_ = std::string("No encoder for the container's ") + av_get_media_type_string(type) + " codec " +
                  avcodec_get_name(id);
        return false;
      }
    } else if (!(*codec = FindEncoder(name, type, error_))) {
      return false;
    }
    if (!avcodec_find_decoder(ist->codecpar->codec_id)) {
      *error_ = std::string("Decoder (codec ") + avcodec_get_name(ist->codecpar->codec_id) +
                ") not found for input stream #0:" + std::to_string(ist->index);
      *codec = nullptr;
      return false;
    }
    return true;
  }

  // A preset's lines go in after the target's options and before the explicit ones.
  bool PutPreset(const std::string& preset, const std::string& codecName, av::Dict& opts) {
    if (preset.empty()) return true;
    OptionList lines;
    std::string perr;
    if (!LoadPreset(preset, codecName, &lines, &perr)) {
      *error_ = perr;
      return false;
    }
    Put(opts, lines);
    return true;
  }

  bool SetupAudio() {
    AVStream* ist = in_.AudioStream();
    if (!ist || oo_.DisableAudio) return true;
    std::string name = !oo_.AudioCodec.empty() ? oo_.AudioCodec : plan_.tgt.audioCodec;
    const AVCodec* codec = nullptr;
    if (!ChooseEncoder(name, AVMEDIA_TYPE_AUDIO, ist, &codec)) return false;
    if (!codec) return true;
    acodec_ = codec;
    const std::string cname = codec->name;

    av::Dict opts;
    Put(opts, plan_.tgt.audioOptions);
    if (!PutPreset(oo_.AudioPreset, cname, opts)) return false;
    if (oo_.AudioBitrate > 0) opts.Set("b", std::to_string(oo_.AudioBitrate));
    Put(opts, ExtFor('a', codec));

    // Channels and rate: the input's, the target's, then explicit; then what the encoder and container take.
    AVChannelLayout want{};
    if (ist->codecpar->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
      av_channel_layout_copy(&want, &ist->codecpar->ch_layout);
    else
      av_channel_layout_default(&want, ist->codecpar->ch_layout.nb_channels > 0 ? ist->codecpar->ch_layout.nb_channels : 2);
    int wantCh = plan_.tgt.audioChannels > 0 ? plan_.tgt.audioChannels : 0;
    if (oo_.AudioChannels > 0) wantCh = oo_.AudioChannels;
    if (wantCh > 0 && wantCh != want.nb_channels) {
      av_channel_layout_uninit(&want);
      av_channel_layout_default(&want, wantCh);
    }
    int rate = ist->codecpar->sample_rate > 0 ? ist->codecpar->sample_rate : 44100;
    if (plan_.tgt.audioRate > 0) rate = plan_.tgt.audioRate;
    if (oo_.AudioSampleRate > 0) rate = oo_.AudioSampleRate;

    auto ao = std::make_unique<AudioOutput>();
    ao->enc = av::MakeCodecContext(codec);
    AVCodecContext* enc = ao->enc.get();
    ChooseLayout(codec, want, &enc->ch_layout);
    if (codec->id == AV_CODEC_ID_WMAV1 || codec->id == AV_CODEC_ID_WMAV2) {
      if (enc->ch_layout.nb_channels > 2) {
        av_channel_layout_uninit(&enc->ch_layout);
        av_channel_layout_default(&enc->ch_layout, 2);
      }
    }
    if (enc->ch_layout.nb_channels != want.nb_channels)
      LogMessage(llInfo, "Audio channels changed from " + std::to_string(want.nb_channels) + " to " +
                             std::to_string(enc->ch_layout.nb_channels) + " for " + cname);
    av_channel_layout_uninit(&want);

    int chosen = codec->supported_samplerates ? NearestRate(codec->supported_samplerates, rate) : rate;
    if ((codec->id == AV_CODEC_ID_WMAV1 || codec->id == AV_CODEC_ID_WMAV2) && chosen > 48000) chosen = 48000;
    std::string mux = plan_.ofmt->name;
    if ((mux == "flv" || mux == "swf") && codec->id != AV_CODEC_ID_AAC &&
        !(mux == "flv" && codec->id == AV_CODEC_ID_MP3 && chosen == 48000)) {
      static const int flvRates[] = {44100, 22050, 11025, 0};
      chosen = NearestRate(flvRates, chosen);
    }
    if (chosen != rate)
      LogMessage(llInfo, "Audio sample rate " + std::to_string(rate) + " Hz is not supported by " + cname + " in " +
                             mux + "; using " + std::to_string(chosen) + " Hz");
    enc->sample_rate = chosen;
    enc->sample_fmt = ChooseSampleFormat(codec, static_cast<AVSampleFormat>(ist->codecpar->format));
    enc->time_base = AVRational{1, chosen};
    enc->thread_count = 0;
    if (plan_.ofmt->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!oo_.AudioTag.empty()) enc->codec_tag = ParseTag(oo_.AudioTag);
    AVStream* st = OpenEncoderStream(enc, codec, opts, "audio");
    if (!st) return false;
    st->time_base = enc->time_base;
    av_dict_copy(&st->metadata, ist->metadata, 0);
    av_dict_set(&st->metadata, "encoder", nullptr, 0);
    if (!oo_.AudioLanguage.empty()) av_dict_set(&st->metadata, "language", oo_.AudioLanguage.c_str(), 0);
    ao->st = st;
    ao->frameSize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0 : enc->frame_size;

    std::string chain;
    auto add = [&chain](const std::string& f) { chain += (chain.empty() ? "" : ",") + f; };
    if (oo_.AudioSync > 0) add("aresample=async=" + std::to_string(oo_.AudioSync) + ":first_pts=0");
    if (oo_.AudioVolume >= 0 && oo_.AudioVolume != 256) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "volume=volume=%f", oo_.AudioVolume / 256.0);
      add(buf);
    }
    add(std::string("aformat=sample_fmts=") + av_get_sample_fmt_name(enc->sample_fmt) +
        ":sample_rates=" + std::to_string(enc->sample_rate) + ":channel_layouts=" + LayoutText(enc->ch_layout));
    ao->chain = chain;
    LogMessage(llInfo, "Audio: " + cname + " " + std::to_string(enc->sample_rate) + " Hz " +
                           std::to_string(enc->ch_layout.nb_channels) + " ch" +
                           (enc->bit_rate > 0 ? " " + std::to_string(enc->bit_rate / 1000) + " kbit/s" : ""));
    out_->audio = std::move(ao);
    return true;
  }

  void SetupMuxer() {
    AVFormatContext* oc = out_->oc.get();
    const AVOutputFormat* f = plan_.ofmt;
    if (plan_.tgt.packetSize > 0) oc->packet_size = static_cast<unsigned>(plan_.tgt.packetSize);
    if (oo_.PacketSize > 0) oc->packet_size = static_cast<unsigned>(oo_.PacketSize);
    oc->max_delay = oo_.MuxDelay > 0 ? static_cast<int>(oo_.MuxDelay * 1e6) : 700000;
    int muxRate = oo_.MuxRate > 0 ? oo_.MuxRate : plan_.tgt.muxRate;
    if (muxRate > 0 && MuxerHasOption(f, "muxrate")) out_->muxOptions.Set("muxrate", std::to_string(muxRate));
    int preload = oo_.MuxPreload > 0 ? static_cast<int>(oo_.MuxPreload * 1e6) : plan_.tgt.preloadUs;
    if (preload >= 0 && MuxerHasOption(f, "preload")) out_->muxOptions.Set("preload", std::to_string(preload));
    Put(out_->muxOptions, ExtFor('f', nullptr));
    WarnUnknownExt();

    // Metadata: the input's, then the given entries under their present names.
    av_dict_copy(&oc->metadata, in_.ic->metadata, 0);
    av_dict_set(&oc->metadata, "encoder", LIBAVFORMAT_IDENT, 0);
    auto set = [oc](const char* key, const std::string& v) {
      if (!v.empty()) av_dict_set(&oc->metadata, key, v.c_str(), 0);
    };
    set("title", oo_.Title);
    set("artist", oo_.Author);
    set("copyright", oo_.Copyright);
    set("comment", oo_.Comment);
    set("album", oo_.Album);
    set("genre", oo_.Genre);
    if (oo_.Year > 0) set("date", std::to_string(oo_.Year));
    if (oo_.Track > 0) set("track", std::to_string(oo_.Track));
    if (oo_.Timestamp >= 0) set("creation_time", CreationTime(oo_.Timestamp));

    if (oo_.StartTime != AV_NO_TIME && oo_.StartTime > 0) out_->startUs = oo_.StartTime;
    if (oo_.Duration != AV_NO_TIME && oo_.Duration > 0) out_->durationUs = oo_.Duration;
    out_->copyTs = oo_.CopyTimestamps;
  }

  bool OpenFile() {
    AVFormatContext* oc = out_->oc.get();
    if (!(plan_.ofmt->flags & AVFMT_NOFILE)) {
      int err = CreateOutputFile(*out_);
      if (err == AVERROR(EEXIST)) {
        *error_ = "Output file " + file_ + " already exists (a file, link, pipe or device); it is left untouched";
        return false;
      }
      if (err < 0) {
        *error_ = av::ErrMsg("Could not open output file " + file_, err);
        return false;
      }
    }
    // The muxer checks its streams now (codec tags, aspect, rates), so a bad combination fails here.
    errs_.Clear();
    int err = avformat_init_output(oc, out_->muxOptions.Ref());
    if (err >= 0 && out_->muxOptions.Count() > 0)
      LogMessage(llWarning, std::string("Options not used by the ") + plan_.ofmt->name + " muxer: " +
                                out_->muxOptions.Keys());
    if (err < 0) {
      *error_ = WithReason("Could not write header for output file " + file_ + " (incorrect codec parameters ?)",
                           err, errs_.Text());
      out_->Discard();
      return false;
    }
    return true;
  }

  InputFile& in_;
  const std::string& file_;
  const TOutputOptions& oo_;
  LibErrors& errs_;
  OutputFile* out_;
  std::string* error_;
  Plan plan_;
  const AVCodec* vcodec_ = nullptr;

 public:
  int videoThreads = 0;

 private:
  const AVCodec* acodec_ = nullptr;
};

}  // namespace

bool ConfigureOutput(InputFile& in, const std::string& fileName, const TOutputOptions& oo, LibErrors& errs,
                     OutputFile* out, std::string* error, int videoThreads) {
  Configurator c(in, fileName, oo, errs, out, error);
  c.videoThreads = videoThreads;
  out->threads = std::max(0, videoThreads);
  if (c.Run()) return true;
  out->Discard();
  return false;
}

}  // namespace enc
}  // namespace media
