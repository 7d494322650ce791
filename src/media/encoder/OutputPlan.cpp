/*
 * Turns a described source and the user's options into an OutputPlan, and prints such a plan as
 * text. DescribeSource fills a SourceInfo from an opened input. PlanOutput then runs the container
 * choice, video, audio, muxer settings and extras in that order over one shared PlanContext. The
 * container choice comes first because later steps read ctx.ofmt and ctx.tgt from it. A step that
 * cannot go on puts its reason in *ctx.error and returns false, while things merely left out
 * become notes in the plan.
 */
#include "encoder/OutputPlan.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include "encoder/Colour.h"
#include "encoder/InputFile.h"
#include "encoder/LibErrors.h"
#include "encoder/PlanSteps.h"

namespace media {
namespace enc {

namespace {

// -timestamp: days since 1899-12-30 in local time (0: now) → creation_time in UTC.
std::string CreationTime(double days) {
  time_t t;
  if (days == 0.0) {
    t = std::time(nullptr);
  } else {
    // 25569 is the day number of 1970-01-01 in this count. For example 45292.5 gives 19723.5 days,
    // or 1704110400 s, which is 2024-01-01 12:00 on the local clock. Rounding keeps a fraction
    // just below a whole second from losing that second.
    double localSecs = (days - 25569.0) * 86400.0;
    time_t ls = static_cast<time_t>(std::llround(localSecs));
    struct tm fields {};
    // These seconds are local clock time, not UTC, so gmtime_r serves here just to split them into
    // fields without a zone shift. mktime below reads the same fields as local time and gives the
    // true UTC instant.
    gmtime_r(&ls, &fields);  // the local date and time, field by field
    // -1 lets mktime work out whether summer time held on that date. The 0 left by gmtime_r would
    // claim standard time and put summer dates an hour off.
    fields.tm_isdst = -1;
    t = mktime(&fields);
  }
  struct tm utc {};
  gmtime_r(&t, &utc);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  return buf;
}

// An explicit NormType wins, then the source's frame rate, then NormDefault. Just the last case
// leaves a note, since there the norm is not drawn from the input.
Norm ChooseNorm(const PlanContext& ctx, const char* target, std::vector<PlanNote>& notes) {
  if (ctx.oo.NormType == 1) return Norm::PAL;
  if (ctx.oo.NormType == 2) return Norm::NTSC;
  const SourceVideo& v = ctx.src.video;
  if (v.rateNum > 0 && v.rateDen > 0) {
    // Thousandths of a frame per second, rounded, so that fractional rates compare as integers:
    // 30000/1001 gives 29970 and 24000/1001 gives 23976. A plain 24/1 gives 24000, matches nothing
    // and falls through to the default.
    long r = std::lround(av_q2d(AVRational{v.rateNum, v.rateDen}) * 1000);
    if (r == 25000) return Norm::PAL;
    if (r == 29970 || r == 23976) return Norm::NTSC;
  }
  Norm n = ctx.oo.NormDefault == 1 ? Norm::PAL : Norm::NTSC;
  notes.push_back({llInfo, std::string("Norm for target ") + target +
                               " not found from the input's frame rate; using " + (n == Norm::PAL ? "PAL" : "NTSC")});
  return n;
}

// The target with its norm first, then the container: named, the target's, else the file name's.
bool ChooseContainer(PlanContext& ctx, OutputPlan* plan) {
  const TOutputOptions& oo = ctx.oo;
  // Any other Target value means no target: ctx.tgt keeps its initial values, and the later steps
  // fall back on the options alone.
  if (oo.Target >= 1 && oo.Target <= 3) {
    ctx.hasTarget = true;
    Norm norm = ChooseNorm(ctx, TargetName(oo.Target), plan->notes);
    ctx.tgt = TargetFor(oo.Target, norm);
    plan->mux.target = std::string(norm == Norm::PAL ? "pal-" : "ntsc-") + TargetName(oo.Target);
    plan->notes.push_back({llInfo, "Target " + plan->mux.target});
  }
  // A format named by the user beats the target's, but the target's rates and packet size stay in
  // ctx.tgt and still apply.
  const std::string muxer = !oo.FileFormat.empty() ? oo.FileFormat : ctx.tgt.muxer;
  // With a name the lookup goes by that name alone and the file's extension plays no part; without
  // one it goes by the extension.
  ctx.ofmt = muxer.empty() ? av_guess_format(nullptr, ctx.file.c_str(), nullptr)
                           : av_guess_format(muxer.c_str(), nullptr, nullptr);
  if (!ctx.ofmt) {
    if (!muxer.empty())
      *ctx.error = "Requested output format '" + muxer + "' is not a suitable output format";
    else
      *ctx.error = "Unable to find a suitable output format for '" + ctx.file + "'";
    return false;
  }
  // The library's own short name, not what the user typed: a .mkv file gives "matroska" and a .m4a
  // file gives "ipod". The container tests further down compare against these names.
  plan->mux.muxer = ctx.ofmt->name;
  return true;
}

// Reads ctx.vcodec and ctx.acodec, so it has to run after the video and audio steps. A null codec
// is skipped in the search.
void WarnUnknownExt(const PlanContext& ctx, std::vector<PlanNote>& notes) {
  for (auto kv : ParseOptionLines(ctx.oo.ExtOptions)) {
    std::string key = kv.first;
    size_t colon = key.rfind(':');
    // Cuts a one-letter stream suffix so that the bare option name is looked up: in "crf:v" the
    // colon is at 3 and 3 + 2 equals the size 5, leaving "crf". Longer endings stay as they are.
    if (colon != std::string::npos && colon + 2 == key.size()) key.erase(colon);
    if (key == "newaudio" || key == "newvideo" || key == "newsubtitle" || key == "pix_fmt") continue;
    bool known = MuxerHasOption(ctx.ofmt, key) || (ctx.vcodec && CodecHasOption(ctx.vcodec, key)) ||
                 (ctx.acodec && CodecHasOption(ctx.acodec, key));
    // When ctx.copied is set no warning is given at all, whatever the key.
    if (!known && !ctx.copied)
      notes.push_back({llWarning, "Extra option '" + key + "' is not known to the output; ignored"});
  }
}

// Packet size, delay, the muxer's options, the metadata entries, start, duration.
void PlanMuxer(const PlanContext& ctx, MuxPlan* mp) {
  const TOutputOptions& oo = ctx.oo;
  // The target's packet size goes in first and the user's overwrites it; when neither is positive
  // the plan's initial value stays.
  if (ctx.tgt.packetSize > 0) mp->packetSize = ctx.tgt.packetSize;
  if (oo.PacketSize > 0) mp->packetSize = oo.PacketSize;
  // Seconds to microseconds: 0.5 becomes 500000. Without a positive MuxDelay the value is 0.7 s.
  mp->maxDelayUs = oo.MuxDelay > 0 ? static_cast<int>(oo.MuxDelay * 1e6) : 700000;
  av::Dict opts;
  int muxRate = oo.MuxRate > 0 ? oo.MuxRate : ctx.tgt.muxRate;
  // Set just for a muxer that has the option, so a rate given for another container is dropped
  // without a message.
  if (muxRate > 0 && MuxerHasOption(ctx.ofmt, "muxrate")) opts.Set("muxrate", std::to_string(muxRate));
  // The user's value must be above 0 to count, while a target's 0 is a real value and is passed
  // on; a negative one means there is none. The unit is microseconds here too.
  int preload = oo.MuxPreload > 0 ? static_cast<int>(oo.MuxPreload * 1e6) : ctx.tgt.preloadUs;
  if (preload >= 0 && MuxerHasOption(ctx.ofmt, "preload")) opts.Set("preload", std::to_string(preload));
  // The index goes to the front, so that a file starts playing before it is all read (from a share, a server).
  const std::string muxer = ctx.ofmt->name;
  // The plus sign adds the flag to the muxer's default flags instead of replacing them.
  if (muxer == "mp4" || muxer == "mov" || muxer == "ipod") opts.Set("movflags", "+faststart");
  Put(opts, ExtFor(ctx, 'f', nullptr));
  mp->options = Entries(opts);
  WarnUnknownExt(ctx, mp->notes);
  mp->metadata = FieldOptions(oo, OptionScope::Metadata);
  // A negative Timestamp writes no creation time, and 0 writes the present time.
  if (oo.Timestamp >= 0) mp->metadata.emplace_back("creation_time", CreationTime(oo.Timestamp));
  // Zero, negative and unset times leave the plan's initial values, so the start and duration in
  // the plan change just for a real, positive request.
  if (oo.StartTime != AV_NO_TIME && oo.StartTime > 0) mp->startUs = oo.StartTime;
  if (oo.Duration != AV_NO_TIME && oo.Duration > 0) mp->durationUs = oo.Duration;
  mp->copyTs = oo.CopyTimestamps;
}

// The length test comes first because size() - 4 would wrap around on a shorter name. Two
// spellings count, .m4a and .M4A.
bool IsAudioOnlyName(const std::string& f) {
  return f.size() >= 4 && (f.compare(f.size() - 4, 4, ".m4a") == 0 || f.compare(f.size() - 4, 4, ".M4A") == 0);
}

// The quoting of a filter option's value inside a chain: once for the option, once for the chain.
std::string FilterValue(const std::string& v) {
  // Puts a backslash before each special character and before each backslash, since a bare
  // backslash would be taken as the escape of whatever follows it.
  auto esc = [](const std::string& s, const char* special) {
    std::string o;
    for (char c : s) {
      if (c == '\\' || std::strchr(special, c)) o += '\\';
      o += c;
    }
    return o;
  };
  // The inner pass is for the option, the outer for the chain, because the reader undoes the
  // chain's quoting first. "C:x,y" becomes "C\:x,y" and then "C\\:x\,y". Swapping the passes would
  // break names with colons or quotes.
  return esc(esc(v, "':"), "'[],;");
}

// A subtitle stream's character set from its first packets: the containers should hold UTF-8, yet tools store
// what they were given. "" for UTF-8 or when nothing could be read.
std::string PeekSubtitleCharset(const std::string& fileName, int stream) {
  constexpr int kPeekCues = 16;
  LibErrors errs;
  std::string error;
  // Opens the file a second time, so the position of any input the caller holds does not move. A
  // failure to open is not reported: the result is "" and the subtitle step goes on without a
  // character set.
  auto in = OpenInput(fileName, TInputOptions{}, errs, &error);
  if (!in || stream < 0 || stream >= static_cast<int>(in->ic->nb_streams)) return std::string();
  // Marks the other streams as unwanted so that the demuxer can skip their packets; the loop still
  // checks the stream index itself.
  for (unsigned i = 0; i < in->ic->nb_streams; ++i)
    in->ic->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  av::PacketPtr pkt = av::MakePacket();
  if (!pkt) return std::string();
  std::string text;
  // Counts cues of the wanted stream that carry data, not packets read. With fewer than 16 cues it
  // reads on to the end of the file.
  for (int n = 0; n < kPeekCues && av_read_frame(in->ic.get(), pkt.get()) >= 0;) {
    if (pkt->stream_index == stream && pkt->data) {
      text.append(reinterpret_cast<const char*>(pkt->data), static_cast<size_t>(pkt->size));
      // Keeps the bytes of neighbouring cues apart, so that the end of one and the start of the
      // next are not judged as one character.
      text += '\n';
      ++n;
    }
    // Needed for skipped packets as well, since av_read_frame hands over a reference on each
    // success.
    av_packet_unref(pkt.get());
  }
  return IsUtf8(text) ? std::string() : DetectCharset(text);
}

}  // namespace

// Streams are numbered by their index, and files beside the source continue after the last stream.
// With 3 streams, a subtitle at index 2 and two files, 2 is the stream, 3 the first file and 4 the
// second. The result points into src.subtitles and is good just as long as that vector is
// unchanged; null means no such track.
const SourceSubtitle* BurnedSubtitle(const SourceInfo& src, int number) {
  if (number < 0) return nullptr;
  int file = src.streams;
  for (const SourceSubtitle& s : src.subtitles)
    if (s.index >= 0 ? s.index == number : file++ == number) return &s;
  return nullptr;
}

// True also when nothing is to be drawn. Text ends up as a filter step in vp->burn, pictures as a
// stream number in vp->pictures, so at most one of the two is set here.
bool BurnStep(const PlanContext& ctx, VideoPlan* vp) {
  const int n = ctx.oo.BurnSubtitle;
  if (n < 0) return true;
  const SourceSubtitle* s = BurnedSubtitle(ctx.src, n);
  if (!s) {
    *ctx.error = "Subtitle track " + std::to_string(n) + " to draw into the picture is not in " + ctx.src.fileName;
    return false;
  }
  const std::string what = s->index >= 0 ? "Subtitle stream " + std::to_string(s->index) : "Subtitle file " + s->file;
  if (!s->text) {
    // A picture track that cannot be decoded fails the plan, as the user asked for it by number;
    // leaving it out with a note would give a wrong result unseen.
    const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(s->codec.c_str());
    if (!d || !avcodec_find_decoder(d->id)) {
      *ctx.error = "Subtitle track " + std::to_string(n) + " (" + s->codec + ") cannot be decoded";
      return false;
    }
    // Pictures are laid over the picture by the filters; their place follows once the geometry is known.
    vp->pictures.stream = s->index;
    vp->notes.push_back({llInfo, what + " (" + s->codec + ") is drawn into the picture"});
    return true;
  }
  // The filter counts subtitle streams, not all streams.
  int nth = 0;
  // Example: with subtitles at streams 2, 3 and 5, stream 5 has two before it and becomes si=2.
  // Files beside the source have a negative index and are not counted.
  for (const SourceSubtitle& o : ctx.src.subtitles)
    if (o.index >= 0 && o.index < s->index) ++nth;
  // The filter opens the file by itself, so it gets a name: the source for a stream, or the
  // subtitle file. The latter needs no stream number.
  std::string f = "subtitles=filename=" + FilterValue(s->index >= 0 ? ctx.src.fileName : s->file);
  if (s->index >= 0) f += ":si=" + std::to_string(nth);
  // A file's character set was already found by DescribeSource; a stream's is read here, when it
  // is really to be drawn. An empty result leaves the option out.
  const std::string charset = s->index >= 0 ? PeekSubtitleCharset(ctx.src.fileName, s->index) : s->charset;
  if (!charset.empty()) f += ":charenc=" + FilterValue(charset);
  // Chinese needs a font that has it; fontconfig finds it by this name.
  f += ":force_style=" + FilterValue("FontName=Noto Sans CJK SC");
  vp->burn = f;
  vp->burnFromFile = s->index < 0;
  vp->notes.push_back({llInfo, what + " is drawn into the picture"});
  return true;
}

namespace {

// Text subtitles go as timed text into the Apple containers, as SRT or ASS into Matroska; pictures cannot be text.
void PlanSubtitles(const PlanContext& ctx, OutputPlan* plan) {
  if (ctx.src.subtitles.empty() || ctx.oo.DisableSubtitle) return;
  const std::string mux = ctx.ofmt->name;
  // The ipod muxer serves both .m4a and video files, so the file name decides whether subtitles
  // have a place there.
  const bool apple = mux == "mp4" || mux == "mov" || (mux == "ipod" && !IsAudioOnlyName(ctx.file));
  const bool mkv = mux == "matroska";
  const SourceSubtitle* burned = BurnedSubtitle(ctx.src, ctx.oo.BurnSubtitle);
  for (const SourceSubtitle& s : ctx.src.subtitles) {
    // Compares addresses, which works because BurnedSubtitle returns a pointer into this same
    // vector. The track drawn into the picture is thus not written a second time as a stream; a
    // null pointer matches none.
    if (&s == burned) continue;
    const std::string what = s.index >= 0 ? "Subtitle stream " + std::to_string(s.index) : "Subtitle file " + s.file;
    if (!s.text) {
      plan->mux.notes.push_back({llInfo, what + " (" + s.codec + ") is pictures, not text; it is left out"});
      continue;
    }
    if (!apple && !mkv) {
      plan->mux.notes.push_back({llInfo, what + " is left out: " + mux + " holds no subtitles"});
      continue;
    }
    SubtitlePlan p;
    p.source = s.index;
    p.file = s.file;
    // Matroska keeps ass and ssa styling as "ass"; other text, webvtt for instance, is turned into
    // "srt".
    p.encoder = apple ? "mov_text" : (s.codec == "ass" || s.codec == "ssa") ? "ass" : "srt";
    p.language = s.language;
    p.title = s.title;
    plan->subtitles.push_back(p);
  }
}

// Cover art goes where the container keeps a picture beside the sound; chapters where it has them at all.
void PlanExtras(const PlanContext& ctx, OutputPlan* plan) {
  // Nothing here can fail the plan: what the container does not take is noted and left out.
  const std::string mux = ctx.ofmt->name;
  if (!ctx.src.coverCodec.empty()) {
    const bool holds = mux == "mp4" || mux == "ipod" || mux == "mov" || mux == "mp3" || mux == "flac";
    const bool readable = ctx.src.coverCodec == "mjpeg" || ctx.src.coverCodec == "png";
    if (holds && readable)
      plan->cover = true;
    else
      plan->mux.notes.push_back({llInfo, "The cover picture (" + ctx.src.coverCodec + ") is not kept in " + mux});
  }
  PlanSubtitles(ctx, plan);
  if (ctx.src.chapters > 0) {
    static const char* const withChapters[] = {"mp4", "ipod", "mov", "matroska", "webm", "ogg", "mp3", "flac",
                                               "asf", "ffmetadata"};
    for (const char* m : withChapters)
      if (mux == m) plan->chapters = true;
    if (!plan->chapters)
      plan->mux.notes.push_back({llInfo, "The " + std::to_string(ctx.src.chapters) + " chapters are not kept in " + mux});
  }
}

std::string Ratio(int num, int den) { return std::to_string(num) + ":" + std::to_string(den); }

// Writes one "key name=value" line per entry, and nothing for an empty list.
void Lines(std::string& out, const std::string& key, const OptionList& list) {
  for (const auto& kv : list) out += key + " " + kv.first + "=" + kv.second + "\n";
}

void Lines(std::string& out, const std::string& key, const std::vector<PlanNote>& notes) {
  for (const auto& n : notes) out += key + " " + n.text + "\n";
}

// Takes everything from the stream's parameters and metadata, with no decoding, so fields the
// container did not state stay unknown.
SourceAudio DescribeAudio(const AVStream* st) {
  SourceAudio a;
  a.present = true;
  a.index = st->index;
  a.codec = avcodec_get_name(st->codecpar->codec_id);
  a.decodable = avcodec_find_decoder(st->codecpar->codec_id) != nullptr;
  a.sampleRate = st->codecpar->sample_rate;
  a.channels = st->codecpar->ch_layout.nb_channels;
  // The mask in the layout union has meaning just in native order; for other orders 0 says that no
  // mask is known.
  a.layoutMask = st->codecpar->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? st->codecpar->ch_layout.u.mask : 0;
  const char* fmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(st->codecpar->format));
  a.sampleFmt = fmt ? fmt : "";
  a.profile = st->codecpar->profile;
  a.bitrate = st->codecpar->bit_rate;
  // Float samples have no depth to keep.
  const AVSampleFormat sf = av_get_packed_sample_fmt(static_cast<AVSampleFormat>(st->codecpar->format));
  // Planar formats were mapped to their packed kin above, so s16p counts as S16. The stated raw
  // depth goes first: 24-bit sound held in S32 gives 24, while S16 with no raw depth gives 8 * 2 =
  // 16.
  if (sf == AV_SAMPLE_FMT_U8 || sf == AV_SAMPLE_FMT_S16 || sf == AV_SAMPLE_FMT_S32 || sf == AV_SAMPLE_FMT_S64)
    a.bits = st->codecpar->bits_per_raw_sample > 0 ? st->codecpar->bits_per_raw_sample : 8 * av_get_bytes_per_sample(sf);
  if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "language", nullptr, 0)) a.language = e->value;
  if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "title", nullptr, 0)) a.title = e->value;
  a.isDefault = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
  return a;
}

}  // namespace

SourceInfo DescribeSource(const InputFile& in) {
  SourceInfo s;
  s.fileName = in.fileName;
  s.format = in.ic->iformat ? in.ic->iformat->name : "";
  SourceVideo& v = s.video;
  v.rateNum = in.videoRate.num;
  v.rateDen = in.videoRate.den;
  v.rotation = in.rotation;
  v.still = in.still;
  if (AVStream* st = in.VideoStream()) {
    v.present = true;
    v.index = st->index;
    v.codec = avcodec_get_name(st->codecpar->codec_id);
    v.decodable = avcodec_find_decoder(st->codecpar->codec_id) != nullptr;
    v.width = st->codecpar->width;
    v.height = st->codecpar->height;
    const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(st->codecpar->format));
    // The name is null for an unknown format, and building a string from null is not allowed.
    v.pixFmt = pix ? pix : "";
    AVRational sar = av_guess_sample_aspect_ratio(in.ic.get(), st, nullptr);
    v.sarNum = sar.num;
    v.sarDen = sar.den;
    v.timeBaseNum = st->time_base.num;
    v.timeBaseDen = st->time_base.den;
    switch (st->codecpar->field_order) {
      case AV_FIELD_PROGRESSIVE: v.fieldOrder = FieldOrder::Progressive; break;
      case AV_FIELD_TT:
      case AV_FIELD_BT: v.fieldOrder = FieldOrder::TopFirst; break;  // BT: bottom coded first, top shown first
      case AV_FIELD_BB:
      case AV_FIELD_TB: v.fieldOrder = FieldOrder::BottomFirst; break;
      default: v.fieldOrder = FieldOrder::Unknown; break;
    }
    v.colour = StreamColour(st);
    v.profile = st->codecpar->profile;
    v.level = st->codecpar->level;
    v.bitrate = st->codecpar->bit_rate;
    // The stream says HDR but carries neither mastering nor light level data. These can also sit
    // in the coded pictures, so the file is looked into; other sources are spared that work.
    if (IsHdrTransfer(v.colour.transfer) && !v.colour.hasMastering && !v.colour.hasLightLevel)
      PeekPictureColour(in.fileName, &v.colour);
  }
  for (int i : in.audios) {
    s.audios.push_back(DescribeAudio(in.ic->streams[i]));
    // The chosen track is copied out, so it stands both in s.audio and in the list. With no match
    // s.audio keeps its initial state.
    if (i == in.audio) s.audio = s.audios.back();
  }
  for (int i : in.subtitles) {
    const AVStream* st = in.ic->streams[i];
    SourceSubtitle sub;
    sub.index = i;
    sub.codec = avcodec_get_name(st->codecpar->codec_id);
    const AVCodecDescriptor* d = avcodec_descriptor_get(st->codecpar->codec_id);
    // A codec without a descriptor counts as not text.
    sub.text = d && (d->props & AV_CODEC_PROP_TEXT_SUB);
    if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "language", nullptr, 0)) sub.language = e->value;
    if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "title", nullptr, 0)) sub.title = e->value;
    s.subtitles.push_back(sub);
  }
  for (const SidecarSubtitle& f : in.sidecars) {
    SourceSubtitle sub;
    sub.file = f.path;
    const std::string ext = f.path.substr(f.path.find_last_of('.') + 1);
    sub.codec = ext == "ass" || ext == "ssa" ? "ass" : ext == "vtt" ? "webvtt" : "subrip";
    sub.language = f.language;
    // Holds at most about 16 MiB for the guess: once 256 full blocks of 65536 bytes are in, the
    // next block read is dropped and the loop ends. A file that cannot be opened leaves this empty
    // and is still listed.
    std::string bytes;
    if (FILE* fp = std::fopen(f.path.c_str(), "rb")) {
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0 && bytes.size() < 16 * 1024 * 1024) bytes.append(buf, n);
      std::fclose(fp);
    }
    sub.charset = DetectCharset(bytes);
    s.subtitles.push_back(sub);
  }
  if (AVStream* st = in.CoverStream()) s.coverCodec = avcodec_get_name(st->codecpar->codec_id);
  s.chapters = static_cast<int>(in.ic->nb_chapters);
  // The count of all streams, not just subtitles: BurnedSubtitle starts numbering the files beside
  // the source from it.
  s.streams = static_cast<int>(in.ic->nb_streams);
  return s;
}

// The input is closed again on return. When it cannot be opened, *info is left untouched and the
// reason is in *error.
bool DescribeSourceFile(const std::string& fileName, SourceInfo* info, std::string* error) {
  LibErrors errs;
  auto in = OpenInput(fileName, TInputOptions{}, errs, error);
  if (!in) return false;
  *info = DescribeSource(*in);
  return true;
}

// Starts from a fresh plan, so nothing of an earlier call remains. On false the plan may be partly
// filled and just *error is of use.
bool PlanOutput(const SourceInfo& src, const std::string& fileName, const TOutputOptions& oo, OutputPlan* plan,
                std::string* error, LibErrors* errs) {
  *plan = OutputPlan{};
  PlanContext ctx{src, fileName, oo, error};
  ctx.errs = errs;
  if (!ChooseContainer(ctx, plan)) return false;
  if (!PlanVideo(ctx, plan)) return false;
  if (!PlanAudio(ctx, plan)) return false;
  // Subtitles, a cover or chapters alone do not make an output; they are planned after this test.
  if (!plan->hasVideo && !plan->hasAudio) {
    *error = "Output file " + fileName + " would have no stream (no video or audio to encode)";
    return false;
  }
  // Has to follow the video and audio steps, because the check of extra options looks at the
  // codecs in the context.
  PlanMuxer(ctx, &plan->mux);
  PlanExtras(ctx, plan);
  return true;
}

// Prints lines of a key and a value in a fixed order, so that two plans can be compared as text.
// Most unset values are left out, but a missing video or audio is stated as "none".
std::string DescribeOutput(const OutputPlan& plan) {
  std::string t;
  const MuxPlan& m = plan.mux;
  Lines(t, "note", plan.notes);
  t += "muxer " + m.muxer + "\n";
  if (!m.target.empty()) t += "mux.target " + m.target + "\n";
  if (m.packetSize > 0) t += "mux.packet_size " + std::to_string(m.packetSize) + "\n";
  t += "mux.max_delay " + std::to_string(m.maxDelayUs) + "\n";
  Lines(t, "mux.option", m.options);
  Lines(t, "mux.metadata", m.metadata);
  if (m.startUs > 0) t += "mux.start " + std::to_string(m.startUs) + "\n";
  if (m.durationUs > 0) t += "mux.duration " + std::to_string(m.durationUs) + "\n";
  if (m.copyTs) t += "mux.copyts yes\n";
  Lines(t, "mux.note", m.notes);
  for (const SubtitlePlan& s : plan.subtitles)
    t += "subtitle " + (s.source >= 0 ? "stream " + std::to_string(s.source) : "file " + s.file) + " " + s.encoder +
         (s.language.empty() ? "" : " " + s.language) + "\n";
  if (plan.cover) t += "cover copied\n";
  if (plan.chapters) t += "chapters kept\n";
  if (plan.hasVideo) {
    const VideoPlan& v = plan.video;
    t += "video.encoder " + std::string(v.copy ? "copy" : v.encoder) + "\n";
    Lines(t, "video.option", v.options);
    t += "video.pix_fmt " + v.pixFmt + "\n";
    t += "video.size " + std::to_string(v.width) + "x" + std::to_string(v.height) + "\n";
    t += "video.sar " + Ratio(v.sarNum, v.sarDen) + "\n";
    // Size, then position inside the frame: a 1440x1080 picture centred between side bars in
    // 1920x1080 reads 1440x1080+240+0.
    t += "video.picture " + std::to_string(v.picW) + "x" + std::to_string(v.picH) + "+" + std::to_string(v.picX) +
         "+" + std::to_string(v.picY) + "\n";
    t += "video.rate " + std::to_string(v.rateNum) + "/" + std::to_string(v.rateDen) +
         (v.constantRate ? " constant" : " as timestamped") + "\n";
    t += "video.chain " + v.chain + "\n";
    if (v.keepFields) t += "video.fields kept\n";
    t += "video.colour " + ColourText(v.primaries, v.transfer, v.matrix, v.range) + (v.keepsHdr ? " hdr kept" : "") +
         "\n";
    if (!v.tag.empty()) t += "video.tag " + v.tag + "\n";
    Lines(t, "video.metadata", v.streamMetadata);
    Lines(t, "video.note", v.notes);
    t += std::string("video.hook ") + (plan.hook ? "yes" : "no") + "\n";
  } else {
    t += "video none\n";
  }
  if (plan.hasAudio) {
    const bool several = !plan.moreAudio.empty();
    auto track = [&t, several](const AudioPlan& a, const std::string& key) {
      // The source stream is named just when there are several tracks, so a plan with one track
      // prints no source line.
      if (several) t += key + ".source " + std::to_string(a.source) + (a.isDefault ? " default" : "") + "\n";
      t += key + ".encoder " + std::string(a.copy ? "copy" : a.encoder) + "\n";
      if (!a.bitstreamFilter.empty()) t += key + ".bsf " + a.bitstreamFilter + "\n";
      Lines(t, key + ".option", a.options);
      t += key + ".format " + a.sampleFmt + " " + std::to_string(a.sampleRate) + " Hz " + a.layout + "\n";
      if (a.bits > 0) t += key + ".bits " + std::to_string(a.bits) + "\n";
      t += key + ".chain " + a.chain + "\n";
      if (!a.tag.empty()) t += key + ".tag " + a.tag + "\n";
      Lines(t, key + ".metadata", a.streamMetadata);
      Lines(t, key + ".note", a.notes);
    };
    track(plan.audio, "audio");
    // The first track is plain "audio", so the others count from 2: moreAudio[0] prints as
    // "audio2".
    for (size_t k = 0; k < plan.moreAudio.size(); ++k) track(plan.moreAudio[k], "audio" + std::to_string(k + 2));
  } else {
    t += "audio none\n";
  }
  return t;
}

}  // namespace enc
}  // namespace media
