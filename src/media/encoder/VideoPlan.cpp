// The video stages, in the order the libraries take them: codec, codec options, pixel format, geometry, rate, chain.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include "PictureGeometry.h"
#include "encoder/Colour.h"
#include "encoder/FilterGraph.h"
#include "encoder/LibErrors.h"
#include "encoder/PlanSteps.h"
#include "encoder/StreamCopy.h"

namespace media {
namespace enc {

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

void Note(std::vector<PlanNote>& notes, const std::string& text) { notes.push_back({llInfo, text}); }

std::string SizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

void Align(AVPixelFormat pix, int* alignW, int* alignH) {
  if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(pix)) {
    *alignW = std::max(2, 1 << d->log2_chroma_w);
    *alignH = std::max(2, 1 << d->log2_chroma_h);
  }
}

// A device that takes so many bits in any one second: what the buffer holds plus what arrives in a second stays
// within it, so the rate is the peak less the buffer; the buffer holds a key picture or two at these sizes. The
// average rate is kept close (a tenth as tolerance), and never above the rate the buffer fills at. Options given
// explicitly are left as they are.
void DeviceRateControl(const TOutputOptions& oo, const AVCodec* codec, av::Dict& opts) {
  if (oo.VideoPeakRate <= 0) return;
  auto value = [&opts](const char* key) -> const char* {
    const AVDictionaryEntry* e = av_dict_get(opts.Get(), key, nullptr, 0);
    return e ? e->value : nullptr;
  };
  if (codec->id == AV_CODEC_ID_MPEG4) {
    // Simple Profile's own tools at their best: four vectors per macroblock, AC prediction, decisions by rate and
    // distortion, trellis quantisation. They cost little at device sizes and give more picture per bit.
    if (!value("mbd")) opts.Set("mbd", "rd");
    if (!value("trellis")) opts.Set("trellis", "1");
    const char* flags = value("flags");
    opts.Set("flags", std::string(flags ? flags : "") + "+mv4+aic");
  }
  const int64_t peak = oo.VideoPeakRate;
  if (!value("maxrate") && !value("bufsize")) {
    opts.Set("bufsize", std::to_string(peak / 8));
    opts.Set("maxrate", std::to_string(peak - peak / 8));
  }
  const char* maxText = value("maxrate");
  const int64_t maxRate = maxText ? std::atoll(maxText) : 0;
  const char* bText = value("b");
  int64_t b = bText ? std::atoll(bText) : 0;
  if (maxRate > 0 && b > maxRate) {
    b = maxRate;
    opts.Set("b", std::to_string(b));
  }
  if (b > 0 && !value("bt")) opts.Set("bt", std::to_string(b / 10));
}

// The grid an encoder takes sizes on, beyond the chroma's: RealVideo 1 whole macroblocks, RealVideo 2 and H.263+
// multiples of 4 (they refuse anything else).
int CodecGrid(const AVCodec* codec) {
  switch (codec->id) {
    case AV_CODEC_ID_RV10:
      return 16;
    case AV_CODEC_ID_RV20:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_H263I:
      return 4;
    default:
      return 1;
  }
}

void CodecAlign(const AVCodec* codec, AVPixelFormat pix, int* alignW, int* alignH) {
  *alignW = *alignH = 2;
  Align(pix, alignW, alignH);
  *alignW = std::max(*alignW, CodecGrid(codec));
  *alignH = std::max(*alignH, CodecGrid(codec));
}

// Codec options in their order: target, preset, explicit fields, extra lines, then the device's rate control and
// the H.264 level.
bool VideoOptions(PlanContext& ctx, const AVCodec* codec, OptionList* out) {
  const TOutputOptions& oo = ctx.oo;
  av::Dict opts;
  Put(opts, ctx.tgt.videoOptions);
  if (!PutPreset(ctx, oo.VideoPreset, codec->name, opts)) return false;
  Put(opts, FieldOptions(oo, OptionScope::VideoCodec));
  Put(opts, ExtFor(ctx, 'v', codec));
  DeviceRateControl(oo, codec, opts);
  if (codec->id == AV_CODEC_ID_H264 && !oo.H264Level.empty() && CodecHasOption(codec, "level")) {
    const double lv = std::atof(oo.H264Level.c_str());
    if (lv > 0) {
      opts.Set("level", oo.H264Level);
      if (CodecHasOption(codec, "profile")) opts.Set("profile", lv < 3.95 ? "main" : "high");
    }
  }
  *out = Entries(opts);
  return true;
}

AVPixelFormat SourcePixFmt(const SourceVideo& v) {
  AVPixelFormat src = v.pixFmt.empty() ? AV_PIX_FMT_NONE : av_get_pix_fmt(v.pixFmt.c_str());
  return src == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : src;
}

// iPad H.264 is always 8-bit 4:2:0; others keep the closest format they take.
AVPixelFormat ChoosePixFmt(const PlanContext& ctx, const AVCodec* codec) {
  AVPixelFormat forced = AV_PIX_FMT_NONE;
  for (const auto& kv : ParseOptionLines(ctx.oo.ExtOptions))
    if (kv.first == "pix_fmt" || kv.first == "pix_fmt:v") forced = av_get_pix_fmt(kv.second.c_str());
  const AVPixelFormat src = SourcePixFmt(ctx.src.video);
  AVPixelFormat pix;
  if (codec->id == AV_CODEC_ID_H264 || ctx.tgt.forceYuv420)
    pix = AV_PIX_FMT_YUV420P;
  else if (forced == AV_PIX_FMT_NONE && std::string(codec->name) == "libx265")
    pix = AV_PIX_FMT_YUV420P10LE;  // Main 10, which every HEVC iPad plays and which can carry HDR
  else if (forced != AV_PIX_FMT_NONE)
    pix = forced;
  else if (codec->pix_fmts)
    pix = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, src, 0, nullptr);
  else
    pix = src;
  if (codec->pix_fmts) {
    bool ok = false;
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) ok = ok || *p == pix;
    if (!ok) pix = codec->pix_fmts[0];
  }
  return pix;
}

// Crop margins in pixels of the upright picture: given, or from percentages of the picture as displayed.
void CropMargins(const PlanContext& ctx, AVPixelFormat pix, int* t, int* b, int* l, int* r) {
  const TOutputOptions& oo = ctx.oo;
  *t = std::max(0, oo.CropTop);
  *b = std::max(0, oo.CropBottom);
  *l = std::max(0, oo.CropLeft);
  *r = std::max(0, oo.CropRight);
  const bool pixelCrop = oo.CropTop > 0 || oo.CropBottom > 0 || oo.CropLeft > 0 || oo.CropRight > 0;
  if (pixelCrop || !(oo.CropTopPct > 0 || oo.CropBottomPct > 0 || oo.CropLeftPct > 0 || oo.CropRightPct > 0)) return;
  // Percentages of the picture as displayed, which is what the editor's masks show.
  const SourceVideo& v = ctx.src.video;
  TGeometryIn gi;
  gi.Width = v.width;
  gi.Height = v.height;
  gi.SarNum = v.sarNum;
  gi.SarDen = v.sarDen;
  gi.Rotation = v.rotation;
  gi.CropTop = oo.CropTopPct;
  gi.CropBottom = oo.CropBottomPct;
  gi.CropLeft = oo.CropLeftPct;
  gi.CropRight = oo.CropRightPct;
  Align(pix, &gi.AlignW, &gi.AlignH);
  TGeometry g = ComputeGeometry(gi);
  if (g.Valid) {
    *l = g.CropX;
    *t = g.CropY;
    *r = g.UprightWidth - g.CropX - g.CropW;
    *b = g.UprightHeight - g.CropY - g.CropH;
  }
}

// The pictures before scaling: turned upright, cropped, through -vf.
std::string PreChain(const PlanContext& ctx, AVPixelFormat pix) {
  std::string c;
  auto add = [&c](const std::string& f) { c += (c.empty() ? "" : ",") + f; };
  const int rotation = ctx.src.video.rotation;
  if (rotation == 90) add("transpose=clock");
  if (rotation == 180) add("hflip,vflip");
  if (rotation == 270) add("transpose=cclock");
  int t, b, l, r;
  CropMargins(ctx, pix, &t, &b, &l, &r);
  if (t || b || l || r) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "crop=w=iw-%d:h=ih-%d:x=%d:y=%d", l + r, t + b, l, t);
    add(buf);
  }
  if (!ctx.oo.VideoFilters.empty()) add(ctx.oo.VideoFilters);
  return c;
}

struct Picture {
  std::string pre;  // the chain before scaling
  int w = 0, h = 0;
  AVRational sar{0, 1};
};

// Its size and aspect are found by building the chain once on the source's parameters.
bool PictureBeforeScale(PlanContext& ctx, AVPixelFormat pix, Picture* pic) {
  LibErrors* errs = ctx.errs;
  const SourceVideo& v = ctx.src.video;
  pic->pre = PreChain(ctx, pix);
  pic->w = v.width;
  pic->h = v.height;
  pic->sar = AVRational{v.sarNum, v.sarDen};
  if (pic->w <= 0 || pic->h <= 0) {
    *ctx.error = "The input video of " + ctx.src.fileName + " has no picture size";
    return false;
  }
  if (pic->pre.empty()) return true;
  FilterGraph probe;
  std::string ferr;
  if (errs) errs->Clear();
  if (!probe.InitVideo(v.width, v.height, SourcePixFmt(v), pic->sar, AVRational{v.timeBaseNum, v.timeBaseDen},
                       AVRational{v.rateNum, v.rateDen}, pic->pre, &ferr)) {
    std::string reason = errs ? errs->Text() : std::string();
    *ctx.error = reason.empty() ? ferr : ferr + " (" + reason + ")";
    return false;
  }
  pic->w = probe.SinkWidth();
  pic->h = probe.SinkHeight();
  pic->sar = probe.SinkAspect();
  return true;
}

// Sizes an encoder takes when the size was not given but follows from the input.
void FitSize(const AVCodec* codec, AVPixelFormat pix, int* w, int* h) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(pix);
  int mw = 1, mh = 1;
  if (d) {
    mw = 1 << d->log2_chroma_w;
    mh = 1 << d->log2_chroma_h;
  }
  mw = std::max(mw, CodecGrid(codec));
  mh = std::max(mh, CodecGrid(codec));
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
  if (mw > 2 || mh > 2) {
    AlignedSize(*w, *h, 0, 0, mw, mh, w, h);
    return;
  }
  *w = std::max(mw, *w / mw * mw);
  *h = std::max(mh, *h / mh * mh);
}

struct FrameSize {
  int w = 0, h = 0;
  bool given = true;  // asked for, not just what the picture has
};

// Explicit, else the target's, else what the picture has (fitted to the encoder).
bool ChooseFrameSize(PlanContext& ctx, const AVCodec* codec, AVPixelFormat pix, const Picture& pic, FrameSize* fs,
                     std::vector<PlanNote>& notes) {
  const std::string cname = codec->name;
  fs->w = pic.w;
  fs->h = pic.h;
  if (!ctx.oo.FrameSize.empty()) {
    if (av_parse_video_size(&fs->w, &fs->h, ctx.oo.FrameSize.c_str()) < 0 || fs->w <= 0 || fs->h <= 0) {
      *ctx.error = "Invalid frame size: '" + ctx.oo.FrameSize + "'";
      return false;
    }
    // An odd size (a source kept at its own size) cannot be subsampled, and some codecs take coarser grids:
    // round down to what the chroma and the codec take.
    if (const AVPixFmtDescriptor* pd = av_pix_fmt_desc_get(pix)) {
      const int mw = std::max(1 << pd->log2_chroma_w, CodecGrid(codec));
      const int mh = std::max(1 << pd->log2_chroma_h, CodecGrid(codec));
      int fw = std::max(mw, fs->w / mw * mw), fh = std::max(mh, fs->h / mh * mh);
      if (mw > 2 || mh > 2) AlignedSize(fs->w, fs->h, 0, 0, mw, mh, &fw, &fh);
      if (fw != fs->w || fh != fs->h) {
        Note(notes, "Frame size " + SizeText(fs->w, fs->h) + " changed to " + SizeText(fw, fh) + " for " + cname);
        fs->w = fw;
        fs->h = fh;
      }
    }
  } else if (ctx.tgt.width > 0) {
    fs->w = ctx.tgt.width;
    fs->h = ctx.tgt.height;
  } else {
    fs->given = codec->id == AV_CODEC_ID_H263;
    FitSize(codec, pix, &fs->w, &fs->h);
    if (fs->w != pic.w || fs->h != pic.h)
      Note(notes, "Frame size " + SizeText(pic.w, pic.h) + " changed to " + SizeText(fs->w, fs->h) + " for " + cname);
  }
  return true;
}

bool ParseAspect(PlanContext& ctx, AVRational* dar) {
  *dar = AVRational{0, 1};
  const std::string& a = ctx.oo.FrameAspectRatio;
  if (a.empty()) return true;
  if (av_parse_ratio(dar, a.c_str(), 255, 0, nullptr) < 0 || dar->num <= 0 || dar->den <= 0) {
    *ctx.error = "Invalid aspect ratio: '" + a + "'";
    return false;
  }
  return true;
}

// The H.264 level the options ask for; false without one (or for another codec).
bool LevelOf(const AVCodec* codec, const TOutputOptions& oo, TH264Level* lv) {
  if (codec->id != AV_CODEC_ID_H264 || oo.H264Level.empty()) return false;
  const double level = std::atof(oo.H264Level.c_str());
  return level > 0 && H264LevelLimits(level, lv);
}

// H.264 level: the picture stays within what the level's players take; 0x0 when there is no box.
void LevelBox(const AVCodec* codec, const TOutputOptions& oo, int* boxW, int* boxH) {
  *boxW = *boxH = 0;
  TH264Level lv;
  if (!LevelOf(codec, oo, &lv)) return;
  *boxW = lv.BoxW;
  *boxH = lv.BoxH;
}

// A disc's program stream (DVD, SVCD, VCD, or MPEG in a .mpg) holds only the format's frames and aspects.
int DiscAspects(const PlanContext& ctx, const AVCodec* codec, const FrameSize& fs) {
  if (codec->id != AV_CODEC_ID_MPEG1VIDEO && codec->id != AV_CODEC_ID_MPEG2VIDEO) return 0;
  static const char* const muxers[] = {"mpeg", "vob", "dvd", "svcd", "vcd"};
  bool programStream = false;
  for (const char* m : muxers) programStream = programStream || std::string(ctx.ofmt->name) == m;
  if (!programStream) return 0;
  return DiscFrameAspects(codec->id == AV_CODEC_ID_MPEG2VIDEO, fs.w, fs.h);
}

// Of the aspects the disc frame allows, the one nearest to the shape (by ratio, so 16:9 from about 1.54 up).
AVRational DiscAspect(int aspects, double shape) {
  const AVRational four{4, 3}, sixteen{16, 9};
  if (!(aspects & kDisc16x9)) return four;
  if (!(aspects & kDisc4x3)) return sixteen;
  return shape > 0 && shape * shape >= av_q2d(four) * av_q2d(sixteen) ? sixteen : four;
}

// Where the picture goes in the frame: fitted undistorted (keep), or filling it; the frame's pixel aspect.
void PlacePicture(const PlanContext& ctx, const AVCodec* codec, AVPixelFormat pix, const Picture& pic,
                  const FrameSize& fs, AVRational dar, VideoPlan* vp) {
  int w = fs.w, h = fs.h, boxW, boxH;
  const int askedW = fs.w, askedH = fs.h;
  LevelBox(codec, ctx.oo, &boxW, &boxH);
  AVRational sar = pic.sar;
  vp->picX = vp->picY = 0;
  vp->picW = w;
  vp->picH = h;
  const bool keep = ctx.oo.Zoom == "keep";
  const double shape = pic.w * (sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0) / pic.h;  // as displayed
  const int discAspects = fs.given ? DiscAspects(ctx, codec, fs) : 0;
  const bool fixed = ctx.oo.FixedFrameSize || ctx.hasTarget || codec->id == AV_CODEC_ID_H263 || discAspects;
  // The stored size of a source with wide or tall pixels (a DVD's 720x576 at 16:9) asks for the picture as
  // it is displayed, not squeezed into its stored shape.
  const bool ownStoredSize = !discAspects && w == pic.w && h == pic.h && sar.num > 0 && sar.den > 0 &&
                             sar.num != sar.den;
  // A frame size asked for where the format does not fix it is a ceiling: a source within it keeps its own size
  // (a crop of it is scaled to that size, as it would be to the frame).
  const bool ceiling = ctx.oo.FrameSizeCeiling && fs.given && !fixed && !ownStoredSize;
  // A portrait picture on a device that turns: the frame turned, where the level holds it. HEVC's levels bound
  // the area and the longer side alone, which turning keeps; the MPEG-4 Part 2 devices name a landscape frame.
  TH264Level lv;
  const bool levelTurns =
      codec->id == AV_CODEC_ID_HEVC || (LevelOf(codec, ctx.oo, &lv) && H264LevelTakesFrame(lv, h, w));
  if (ceiling && ctx.oo.FrameTurns && shape < 1.0 && w > h && levelTurns) std::swap(w, h);
  bool ownSize = false;
  if (ceiling) {
    const SourceVideo& v = ctx.src.video;
    int sw = 0, sh = 0;
    DisplaySize(v.width, v.height, v.sarNum, v.sarDen, v.rotation, &sw, &sh);
    if (sw > 0 && sh > 0 && sw <= w && sh <= h) {
      w = sw;
      h = sh;
      ownSize = true;
    }
  }
  if (discAspects) {
    // The format's frame, flagged 4:3 or 16:9 as asked or as the picture is; bars inside it where needed.
    dar = DiscAspect(discAspects, dar.num > 0 ? av_q2d(dar) : shape);
  }
  if (keep || boxW > 0 || discAspects || ownSize) {
    TGeometryIn gi;
    gi.Width = pic.w;
    gi.Height = pic.h;
    gi.SarNum = sar.num;
    gi.SarDen = sar.den;
    gi.FrameWidth = fs.given && !ownStoredSize ? w : 0;
    gi.FrameHeight = fs.given && !ownStoredSize ? h : 0;
    gi.Aspect = dar.num > 0 ? av_q2d(dar) : 0;
    gi.Zoom = keep ? TZoom::Keep : TZoom::Stretch;
    gi.FixedFrame = fixed;
    if (!discAspects) {
      gi.MaxWidth = boxW;
      gi.MaxHeight = boxH;
    }
    CodecAlign(codec, pix, &gi.AlignW, &gi.AlignH);
    TGeometry g = ComputeGeometry(gi);
    if (g.Valid) {
      if (g.FrameW != askedW || g.FrameH != askedH)
        Note(vp->notes, "Frame " + SizeText(askedW, askedH) + " fitted to " + SizeText(g.FrameW, g.FrameH) +
                            (ownSize ? " (the source's own size within it)" : " for the picture's shape"));
      w = g.FrameW;
      h = g.FrameH;
      vp->picW = g.ScaleW;
      vp->picH = g.ScaleH;
      vp->picX = g.PadX;
      vp->picY = g.PadY;
      sar = AVRational{g.SarNum, g.SarDen};
    }
  } else {
    if (sar.num > 0 && (w != pic.w || h != pic.h)) sar = av_mul_q(sar, AVRational{h * pic.w, w * pic.h});
    if (dar.num > 0) sar = av_mul_q(dar, AVRational{h, w});
  }
  if (sar.num <= 0 || sar.den <= 0) sar = AVRational{0, 1};
  vp->width = w;
  vp->height = h;
  vp->sarNum = sar.num;
  vp->sarDen = sar.den;
}

// A ceiling: a rate above it is divided by the smallest whole number that brings it under (50, 59.94 and 60
// become 25, 29.97 and 30), so the same share of pictures goes every time and the motion stays even.
void ApplyRateCeiling(AVRational max, const std::string& why, AVRational* rate, std::vector<PlanNote>& notes) {
  if (max.num <= 0 || max.den <= 0 || av_cmp_q(*rate, max) <= 0) return;
  AVRational next = max;
  for (int n = 2; n <= 16; ++n) {
    const AVRational part = av_mul_q(*rate, AVRational{1, n});
    if (av_cmp_q(part, max) > 0) continue;
    if (av_q2d(part) >= 23.9) next = part;
    break;
  }
  Note(notes, "Frame rate " + RateText(*rate) + " changed to " + RateText(next) + " (at most " + RateText(max) +
                  " for " + why + ")");
  *rate = next;
}

// Explicit, the target's, else the source's (with the ceilings); then what the encoder takes.
bool ChooseRate(PlanContext& ctx, const AVCodec* codec, VideoPlan* vp) {
  const TOutputOptions& oo = ctx.oo;
  const SourceVideo& v = ctx.src.video;
  const std::string cname = codec->name;
  AVRational rate{0, 1};
  bool rateGiven = false;
  if (!oo.FrameRate.empty()) {
    if (av_parse_video_rate(&rate, oo.FrameRate.c_str()) < 0 || rate.num <= 0 || rate.den <= 0) {
      *ctx.error = "Invalid framerate value: '" + oo.FrameRate + "'";
      return false;
    }
    rateGiven = true;
  } else if (ctx.tgt.rateNum > 0) {
    rate = AVRational{ctx.tgt.rateNum, ctx.tgt.rateDen};
    rateGiven = true;
  } else if (!v.still && v.rateNum > 0 && v.rateDen > 0 && av_q2d(AVRational{v.rateNum, v.rateDen}) <= 1000) {
    rate = AVRational{v.rateNum, v.rateDen};
  } else {
    rate = AVRational{25, 1};
  }
  if (!rateGiven) {
    AVRational max{0, 1};
    if (!oo.MaxFrameRate.empty() && av_parse_video_rate(&max, oo.MaxFrameRate.c_str()) >= 0 && max.num > 0) {
      ApplyRateCeiling(max, cname, &rate, vp->notes);
      rateGiven = true;
    }
    // The level's macroblock rate at the output size: 60 fps where it has room, 30 where it has not.
    TH264Level lv;
    if (LevelOf(codec, oo, &lv)) {
      const double levelMax = H264LevelMaxRate(lv, vp->width, vp->height);
      const AVRational lmax = levelMax >= 60 ? AVRational{60, 1} : av_d2q(levelMax, 1000000);
      ApplyRateCeiling(lmax, cname + " level " + oo.H264Level + " at " + SizeText(vp->width, vp->height), &rate,
                       vp->notes);
      rateGiven = true;
    }
  }
  if (codec->supported_framerates) {
    AVRational snapped = codec->supported_framerates[av_find_nearest_q_idx(rate, codec->supported_framerates)];
    if (av_cmp_q(snapped, rate) != 0)
      Note(vp->notes, "Frame rate " + RateText(rate) + " changed to " + RateText(snapped) + " for " + cname);
    rate = snapped;
  }
  av_reduce(&vp->rateNum, &vp->rateDen, rate.num, rate.den, 65535);
  // Constant rate (duplicating and dropping pictures) unless the container keeps variable rates and no rate was
  // asked for; -vsync 1 forces it, 0 and 2 let timestamps through.
  vp->constantRate = rateGiven || v.still || codec->supported_framerates || oo.VideoSync == 1 ||
                     (oo.VideoSync < 0 && !(ctx.ofmt->flags & AVFMT_VARIABLE_FPS));
  return true;
}

// Formats the deinterlacer works on without a conversion in front of it: planar, one plane per component.
bool PlanarPixFmt(const std::string& name) {
  const AVPixFmtDescriptor* d = name.empty() ? nullptr : av_pix_fmt_desc_get(av_get_pix_fmt(name.c_str()));
  if (!d || (d->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL))) return false;
  if (d->nb_components > 1 && !(d->flags & AV_PIX_FMT_FLAG_PLANAR)) return false;
  for (int i = 0; i < d->nb_components; ++i)
    if (d->comp[i].plane != i || d->comp[i].depth > 16) return false;
  return true;
}

// Fields are kept where the format is interlaced itself (MPEG-2 as on discs) and the picture stays at the source's
// own size and rate: each field then keeps its own lines and time.
bool KeepsFields(const PlanContext& ctx, const AVCodec* codec, const Picture& pic, const VideoPlan& vp) {
  const SourceVideo& v = ctx.src.video;
  if (codec->id != AV_CODEC_ID_MPEG2VIDEO || v.rotation != 0) return false;
  if (v.fieldOrder != FieldOrder::TopFirst && v.fieldOrder != FieldOrder::BottomFirst) return false;
  if (vp.width != pic.w || vp.height != pic.h || vp.picW != pic.w || vp.picH != pic.h) return false;
  return v.rateNum > 0 && av_cmp_q(AVRational{vp.rateNum, vp.rateDen}, AVRational{v.rateNum, v.rateDen}) == 0;
}

// Two fields woven into one picture comb when moving and blur when scaled: they become one whole picture per
// picture, before anything moves lines. Where the stream does not say, each picture's own flags decide.
std::string Deinterlace(const SourceVideo& v) {
  if (v.width < 3 || v.height < 4) return "";  // the filter's smallest picture
  switch (v.fieldOrder) {
    case FieldOrder::TopFirst: return "bwdif=mode=send_frame:parity=tff:deint=all";
    case FieldOrder::BottomFirst: return "bwdif=mode=send_frame:parity=bff:deint=all";
    case FieldOrder::Unknown:
      if (!v.still && PlanarPixFmt(v.pixFmt)) return "bwdif=mode=send_frame:parity=auto:deint=interlaced";
      return "";
    default: return "";
  }
}

std::string FpsStage(const VideoPlan& vp) {
  return "fps=fps=" + std::to_string(vp.rateNum) + "/" + std::to_string(vp.rateDen) + ":round=near";
}

// A lower rate drops pictures before they are scaled; the choice of pictures depends on their times alone, and
// those are the same there.
bool DropsBeforeScaling(const SourceVideo& v, const VideoPlan& vp) {
  return vp.constantRate && !v.still && v.rateNum > 0 && v.rateDen > 0 &&
         av_cmp_q(AVRational{vp.rateNum, vp.rateDen}, AVRational{v.rateNum, v.rateDen}) < 0;
}

std::string VideoChain(const PlanContext& ctx, const std::string& pre, const VideoPlan& vp) {
  const SourceVideo& v = ctx.src.video;
  std::string chain;
  auto add = [&chain](const std::string& f) {
    if (!f.empty()) chain += (chain.empty() ? "" : ",") + f;
  };
  if (!vp.keepFields) add(Deinterlace(v));
  add(pre);
  add(vp.burn);
  // Subtitle pictures come in on a second source, one canvas for every picture, at the picture's time.
  if (vp.pictures.stream >= 0)
    chain = "[in]" + (chain.empty() ? std::string("null") : chain) + "[picture];[picture][subtitles]overlay=format=" +
            vp.pictures.blend;
  const bool early = DropsBeforeScaling(v, vp);
  if (early) add(FpsStage(vp));
  // Fields kept: a change of chroma layout takes each field's own lines.
  add("scale=w=" + std::to_string(vp.picW) + ":h=" + std::to_string(vp.picH) + ":flags=bicubic" +
      (vp.keepFields ? ":interl=1" : ""));
  if (!vp.colourStep.empty()) add(vp.colourStep);
  if (vp.picW != vp.width || vp.picH != vp.height)
    add("pad=w=" + std::to_string(vp.width) + ":h=" + std::to_string(vp.height) + ":x=" + std::to_string(vp.picX) +
        ":y=" + std::to_string(vp.picY) + ":color=black");
  add("format=pix_fmts=" + vp.pixFmt);
  if (vp.constantRate && !early) add(FpsStage(vp));
  return chain;
}

void PlaceSubtitlePictures(const PlanContext& ctx, AVPixelFormat pix, const Picture& pic, CanvasPlace* place) {
  const SourceVideo& v = ctx.src.video;
  const bool across = v.rotation == 90 || v.rotation == 270;
  place->sourceW = across ? v.height : v.width;
  place->sourceH = across ? v.width : v.height;
  int t, b, l, r;
  CropMargins(ctx, pix, &t, &b, &l, &r);
  place->cropL = l;
  place->cropT = t;
  place->cropW = std::max(1, place->sourceW - l - r);
  place->cropH = std::max(1, place->sourceH - t - b);
  place->w = pic.w;
  place->h = pic.h;
  ChooseCanvasFormat(v.pixFmt, v.colour.matrix, v.colour.range, v.height, place);
}

// Interlaced coding for the encoder, added to any flags it has already.
void CodeAsFields(OptionList* options) {
  for (auto& kv : *options)
    if (kv.first == "flags") {
      kv.second += "+ildct+ilme";
      return;
    }
  options->push_back({"flags", "+ildct+ilme"});
}

}  // namespace

bool PlanVideo(PlanContext& ctx, OutputPlan* plan) {
  const SourceVideo& v = ctx.src.video;
  if (!v.present || ctx.oo.DisableVideo) return true;
  std::string name = !ctx.oo.VideoCodec.empty() ? ctx.oo.VideoCodec : ctx.tgt.videoCodec;
  if (name.empty() && AudioOnlyName(ctx.file)) return true;
  // Drawn subtitles need the pictures decoded.
  if (ctx.oo.BurnSubtitle < 0 && PlanVideoCopy(ctx, plan)) return true;
  const AVCodec* codec = nullptr;
  if (!ChooseEncoder(ctx, name, AVMEDIA_TYPE_VIDEO, v.decodable, v.codec, v.index, &codec)) return false;
  if (!codec) return true;
  ctx.vcodec = codec;
  VideoPlan& vp = plan->video;
  vp.encoder = codec->name;
  if (!VideoOptions(ctx, codec, &vp.options)) return false;
  const AVPixelFormat pix = ChoosePixFmt(ctx, codec);
  vp.pixFmt = av_get_pix_fmt_name(pix);
  Picture pic;
  if (!PictureBeforeScale(ctx, pix, &pic)) return false;
  FrameSize fs;
  if (!ChooseFrameSize(ctx, codec, pix, pic, &fs, vp.notes)) return false;
  AVRational dar;
  if (!ParseAspect(ctx, &dar)) return false;
  PlacePicture(ctx, codec, pix, pic, fs, dar, &vp);
  if (!ChooseRate(ctx, codec, &vp)) return false;
  vp.keepFields = KeepsFields(ctx, codec, pic, vp);
  if (vp.keepFields) CodeAsFields(&vp.options);
  PlanColour(ctx, codec, pix, &vp);
  if (!BurnStep(ctx, &vp)) return false;
  if (vp.pictures.stream >= 0) PlaceSubtitlePictures(ctx, pix, pic, &vp.pictures);
  vp.chain = VideoChain(ctx, pic.pre, vp);
  // Only times decide what the rate stage drops; filters of the user's or the deinterlacer's in front of it may
  // look at neighbouring pictures or move times, and laid-over subtitles pair pictures with their own.
  vp.undecodedDrops = DropsBeforeScaling(v, vp) && ctx.oo.VideoFilters.empty() && vp.pictures.stream < 0 &&
                      (vp.keepFields || Deinterlace(v).empty());
  vp.tag = ctx.oo.VideoTag;
  vp.streamMetadata = FieldOptions(ctx.oo, OptionScope::VideoStream);
  plan->hasVideo = true;
  plan->hook = ctx.oo.VideoOutputHook;
  return true;
}

}  // namespace enc
}  // namespace media
