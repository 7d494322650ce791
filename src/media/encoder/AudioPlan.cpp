// The audio stages: codec, codec options, channels, sample rate and format, chain.
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "encoder/FilterGraph.h"
#include "encoder/PlanSteps.h"
#include "encoder/StreamCopy.h"

namespace media {
namespace enc {

namespace {

bool IsWma(const AVCodec* codec) { return codec->id == AV_CODEC_ID_WMAV1 || codec->id == AV_CODEC_ID_WMAV2; }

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

bool AudioOptions(PlanContext& ctx, const AVCodec* codec, OptionList* out) {
  av::Dict opts;
  Put(opts, ctx.tgt.audioOptions);
  if (!PutPreset(ctx, ctx.oo.AudioPreset, codec->name, opts)) return false;
  Put(opts, FieldOptions(ctx.oo, OptionScope::AudioCodec));
  Put(opts, ExtFor(ctx, 'a', codec));
  *out = Entries(opts);
  return true;
}

// Channels: the source's, the target's, then explicit; then what the encoder takes.
void ChooseChannels(const PlanContext& ctx, const SourceAudio& a, const AVCodec* codec, AudioPlan* ap) {
  AVChannelLayout want{};
  MakeLayout(a.channels > 0 ? a.channels : 2, a.layoutMask, &want);
  int wantCh = ctx.tgt.audioChannels > 0 ? ctx.tgt.audioChannels : 0;
  if (ctx.oo.AudioChannels > 0) wantCh = ctx.oo.AudioChannels;
  if (wantCh > 0 && wantCh != want.nb_channels) MakeLayout(wantCh, 0, &want);
  AVChannelLayout chosen{};
  ChooseLayout(codec, want, &chosen);
  if (IsWma(codec) && chosen.nb_channels > 2) MakeLayout(2, 0, &chosen);
  if (chosen.nb_channels != want.nb_channels)
    ap->notes.push_back({llInfo, "Audio channels changed from " + std::to_string(want.nb_channels) + " to " +
                                     std::to_string(chosen.nb_channels) + " for " + codec->name});
  ap->channels = chosen.nb_channels;
  ap->layoutMask = chosen.order == AV_CHANNEL_ORDER_NATIVE ? chosen.u.mask : 0;
  ap->layout = LayoutText(chosen);
  av_channel_layout_uninit(&want);
  av_channel_layout_uninit(&chosen);
}

std::vector<int> RateList(const std::string& text) {
  std::vector<int> rates;
  for (size_t i = 0; i < text.size();) {
    size_t j = text.find(',', i);
    if (j == std::string::npos) j = text.size();
    int r = std::atoi(text.substr(i, j - i).c_str());
    if (r > 0) rates.push_back(r);
    i = j + 1;
  }
  rates.push_back(0);
  return rates;
}

// Rate: the source's (within the offered ones), the target's, then explicit; then what the encoder and the
// container take.
void ChooseSampleRate(const PlanContext& ctx, const SourceAudio& a, const AVCodec* codec, AudioPlan* ap) {
  int rate = a.sampleRate > 0 ? a.sampleRate : 44100;
  if (ctx.oo.AudioSampleRate <= 0 && !ctx.oo.AudioRates.empty()) {
    const std::vector<int> offered = RateList(ctx.oo.AudioRates);
    if (offered.size() > 1) {
      const int near = NearestRate(offered.data(), rate);
      if (near != rate)
        ap->notes.push_back({llInfo, "Audio sample rate " + std::to_string(rate) + " Hz is not offered; using " +
                                         std::to_string(near) + " Hz"});
      rate = near;
    }
  }
  if (ctx.tgt.audioRate > 0) rate = ctx.tgt.audioRate;
  if (ctx.oo.AudioSampleRate > 0) rate = ctx.oo.AudioSampleRate;
  int chosen = codec->supported_samplerates ? NearestRate(codec->supported_samplerates, rate) : rate;
  if (IsWma(codec) && chosen > 48000) chosen = 48000;
  const std::string mux = ctx.ofmt->name;
  if ((mux == "flv" || mux == "swf") && codec->id != AV_CODEC_ID_AAC &&
      !(mux == "flv" && codec->id == AV_CODEC_ID_MP3 && chosen == 48000)) {
    static const int flvRates[] = {44100, 22050, 11025, 0};
    chosen = NearestRate(flvRates, chosen);
  }
  if (chosen != rate)
    ap->notes.push_back({llInfo, "Audio sample rate " + std::to_string(rate) + " Hz is not supported by " +
                                     codec->name + " in " + mux + "; using " + std::to_string(chosen) + " Hz"});
  ap->sampleRate = chosen;
}

// Surround into stereo: the centre and the surrounds at -3 dB, the LFE left out (as players mix it). Without a
// known channel order there is nothing to name, and the libraries' own mix is used.
std::string StereoDownmix(const SourceAudio& a, const AudioPlan& ap) {
  if (ap.channels != 2 || ap.layoutMask != AV_CH_LAYOUT_STEREO || a.channels <= 2 || a.layoutMask == 0) return "";
  struct Share {
    uint64_t ch;
    const char* name;
    double left, right;
  };
  static const Share shares[] = {
      {AV_CH_FRONT_LEFT, "FL", 1, 0},
      {AV_CH_FRONT_RIGHT, "FR", 0, 1},
      {AV_CH_FRONT_CENTER, "FC", M_SQRT1_2, M_SQRT1_2},
      {AV_CH_FRONT_LEFT_OF_CENTER, "FLC", 1, 0},
      {AV_CH_FRONT_RIGHT_OF_CENTER, "FRC", 0, 1},
      {AV_CH_SIDE_LEFT, "SL", M_SQRT1_2, 0},
      {AV_CH_SIDE_RIGHT, "SR", 0, M_SQRT1_2},
      {AV_CH_BACK_LEFT, "BL", M_SQRT1_2, 0},
      {AV_CH_BACK_RIGHT, "BR", 0, M_SQRT1_2},
      {AV_CH_BACK_CENTER, "BC", 0.5, 0.5},
  };
  std::string left, right;
  auto term = [](std::string& side, double gain, const char* name) {
    if (gain <= 0) return;
    char buf[32];
    if (gain == 1)
      std::snprintf(buf, sizeof buf, "%s", name);
    else
      std::snprintf(buf, sizeof buf, "%.4f*%s", gain, name);
    side += (side.empty() ? "" : "+") + std::string(buf);
  };
  for (const Share& sh : shares) {
    if (!(a.layoutMask & sh.ch)) continue;
    term(left, sh.left, sh.name);
    term(right, sh.right, sh.name);
  }
  if (left.empty() || right.empty()) return "";
  // The sum of loud channels goes over full scale: a limiter keeps the peaks below it, with room for what a lossy
  // encoder adds, and leaves sound below that level as it is (speech keeps its level).
  return "pan=stereo|FL=" + left + "|FR=" + right + ",alimiter=limit=0.7079:level=0:latency=1";
}

std::string AudioChain(const TOutputOptions& oo, const SourceAudio& a, const AudioPlan& ap) {
  std::string chain;
  auto add = [&chain](const std::string& f) {
    if (!f.empty()) chain += (chain.empty() ? "" : ",") + f;
  };
  if (oo.AudioSync > 0) add("aresample=async=" + std::to_string(oo.AudioSync) + ":first_pts=0");
  if (oo.AudioVolume >= 0 && oo.AudioVolume != 256) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "volume=volume=%f", oo.AudioVolume / 256.0);
    add(buf);
  }
  add(StereoDownmix(a, ap));
  add("aformat=sample_fmts=" + ap.sampleFmt + ":sample_rates=" + std::to_string(ap.sampleRate) +
      ":channel_layouts=" + ap.layout);
  return chain;
}

// A lossless source keeps its depth: 16-bit PCM becomes 24- or 32-bit PCM for deeper sound.
const AVCodec* DeeperPcm(const SourceAudio& a, const AVCodec* codec, AudioPlan* ap) {
  if (codec->id != AV_CODEC_ID_PCM_S16LE || a.bits <= 16) return codec;
  const AVCodec* deeper = avcodec_find_encoder(a.bits <= 24 ? AV_CODEC_ID_PCM_S24LE : AV_CODEC_ID_PCM_S32LE);
  if (!deeper) return codec;
  ap->notes.push_back({llInfo, std::string("Audio of ") + std::to_string(a.bits) + " bits kept as " + deeper->name});
  return deeper;
}

bool PlanTrack(PlanContext& ctx, const SourceAudio& a, AudioPlan& ap) {
  std::string name = !ctx.oo.AudioCodec.empty() ? ctx.oo.AudioCodec : ctx.tgt.audioCodec;
  const AVCodec* codec = nullptr;
  if (!ChooseEncoder(ctx, name, AVMEDIA_TYPE_AUDIO, a.decodable, a.codec, a.index, &codec)) return false;
  if (!codec) return true;
  codec = DeeperPcm(a, codec, &ap);
  ctx.acodec = codec;
  ap.encoder = codec->name;
  if (!AudioOptions(ctx, codec, &ap.options)) return false;
  ChooseChannels(ctx, a, codec, &ap);
  ChooseSampleRate(ctx, a, codec, &ap);
  AVSampleFormat in = a.sampleFmt.empty() ? AV_SAMPLE_FMT_NONE : av_get_sample_fmt(a.sampleFmt.c_str());
  const AVSampleFormat out = ChooseSampleFormat(codec, in);
  ap.sampleFmt = av_get_sample_fmt_name(out);
  // 24-bit sound in 32-bit samples: the encoder writes 24 bits, so nothing is lost and nothing padded.
  if (av_get_packed_sample_fmt(out) == AV_SAMPLE_FMT_S32 && a.bits > 16 && a.bits < 32 &&
      codec->id == AV_CODEC_ID_FLAC)
    ap.bits = a.bits;
  ap.chain = AudioChain(ctx.oo, a, ap);
  ap.tag = ctx.oo.AudioTag;
  ap.streamMetadata = FieldOptions(ctx.oo, OptionScope::AudioStream);
  return true;
}

bool HoldsSeveralTracks(const PlanContext& ctx) {
  const std::string mux = ctx.ofmt->name;
  const std::string& f = ctx.file;
  const bool m4a = f.size() >= 4 && (f.compare(f.size() - 4, 4, ".m4a") == 0 || f.compare(f.size() - 4, 4, ".M4A") == 0);
  return mux == "mp4" || mux == "mov" || mux == "matroska" || (mux == "ipod" && !m4a);
}

// The sound tracks to keep, the default one first; the rest in the source's order.
bool ChooseTracks(const PlanContext& ctx, std::vector<const SourceAudio*>* keep, std::vector<PlanNote>* notes,
                  std::string* error) {
  const std::vector<SourceAudio>& all = ctx.src.audios;
  const SourceAudio* def = &ctx.src.audio;
  for (const SourceAudio& t : all)
    if (t.index == def->index) def = &t;
  const std::string& want = ctx.oo.AudioTracks;
  const bool several = HoldsSeveralTracks(ctx);
  if (all.empty() || want == "default" || (want.empty() && !several) || (want == "all" && !several)) {
    keep->push_back(def);
  } else if (want.empty() || want == "all") {
    keep->push_back(def);
    for (const SourceAudio& t : all)
      if (&t != def) keep->push_back(&t);
  } else {
    for (size_t i = 0; i < want.size();) {
      size_t j = want.find(',', i);
      if (j == std::string::npos) j = want.size();
      const std::string item = want.substr(i, j - i);
      i = j + 1;
      char* end = nullptr;
      const long n = std::strtol(item.c_str(), &end, 10);
      const SourceAudio* found = nullptr;
      for (const SourceAudio& t : all)
        if (!item.empty() && end && *end == '\0' && t.index == n) found = &t;
      if (!found) {
        *error = "Stream " + item + " of " + ctx.src.fileName + " is no sound track";
        return false;
      }
      if (std::find(keep->begin(), keep->end(), found) == keep->end()) keep->push_back(found);
    }
    // The default one leads when it is among them.
    auto it = std::find(keep->begin(), keep->end(), def);
    if (it != keep->end()) std::rotate(keep->begin(), it, it + 1);
    if (!several && keep->size() > 1) keep->resize(1);
  }
  if (!several && all.size() > 1)
    notes->push_back({llInfo, "Only sound track " + std::to_string((*keep)[0]->index) + " of " +
                                  std::to_string(all.size()) + " fits in " + ctx.ofmt->name});
  return true;
}

}  // namespace

namespace {

// One kept track, as one output track or, for surround sound where the profile asks for it, two: the stereo
// version first, then the surround one as AC-3 (the source's own when it is AC-3 or E-AC-3 and may be copied).
bool PlanKept(PlanContext& ctx, const SourceAudio& t, bool first, std::vector<AudioPlan>* out,
              std::vector<PlanNote>* notes) {
  const bool surround = ctx.oo.SurroundBeside && t.channels > 2 && HoldsSeveralTracks(ctx);
  AudioPlan ap;
  ap.source = t.index;
  ap.isDefault = first;
  if (surround || !PlanTrackCopy(ctx, t, ap)) {
    // A further track this program cannot decode is left out; the others still go.
    if (!first && !t.decodable) {
      notes->push_back({llWarning, "Sound track " + std::to_string(t.index) + " (" + t.codec +
                                       ") cannot be decoded; it is left out"});
      return true;
    }
    if (!PlanTrack(ctx, t, ap)) return false;
  }
  if (ap.encoder.empty()) return true;
  if (!first) ap.streamMetadata.clear();  // the given language and title are the first track's
  out->push_back(std::move(ap));
  if (!surround) return true;
  TOutputOptions oo = ctx.oo;
  oo.CopyPlayable = true;
  PlanContext sc(ctx.src, ctx.file, oo, ctx.error);
  sc.ofmt = ctx.ofmt;
  sc.tgt = ctx.tgt;
  sc.hasTarget = ctx.hasTarget;
  sc.vcodec = ctx.vcodec;
  sc.errs = ctx.errs;
  AudioPlan sp;
  sp.source = t.index;
  sp.isDefault = false;
  // Copied when it is AC-3 or E-AC-3, or, in a profile that copies what plays, when it plays as it is.
  const bool copyable = t.codec == "ac3" || t.codec == "eac3" || ctx.oo.CopyPlayable;
  if (!(copyable && PlanTrackCopy(sc, t, sp))) {
    if (!t.decodable) return true;
    sp = AudioPlan{};
    sp.source = t.index;
    sp.isDefault = false;
    oo.CopyPlayable = false;
    oo.AudioCodec = "ac3";
    oo.AudioPreset.clear();
    oo.AudioChannels = std::min(6, t.channels);
    oo.AudioSampleRate = -1;
    oo.AudioRates.clear();
    oo.AudioBitrate = 448000;
    if (!PlanTrack(sc, t, sp)) return false;
  }
  ctx.copied = ctx.copied || sc.copied;
  sp.streamMetadata.clear();
  if (!sp.encoder.empty()) out->push_back(std::move(sp));
  return true;
}

}  // namespace

bool PlanAudio(PlanContext& ctx, OutputPlan* plan) {
  const SourceAudio& a = ctx.src.audio;
  if (!a.present || ctx.oo.DisableAudio) return true;
  std::vector<const SourceAudio*> keep;
  std::string error;
  if (!ChooseTracks(ctx, &keep, &plan->mux.notes, &error)) {
    *ctx.error = error;
    return false;
  }
  std::vector<AudioPlan> planned;
  const AVCodec* first = nullptr;
  for (size_t k = 0; k < keep.size(); ++k) {
    if (!PlanKept(ctx, *keep[k], k == 0, &planned, &plan->mux.notes)) return false;
    if (k == 0) first = ctx.acodec;
    if (planned.empty()) return true;  // the container takes no sound
  }
  ctx.acodec = first;
  if (planned.empty()) return true;
  plan->audio = std::move(planned[0]);
  for (size_t k = 1; k < planned.size(); ++k) plan->moreAudio.push_back(std::move(planned[k]));
  plan->hasAudio = true;
  return true;
}

}  // namespace enc
}  // namespace media
