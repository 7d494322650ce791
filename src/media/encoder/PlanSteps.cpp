/*
 * Turns the caller's option fields, extra option lines and presets into name/value lists, and
 * picks the encoder each stream is planned with. Table-driven fields and filtered lines come back
 * as lists, which Put copies into a dictionary and Entries reads back out. Extra lines are matched
 * against the option tables of the chosen encoder or container, so those must be settled before
 * ExtFor runs. Steps that can fail return false or null and leave the reason in the error string
 * they were given.
 */
#include "encoder/PlanSteps.h"

#include <cstdio>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace media {
namespace enc {

namespace {

// Each row sets one of the two member pointers and leaves the other null, so FieldOptions must
// test a pointer before using it.
struct FieldOption {
  OptionScope scope;
  const char* name;
  int TOutputOptions::*number;        // passed on when > 0
  std::string TOutputOptions::*text;  // passed on when not empty
};

// Fields the libraries take as they are, under their present names; the order is the order they are given in.
const FieldOption kFieldOptions[] = {
    {OptionScope::VideoCodec, "g", &TOutputOptions::GopSize, nullptr},
    {OptionScope::VideoCodec, "b", &TOutputOptions::VideoBitrate, nullptr},
    {OptionScope::VideoCodec, "maxrate", &TOutputOptions::VideoMaxRate, nullptr},
    {OptionScope::VideoCodec, "minrate", &TOutputOptions::VideoMinRate, nullptr},
    {OptionScope::VideoCodec, "bt", &TOutputOptions::VideoBitrateTolerance, nullptr},
    {OptionScope::VideoCodec, "bufsize", &TOutputOptions::VideoBufSize, nullptr},
    {OptionScope::AudioCodec, "b", &TOutputOptions::AudioBitrate, nullptr},
    {OptionScope::Metadata, "title", nullptr, &TOutputOptions::Title},
    {OptionScope::Metadata, "artist", nullptr, &TOutputOptions::Author},
    {OptionScope::Metadata, "copyright", nullptr, &TOutputOptions::Copyright},
    {OptionScope::Metadata, "comment", nullptr, &TOutputOptions::Comment},
    {OptionScope::Metadata, "album", nullptr, &TOutputOptions::Album},
    {OptionScope::Metadata, "genre", nullptr, &TOutputOptions::Genre},
    {OptionScope::Metadata, "date", &TOutputOptions::Year, nullptr},
    {OptionScope::Metadata, "track", &TOutputOptions::Track, nullptr},
    {OptionScope::VideoStream, "language", nullptr, &TOutputOptions::VideoLanguage},
    {OptionScope::AudioStream, "language", nullptr, &TOutputOptions::AudioLanguage},
};

bool HasOption(const AVClass* cls, const std::string& key) {
  if (!cls) return false;
  const AVClass* c = cls;
  // The search flag lets the address of a class pointer stand in for a real object, so options can
  // be looked up before any context is allocated.
  return av_opt_find(&c, key.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

}  // namespace

OptionList FieldOptions(const TOutputOptions& oo, OptionScope scope) {
  OptionList list;
  for (const FieldOption& f : kFieldOptions) {
    if (f.scope != scope) continue;
    // Zero and negative numbers add no entry, which leaves the library's default in force: GopSize
    // 250 gives g=250, GopSize 0 gives nothing.
    if (f.number && oo.*f.number > 0) list.emplace_back(f.name, std::to_string(oo.*f.number));
    if (f.text && !(oo.*f.text).empty()) list.emplace_back(f.name, oo.*f.text);
  }
  return list;
}

const AVCodec* FindEncoder(const std::string& name, AVMediaType type, std::string* error) {
  const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
  if (!c) {
    // A name that is no encoder may still be a codec: "h264" has a descriptor, and its id leads to
    // the default encoder for that format.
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

bool ChooseEncoder(PlanContext& ctx, const std::string& name, AVMediaType type, bool decodable,
                   const std::string& inCodec, int inIndex, const AVCodec** codec) {
  *codec = nullptr;
  if (name.empty()) {
    AVCodecID id = av_guess_codec(ctx.ofmt, nullptr, ctx.file.c_str(), nullptr, type);
    // Returns before the decodable test, so an input that cannot be decoded is no error when no
    // stream would be made from it.
    if (id == AV_CODEC_ID_NONE) return true;
    *codec = avcodec_find_encoder(id);
    if (!*codec) {
      *ctx.error = std::string("No encoder for the container's ") + av_get_media_type_string(type) + " codec " +
                   avcodec_get_name(id);
      return false;
    }
  } else if (!(*codec = FindEncoder(name, type, ctx.error))) {
    return false;
  }
  // Tested only once an encoder is found; the pointer is cleared again so that a failed call never
  // leaves one behind.
  if (!decodable) {
    *ctx.error = "Decoder (codec " + inCodec + ") not found for input stream #0:" + std::to_string(inIndex);
    *codec = nullptr;
    return false;
  }
  return true;
}

bool CodecHasOption(const AVCodec* codec, const std::string& key) {
  // Generic options are tried first, then the encoder's own; codec must not be null, but its
  // private class may be.
  return HasOption(avcodec_get_class(), key) || HasOption(codec->priv_class, key);
}

bool MuxerHasOption(const AVOutputFormat* f, const std::string& key) {
  return HasOption(avformat_get_class(), key) || HasOption(f->priv_class, key);
}

OptionList ExtFor(const PlanContext& ctx, char kind, const AVCodec* codec) {
  OptionList list;
  for (auto kv : ParseOptionLines(ctx.oo.ExtOptions)) {
    char target = 0;
    size_t colon = kv.first.rfind(':');
    // Only a single character after the last colon counts as a target: in "b:v" the colon is at 1
    // and the size is 3, so the key becomes "b" for 'v'. A longer suffix stays part of the name.
    if (colon != std::string::npos && colon + 2 == kv.first.size()) {
      target = kv.first[colon + 1];
      kv.first.erase(colon);
    }
    // These names are dropped for every kind, with or without a target suffix, since that is
    // already cut off here.
    if (kv.first == "newaudio" || kv.first == "newvideo" || kv.first == "newsubtitle") continue;
    // A line without a target passes for each kind that knows the name, so a plain "b" can reach
    // both the video and the audio encoder.
    if (target && target != kind) continue;
    // For 'f' the codec is not touched and may be null; for other kinds it is required.
    bool known = kind == 'f' ? MuxerHasOption(ctx.ofmt, kv.first) : CodecHasOption(codec, kv.first);
    if (known) list.push_back(kv);
  }
  return list;
}

bool PutPreset(PlanContext& ctx, const std::string& preset, const std::string& codecName, av::Dict& opts) {
  if (preset.empty()) return true;
  OptionList lines;
  std::string perr;
  // The lines are loaded into a local list first, so a failed load leaves opts unchanged.
  if (!LoadPreset(preset, codecName, &lines, &perr)) {
    *ctx.error = perr;
    return false;
  }
  Put(opts, lines);
  return true;
}

void Put(av::Dict& d, const OptionList& list) {
  for (const auto& kv : list) d.Set(kv.first, kv.second);
}

OptionList Entries(const av::Dict& d) {
  OptionList list;
  // The empty key with the ignore-suffix flag matches every entry, and passing the previous entry
  // back continues the walk from there.
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(d.Get(), "", e, AV_DICT_IGNORE_SUFFIX))) list.emplace_back(e->key, e->value);
  return list;
}

// Whole rates print without decimals, others with three: 25/1 gives "25", 30000/1001 gives
// "29.970".
std::string RateText(AVRational r) {
  char buf[64];
  if (r.den == 1)
    std::snprintf(buf, sizeof buf, "%d", r.num);
  else
    std::snprintf(buf, sizeof buf, "%.3f", av_q2d(r));
  return buf;
}

void MakeLayout(int channels, uint64_t mask, AVChannelLayout* out) {
  // Releases what the layout held before it is overwritten, so the caller must pass an initialised
  // or zeroed one.
  av_channel_layout_uninit(out);
  if (mask)
    av_channel_layout_from_mask(out, mask);
  else
    av_channel_layout_default(out, channels);
}

}  // namespace enc
}  // namespace media
