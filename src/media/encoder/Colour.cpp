/*
 * Carries a picture's colour from source to output as library names and scaled integers, with an
 * empty name meaning untagged. StreamColour reads them from the stream, and PeekPictureColour can
 * add HDR numbers from a decoded picture. PlanColour then settles the tags in the VideoPlan and
 * either keeps the HDR data or writes a tone-mapping step. ApplyColour and AddHdrSideData copy
 * that plan to the encoder and the output stream, so they need a plan that PlanColour has filled.
 */
#include "encoder/Colour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include "encoder/InputFile.h"
#include "encoder/LibErrors.h"
#include "encoder/PlanSteps.h"

namespace media {
namespace enc {

namespace {

// Packets read past the start before giving up on finding a picture's side data.
constexpr int kPeekPackets = 64;

// The libraries' placeholder names become empty, so the code below has one test for a missing tag:
// empty().
std::string Known(const char* name) {
  if (!name) return "";
  const std::string n = name;
  return n == "unknown" || n == "reserved" || n == "unspecified" ? "" : n;
}

// A header may state any number in a colour field, which the enum cannot hold (a damaged MPEG-2 stream states
// 200): the field is read as the int it is stored as, and a number past the libraries' table names nothing.
template <typename E>
std::string FieldName(const E& field, int count, const char* (*name)(E)) {
  // The memcpy below copies sizeof v bytes out of the field, so an enum of another size would be
  // misread.
  static_assert(sizeof(E) == sizeof(int), "a colour field is an int");
  int v = 0;
  std::memcpy(&v, &field, sizeof v);
  // The bounds are tested before the cast, so 200 gives an empty name without ever becoming an
  // enum value.
  return v >= 0 && v < count ? Known(name(static_cast<E>(v))) : std::string();
}

// A rational as a whole number of 1/unit steps, rounded: 17/25 with unit 50000 gives 34000. A zero
// denominator gives 0 instead of a division by zero.
int Scaled(AVRational q, int unit) { return q.den ? static_cast<int>(std::lround(av_q2d(q) * unit)) : 0; }

// Primaries and luminance are taken together or not at all, because AddHdrSideData later marks
// both as present.
void TakeMastering(const AVMasteringDisplayMetadata* m, SourceColour* c) {
  if (!m || !m->has_primaries || !m->has_luminance) return;
  c->hasMastering = true;
  // The library stores the primaries in the order red, green, blue. AddHdrSideData uses the same
  // order on the way out.
  int* dest[3] = {c->red, c->green, c->blue};
  for (int i = 0; i < 3; ++i) {
    dest[i][0] = Scaled(m->display_primaries[i][0], 50000);
    dest[i][1] = Scaled(m->display_primaries[i][1], 50000);
  }
  c->white[0] = Scaled(m->white_point[0], 50000);
  c->white[1] = Scaled(m->white_point[1], 50000);
  // Luminance is kept in steps of 0.0001 cd/m²: 1000 cd/m² becomes 10000000, and 0.005 becomes 50.
  c->maxLuminance = std::llround(av_q2d(m->max_luminance) * 10000);
  c->minLuminance = std::llround(av_q2d(m->min_luminance) * 10000);
}

void TakeLightLevel(const AVContentLightMetadata* l, SourceColour* c) {
  if (!l) return;
  // The flag says that the block was there, not that its numbers are known: both may be 0, which
  // is why SignalPeak tests maxCll as well.
  c->hasLightLevel = true;
  c->maxCll = static_cast<int>(l->MaxCLL);
  c->maxFall = static_cast<int>(l->MaxFALL);
}

// A format without a descriptor, such as AV_PIX_FMT_NONE, counts as not RGB.
bool IsRgb(AVPixelFormat pix) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(pix);
  return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

// The yuvj formats mean full range by their name alone. Searching backwards from position 0 tests
// the prefix and nothing further along.
bool IsFullRangeFormat(AVPixelFormat pix) {
  const char* n = av_get_pix_fmt_name(pix);
  return n && std::string(n).rfind("yuvj", 0) == 0;
}

// Bits of the first component. An unknown format counts as 8 bits, which keeps it below the 10
// that PlanColour asks for to keep HDR.
int Depth(AVPixelFormat pix) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(pix);
  return d ? d->comp[0].depth : 8;
}

// What an untagged picture is: the matrix it names, else the standard of its size (HD, 625 or 525 lines).
void GuessSdr(const SourceVideo& v, std::string* primaries, std::string* transfer, std::string* matrix) {
  // Tags that are present are kept one by one, and the family fills the gaps. An untagged
  // 1920x1080 picture becomes bt709 throughout; an untagged 720x576 one gets bt470bg primaries and
  // matrix with the smpte170m transfer.
  const SourceColour& c = v.colour;
  std::string family = c.matrix;
  if (family.empty()) family = c.primaries;
  // The two BT.2020 matrix names are folded into the name of the primaries, so one comparison
  // covers them. A missing matrix is spelled out again as bt2020nc below.
  if (family == "bt2020nc" || family == "bt2020c") family = "bt2020";
  if (family.empty() || (family != "bt709" && family != "bt470bg" && family != "smpte170m" && family != "bt2020")) {
    // Reached also when the tag names a family outside the four known ones. Either dimension is
    // enough for HD, so 960x720 is bt709.
    if (v.width >= 1280 || v.height >= 720) family = "bt709";
    else if (v.height == 576 || v.height == 288) family = "bt470bg";
    else family = "smpte170m";
  }
  *primaries = !c.primaries.empty() ? c.primaries : family;
  *matrix = !c.matrix.empty() ? c.matrix : family == "bt2020" ? "bt2020nc" : family;
  *transfer = !c.transfer.empty() ? c.transfer : family == "bt709" || family == "bt2020" ? "bt709" : "smpte170m";
}

// The brightest the picture gets, in units of SDR white (100 cd/m²), which the operator maps into SDR.
double SignalPeak(const SourceColour& c) {
  // HLG is display-relative: rendered for a 100 cd/m² display its whole range fits.
  if (c.transfer == "arib-std-b67") return 1.0;
  // The measured light level goes before the mastering display's limit, as it describes the
  // content itself. A maxCll of 1000 gives 10; without it, a maxLuminance of 40000000 (4000 cd/m²)
  // gives 40.
  double peak = 0;
  if (c.hasLightLevel && c.maxCll > 0) peak = c.maxCll / 100.0;
  else if (c.hasMastering && c.maxLuminance > 0) peak = static_cast<double>(c.maxLuminance) / 10000.0 / 100.0;
  else peak = 10.0;  // the usual HDR10 grade, 1000 cd/m²
  // A picture darker than SDR white, say 80 cd/m² or 0.8, still gets 1.0, so the peak is not set
  // below white.
  return std::max(1.0, peak);
}

// Missing tags get the usual HDR10 values, since each of them is written into the filter text and
// an empty one would leave an option without a value. The transfer needs no default: PlanColour
// calls this for the two HDR transfers.
std::string ToneMapStep(const SourceColour& c, AVPixelFormat pix) {
  const std::string pin = c.primaries.empty() ? "bt2020" : c.primaries;
  const std::string min = c.matrix.empty() ? "bt2020nc" : c.matrix;
  const std::string rin = c.range.empty() ? "tv" : c.range;
  char peak[32];
  // Three significant digits are kept, so a peak of 12.34 is written as 12.3.
  std::snprintf(peak, sizeof peak, "%.3g", SignalPeak(c));
  // Linear light (SDR white at 1.0), BT.709 primaries, the operator, then BT.709 coded by zscale itself: the
  // scaler that follows would use its own matrix.
  return "zscale=tin=" + c.transfer + ":pin=" + pin + ":min=" + min + ":rin=" + rin +
         ":t=linear:npl=100,format=pix_fmts=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0:peak=" + peak +
         ",zscale=t=bt709:m=bt709:r=" + (IsFullRangeFormat(pix) || IsRgb(pix) ? "pc" : "tv") +
         ",format=pix_fmts=" + av_get_pix_fmt_name(pix);
}

// HDR10 side data for x265, which in this FFmpeg writes it only from its own parameters.
void AddX265Hdr(const SourceColour& c, OptionList* options) {
  // The stored units, 1/50000 for chromaticity and 1/10000 cd/m² for luminance, are the ones
  // master-display expects, so the integers go in unscaled. The order there is green, blue, red,
  // unlike the stored red, green, blue.
  std::string p;
  char buf[200];
  if (c.hasMastering) {
    std::snprintf(buf, sizeof buf, "master-display=G(%d,%d)B(%d,%d)R(%d,%d)WP(%d,%d)L(%lld,%lld)", c.green[0],
                  c.green[1], c.blue[0], c.blue[1], c.red[0], c.red[1], c.white[0], c.white[1],
                  static_cast<long long>(c.maxLuminance), static_cast<long long>(c.minLuminance));
    p += buf;
  }
  if (c.hasLightLevel) {
    std::snprintf(buf, sizeof buf, "max-cll=%d,%d", c.maxCll, c.maxFall);
    p += (p.empty() ? "" : ":") + std::string(buf);
  }
  if (p.empty()) return;
  // Parameters already given stay in front and the HDR ones are joined with a colon, the separator
  // inside x265-params. A new entry is added if there is none yet.
  for (auto& kv : *options)
    if (kv.first == "x265-params") {
      kv.second += ":" + p;
      return;
    }
  options->emplace_back("x265-params", p);
}

}  // namespace

// smpte2084 is PQ and arib-std-b67 is HLG, in the spelling FieldName gets from the library. An
// untagged transfer counts as not HDR.
bool IsHdrTransfer(const std::string& transfer) { return transfer == "smpte2084" || transfer == "arib-std-b67"; }

std::string ColourText(const std::string& primaries, const std::string& transfer, const std::string& matrix,
                       const std::string& range) {
  // An empty part is written as "unknown", so the text keeps its four places:
  // "bt709/unknown/unknown/tv".
  auto v = [](const std::string& s) { return s.empty() ? std::string("unknown") : s; };
  return v(primaries) + "/" + v(transfer) + "/" + v(matrix) + "/" + v(range);
}

SourceColour StreamColour(const AVStream* st) {
  SourceColour c;
  const AVCodecParameters* p = st->codecpar;
  c.primaries = FieldName(p->color_primaries, AVCOL_PRI_NB, av_color_primaries_name);
  c.transfer = FieldName(p->color_trc, AVCOL_TRC_NB, av_color_transfer_name);
  c.matrix = FieldName(p->color_space, AVCOL_SPC_NB, av_color_space_name);
  c.range = FieldName(p->color_range, AVCOL_RANGE_NB, av_color_range_name);
  // The size is checked before each cast below, so a block shorter than the structure is ignored
  // instead of being read past its end.
  size_t size = 0;
  auto* st2 = const_cast<AVStream*>(st);
  const uint8_t* md = av_stream_get_side_data(st2, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
  if (md && size >= sizeof(AVMasteringDisplayMetadata))
    TakeMastering(reinterpret_cast<const AVMasteringDisplayMetadata*>(md), &c);
  const uint8_t* ll = av_stream_get_side_data(st2, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size);
  if (ll && size >= sizeof(AVContentLightMetadata))
    TakeLightLevel(reinterpret_cast<const AVContentLightMetadata*>(ll), &c);
  return c;
}

// Works on its own opening of the file, so no other reader's position moves. On failure it returns
// without a report and leaves *c as it was.
void PeekPictureColour(const std::string& fileName, SourceColour* c) {
  LibErrors errs;
  std::string error;
  auto in = OpenInput(fileName, TInputOptions{}, errs, &error);
  AVStream* st = in ? in->VideoStream() : nullptr;
  // A failed opening, a file without video and a missing decoder all end as a null codec, so the
  // one test below covers them.
  const AVCodec* codec = st ? avcodec_find_decoder(st->codecpar->codec_id) : nullptr;
  if (!codec) return;
  av::CodecContextPtr dec = av::MakeCodecContext(codec);
  if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0) return;
  // Frame threading would hold back pictures by the number of threads; with one thread the first
  // comes out after fewer packets.
  dec->thread_count = 1;
  if (avcodec_open2(dec.get(), codec, nullptr) < 0) return;
  av::PacketPtr pkt = av::MakePacket();
  av::FramePtr f = av::MakeFrame();
  if (!pkt || !f) return;
  // The limit counts packets of every stream, so in a file with much sound fewer than 64 of them
  // are video.
  for (int n = 0; n < kPeekPackets && av_read_frame(in->ic.get(), pkt.get()) >= 0; ++n) {
    const bool ours = pkt->stream_index == st->index;
    if (ours) avcodec_send_packet(dec.get(), pkt.get());
    av_packet_unref(pkt.get());
    // A decoder that needs more input also returns a negative value here, so the loop goes on to
    // the next packet.
    if (!ours || avcodec_receive_frame(dec.get(), f.get()) < 0) continue;
    if (const AVFrameSideData* sd = av_frame_get_side_data(f.get(), AV_FRAME_DATA_MASTERING_DISPLAY_METADATA))
      TakeMastering(reinterpret_cast<const AVMasteringDisplayMetadata*>(sd->data), c);
    if (const AVFrameSideData* sd = av_frame_get_side_data(f.get(), AV_FRAME_DATA_CONTENT_LIGHT_LEVEL))
      TakeLightLevel(reinterpret_cast<const AVContentLightMetadata*>(sd->data), c);
    // The first picture settles it, with or without side data. What *c held before stays where the
    // picture brings nothing.
    return;
  }
}

// Three ways out: HDR kept, HDR tone-mapped, or SDR tagged as it is. The first two return early,
// so the code from the source format on sees no HDR transfer.
void PlanColour(const PlanContext& ctx, const AVCodec* codec, AVPixelFormat pix, VideoPlan* vp) {
  const SourceVideo& v = ctx.src.video;
  const SourceColour& c = v.colour;
  const bool rgbOut = IsRgb(pix);
  const std::string outRange = rgbOut || IsFullRangeFormat(pix) ? "pc" : "tv";
  if (IsHdrTransfer(c.transfer)) {
    // All three conditions must hold: HEVC with an 8-bit format is tone-mapped, and so is 10-bit
    // H.264.
    const bool carries = (codec->id == AV_CODEC_ID_HEVC || codec->id == AV_CODEC_ID_AV1) && Depth(pix) >= 10 && !rgbOut;
    if (carries) {
      vp->primaries = c.primaries.empty() ? "bt2020" : c.primaries;
      vp->transfer = c.transfer;
      vp->matrix = c.matrix.empty() ? "bt2020nc" : c.matrix;
      vp->range = c.range.empty() ? "tv" : c.range;
      vp->keepsHdr = true;
      // The whole source colour is copied, as AddHdrSideData takes its numbers from the plan.
      vp->hdr = c;
      if (std::string(codec->name) == "libx265") AddX265Hdr(c, &vp->options);
      vp->notes.push_back({llInfo, "HDR kept (" + c.transfer + ")"});
      return;
    }
    // The step converts to BT.709, so the tags below say that whatever the source was tagged. RGB
    // output has no luma and chroma, hence the matrix "gbr".
    vp->colourStep = ToneMapStep(c, pix);
    vp->primaries = vp->transfer = "bt709";
    vp->matrix = rgbOut ? "gbr" : "bt709";
    vp->range = outRange;
    vp->notes.push_back({llInfo, "HDR (" + c.transfer + ") tone-mapped to BT.709 for " + codec->name});
    return;
  }
  // An empty or unknown format name becomes AV_PIX_FMT_NONE and is treated like a YUV source.
  const AVPixelFormat src = v.pixFmt.empty() ? AV_PIX_FMT_NONE : av_get_pix_fmt(v.pixFmt.c_str());
  if (src != AV_PIX_FMT_NONE && IsRgb(src)) {
    // Pictures (sRGB): the scaler codes them with its own matrix, BT.601.
    vp->primaries = c.primaries.empty() ? "bt709" : c.primaries;
    // An untagged RGB source gets the sRGB curve, while a transfer that is tagged is kept. The
    // source's matrix tag is not used, since the output's matrix comes from the conversion.
    vp->transfer = c.transfer.empty() ? "iec61966-2-1" : c.transfer;
    vp->matrix = rgbOut ? "gbr" : "smpte170m";
  } else {
    // The values pass through the scaler unchanged: the tags say what the source's values are.
    GuessSdr(v, &vp->primaries, &vp->transfer, &vp->matrix);
    if (rgbOut) vp->matrix = "gbr";
  }
  vp->range = outRange;
}

// Turns the plan's names back into the library's numbers. An unknown name gives a negative value
// and leaves that encoder field as it was.
void ApplyColour(const VideoPlan& vp, AVCodecContext* enc) {
  int v;
  if ((v = av_color_primaries_from_name(vp.primaries.c_str())) >= 0) enc->color_primaries = static_cast<AVColorPrimaries>(v);
  if ((v = av_color_transfer_from_name(vp.transfer.c_str())) >= 0) enc->color_trc = static_cast<AVColorTransferCharacteristic>(v);
  if ((v = av_color_space_from_name(vp.matrix.c_str())) >= 0) enc->colorspace = static_cast<AVColorSpace>(v);
  if ((v = av_color_range_from_name(vp.range.c_str())) >= 0) enc->color_range = static_cast<AVColorRange>(v);
}

void AddHdrSideData(const VideoPlan& vp, AVStream* st) {
  // After tone mapping the HDR numbers no longer describe the picture, so nothing is attached.
  if (!vp.keepsHdr) return;
  const SourceColour& c = vp.hdr;
  if (c.hasMastering) {
    if (auto* m = reinterpret_cast<AVMasteringDisplayMetadata*>(
            av_stream_new_side_data(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, sizeof(AVMasteringDisplayMetadata)))) {
      // The reverse of Scaled: the stored integer becomes the numerator over the same unit, so
      // 34000 is written as 34000/50000. If the library cannot allocate the block, it is left out
      // without an error.
      const int* src[3] = {c.red, c.green, c.blue};
      for (int i = 0; i < 3; ++i) {
        m->display_primaries[i][0] = AVRational{src[i][0], 50000};
        m->display_primaries[i][1] = AVRational{src[i][1], 50000};
      }
      m->white_point[0] = AVRational{c.white[0], 50000};
      m->white_point[1] = AVRational{c.white[1], 50000};
      m->max_luminance = AVRational{static_cast<int>(c.maxLuminance), 10000};
      m->min_luminance = AVRational{static_cast<int>(c.minLuminance), 10000};
      m->has_primaries = m->has_luminance = 1;
    }
  }
  if (c.hasLightLevel) {
    if (auto* l = reinterpret_cast<AVContentLightMetadata*>(
            av_stream_new_side_data(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, sizeof(AVContentLightMetadata)))) {
      l->MaxCLL = static_cast<unsigned>(c.maxCll);
      l->MaxFALL = static_cast<unsigned>(c.maxFall);
    }
  }
}

}  // namespace enc
}  // namespace media
