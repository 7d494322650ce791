/*
 * Decides whether a source stream can go into the output without conversion and, when it can,
 * fills its plan from the source's own values. Each request passes the same gates in order: the
 * profile's CopyPlayable, the item's edits, the codec limits, then the container, and the first
 * gate that refuses supplies the reason. A refusal after CopyPlayable is also kept in the stream's
 * plan as copyRefused and a note, while a success sets ctx.copied. PlaysAsItIs asks only the codec
 * and container questions, with no plan.
 */
#include "encoder/StreamCopy.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "encoder/Colour.h"
#include "encoder/PlanSteps.h"

namespace media {
namespace enc {

namespace {

// Returns false in every case, so a check can store its reason and refuse in one return.
// PlaysAsItIs passes null for why.
bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// Within the box either way round: the iPad turns with the picture.
bool Within(int w, int h, int boxW, int boxH) { return (w <= boxW && h <= boxH) || (w <= boxH && h <= boxW); }

// Gives 0 for a rate that is missing or has no valid denominator, which VideoPlays then refuses;
// 30000/1001 gives about 29.97.
double Rate(const SourceVideo& v) { return v.rateNum > 0 && v.rateDen > 0 ? double(v.rateNum) / v.rateDen : 0; }

// Colour that the players show right: SDR in the usual primaries, or HDR10/HLG in BT.2020 (HEVC only).
bool ColourPlays(const SourceColour& c, bool hevc, std::string* why) {
  if (IsHdrTransfer(c.transfer)) {
    if (!hevc) return Fail(why, "HDR outside HEVC");
    // HDR must name its primaries: an empty value is refused here, while the SDR branch below
    // accepts it.
    if (c.primaries != "bt2020") return Fail(why, "HDR without BT.2020 primaries");
    return true;
  }
  static const char* const sdr[] = {"", "bt709", "smpte170m", "bt470bg", "iec61966-2-1", "bt2020-10", "bt2020-12"};
  bool ok = false;
  for (const char* t : sdr) ok = ok || c.transfer == t;
  if (!ok) return Fail(why, "transfer " + c.transfer);
  if (!c.primaries.empty() && c.primaries != "bt709" && c.primaries != "smpte170m" && c.primaries != "bt470bg" &&
      c.primaries != "bt2020")
    return Fail(why, "primaries " + c.primaries);
  return true;
}

// HEVC Main or Main 10 up to level 5.1 (4K at 60 fps); H.264 up to High, 8-bit 4:2:0, 4K at 30 or 1080p at 60.
bool VideoPlays(const SourceVideo& v, std::string* why) {
  const double rate = Rate(v);
  if (v.codec == "hevc") {
    if (v.profile != FF_PROFILE_HEVC_MAIN && v.profile != FF_PROFILE_HEVC_MAIN_10)
      return Fail(why, "HEVC profile other than Main and Main 10");
    if (v.pixFmt != "yuv420p" && v.pixFmt != "yuv420p10le") return Fail(why, "pixel format " + v.pixFmt);
    // HEVC counts levels in thirtieths, so 5.1 is 5.1 x 30 = 153; H.264 further down counts in
    // tenths, so 52 is 5.2.
    if (v.level > 153) return Fail(why, "HEVC level above 5.1");
    if (!Within(v.width, v.height, 3840, 2160)) return Fail(why, "larger than 3840x2160");
    // The extra hundredth leaves room for rates a hair over 60; 60000/1001 is about 59.94 and
    // passes, while an unknown rate of 0 is refused.
    if (rate <= 0 || rate > 60.01) return Fail(why, "frame rate not within 60");
    return ColourPlays(v.colour, true, why);
  }
  if (v.codec == "h264") {
    if (v.profile != FF_PROFILE_H264_CONSTRAINED_BASELINE && v.profile != FF_PROFILE_H264_MAIN &&
        v.profile != FF_PROFILE_H264_HIGH)
      return Fail(why, "H.264 profile other than Baseline, Main and High");
    if (v.pixFmt != "yuv420p" && v.pixFmt != "yuvj420p") return Fail(why, "pixel format " + v.pixFmt);
    if (v.level > 52) return Fail(why, "H.264 level above 5.2");
    // Everything beyond the 1080p box falls under the 4K limit of 30 fps, so 2560x1440 at 60 is
    // refused; 1080x1920 fits the box when turned and may run at 60.
    const bool uhd = !Within(v.width, v.height, 1920, 1080);
    if (!Within(v.width, v.height, 3840, 2160)) return Fail(why, "larger than 3840x2160");
    if (rate <= 0 || rate > (uhd ? 30.01 : 60.01)) return Fail(why, uhd ? "4K above 30 fps" : "frame rate not within 60");
    return ColourPlays(v.colour, false, why);
  }
  return Fail(why, "codec " + v.codec);
}

bool AudioPlays(const SourceAudio& a, std::string* why) {
  if (a.codec == "aac") {
    if (a.profile != FF_PROFILE_AAC_LOW && a.profile != FF_PROFILE_AAC_HE && a.profile != FF_PROFILE_AAC_HE_V2)
      return Fail(why, "AAC other than LC and HE");
    // The sample rate limit holds for AAC alone; the codecs listed below pass by name, with no
    // look at rate or profile.
    if (a.sampleRate > 48000) return Fail(why, "above 48 kHz");
    return true;
  }
  static const char* const plays[] = {"alac", "ac3", "eac3", "mp3", "flac"};
  for (const char* c : plays)
    if (a.codec == c) return true;
  return Fail(why, "codec " + a.codec);
}

// avformat_query_codec answers 1 for yes, 0 for no and a negative value when the muxer cannot
// tell; only a clear yes counts. ctx.ofmt must be set before the call.
bool ContainerTakes(const PlanContext& ctx, const std::string& codec, std::string* why) {
  const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(codec.c_str());
  if (!d || avformat_query_codec(ctx.ofmt, d->id, FF_COMPLIANCE_NORMAL) != 1)
    return Fail(why, std::string("the ") + ctx.ofmt->name + " container does not take " + codec);
  return true;
}

bool AppleContainer(const PlanContext& ctx) {
  const std::string m = ctx.ofmt->name;
  return m == "mp4" || m == "mov" || m == "ipod";
}

// Nothing of the item changes the stream: no crop, filters, trim or start.
bool Untouched(const TOutputOptions& oo, bool video, std::string* why) {
  if (oo.Duration > 0 || (oo.StartTime != AV_NO_TIME && oo.StartTime > 0)) return Fail(why, "trimmed");
  // Crop and filters are looked at for video only and volume for sound only, so a changed volume
  // still leaves the picture to be copied. A negative volume or 256 counts as unchanged.
  if (video) {
    if (oo.CropTop > 0 || oo.CropBottom > 0 || oo.CropLeft > 0 || oo.CropRight > 0 || oo.CropTopPct > 0 ||
        oo.CropBottomPct > 0 || oo.CropLeftPct > 0 || oo.CropRightPct > 0)
      return Fail(why, "cropped");
    if (!oo.VideoFilters.empty()) return Fail(why, "filtered");
  } else if (oo.AudioVolume >= 0 && oo.AudioVolume != 256) {
    return Fail(why, "volume changed");
  }
  return true;
}

}  // namespace

bool PlaysAsItIs(const SourceInfo& src, bool video) {
  const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
  TOutputOptions oo;
  // A throwaway context with default options: ContainerTakes reads nothing of it but ofmt.
  PlanContext ctx(src, src.fileName, oo, nullptr);
  ctx.ofmt = mp4;
  if (!mp4) return false;
  if (video) return src.video.present && VideoPlays(src.video, nullptr) && ContainerTakes(ctx, src.video.codec, nullptr);
  return src.audio.present && AudioPlays(src.audio, nullptr) && ContainerTakes(ctx, src.audio.codec, nullptr);
}

bool PlanVideoCopy(PlanContext& ctx, OutputPlan* plan, std::string* why) {
  const SourceVideo& v = ctx.src.video;
  // This refusal leaves the plan untouched, unlike those below, which record why a wanted copy was
  // turned down.
  if (!ctx.oo.CopyPlayable) return Fail(why, "converted by the profile");
  std::string reason;
  // The || stops at the first refusal, so reason holds that one, and the plan's copy fields are
  // filled only after all three checks have passed.
  if (!Untouched(ctx.oo, true, &reason) || !VideoPlays(v, &reason) || !ContainerTakes(ctx, v.codec, &reason)) {
    plan->video.copyRefused = reason;
    plan->video.notes.push_back({llInfo, "Video converted: " + reason});
    return Fail(why, reason);
  }
  VideoPlan& vp = plan->video;
  ctx.copied = true;
  vp.copy = true;
  vp.encoder = v.codec;
  vp.pixFmt = v.pixFmt;
  vp.width = vp.picW = v.width;
  vp.height = vp.picH = v.height;
  vp.sarNum = v.sarNum;
  vp.sarDen = v.sarDen;
  vp.rateNum = v.rateNum;
  vp.rateDen = v.rateDen;
  vp.constantRate = false;
  vp.primaries = v.colour.primaries;
  vp.transfer = v.colour.transfer;
  vp.matrix = v.colour.matrix;
  vp.range = v.colour.range;
  vp.keepsHdr = IsHdrTransfer(v.colour.transfer);
  // Apple's players take HEVC only with its parameter sets in the sample description.
  if (v.codec == "hevc" && AppleContainer(ctx)) vp.tag = "hvc1";
  vp.streamMetadata = FieldOptions(ctx.oo, OptionScope::VideoStream);
  vp.notes.push_back({llInfo, "Video copied as it is: " + v.codec + " " + std::to_string(v.width) + "x" +
                                  std::to_string(v.height) + " " + v.pixFmt});
  plan->hasVideo = true;
  plan->hook = false;
  return true;
}

// Plans the main sound with the track function, then marks the plan. PlanTrackCopy sees no
// OutputPlan, so it leaves such plan-wide flags to its caller.
bool PlanAudioCopy(PlanContext& ctx, OutputPlan* plan, std::string* why) {
  if (!PlanTrackCopy(ctx, ctx.src.audio, plan->audio, why)) return false;
  plan->hasAudio = true;
  return true;
}

bool PlanTrackCopy(PlanContext& ctx, const SourceAudio& a, AudioPlan& ap, std::string* why) {
  if (!ctx.oo.CopyPlayable) return Fail(why, "converted by the profile");
  std::string reason;
  if (!Untouched(ctx.oo, false, &reason) || !AudioPlays(a, &reason) || !ContainerTakes(ctx, a.codec, &reason)) {
    ap.copyRefused = reason;
    ap.notes.push_back({llInfo, "Audio converted: " + reason});
    return Fail(why, reason);
  }
  ctx.copied = true;
  ap.copy = true;
  ap.encoder = a.codec;
  ap.sampleRate = a.sampleRate;
  ap.sampleFmt = a.sampleFmt;
  ap.channels = a.channels;
  ap.layoutMask = a.layoutMask;
  // AAC from MPEG-TS (and raw .aac) comes with ADTS headers, which MP4 and MOV store once, as the stream's config.
  if (a.codec == "aac" && (ctx.src.format == "mpegts" || ctx.src.format == "aac") && AppleContainer(ctx))
    ap.bitstreamFilter = "aac_adtstoasc";
  ap.streamMetadata = FieldOptions(ctx.oo, OptionScope::AudioStream);
  ap.notes.push_back({llInfo, "Audio copied as it is: " + a.codec + " " + std::to_string(a.sampleRate) + " Hz " +
                                  std::to_string(a.channels) + " ch" +
                                  (ap.bitstreamFilter.empty() ? "" : " (" + ap.bitstreamFilter + ")")});
  return true;
}

}  // namespace enc
}  // namespace media
