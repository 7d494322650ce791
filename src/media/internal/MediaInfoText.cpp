/*
 * Turns an opened AVFormatContext into lines of plain text, read-only, from container facts down
 * to single streams. BuildInfoText writes the container fields, then tags, programs, chapters and
 * streams, and last the subtitle files found beside the source; it takes each stream's details
 * from StreamDescription, which in turn asks StreamRotation whether a turn is worth stating.
 * Container fields with no known value read "N/A" or "unknown", while unknown stream details are
 * mostly left out. Names and tag values pass through OneLine first, because readers take the
 * result apart line by line.
 */
#include "internal/MediaInfoText.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include "encoder/SubtitleText.h"

namespace media {
namespace av {

namespace {

const char* const kEol = "\r\n";

// The format must consume exactly one double; a result longer than 63 characters is cut off.
std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// As FFmpeg shows rates: 25, 29.97, 23.98, 90k.
std::string RateText(AVRational r) {
  // An unset rate such as 0/0 gives an empty text, which tells StreamDescription to leave out the
  // fps part.
  if (r.num <= 0 || r.den <= 0) return "";
  double v = av_q2d(r);
  // Rounding to whole hundredths picks the form: 30000/1001 gives 2997, not a multiple of 100, so
  // "29.97"; 25 gives 2500, so "25"; 90000 gives 9000000, a multiple of 100000, so "90k".
  uint64_t hundredths = static_cast<uint64_t>(std::llround(v * 100));
  if (hundredths % 100) return Fmt("%3.2f", v);
  if (hundredths % (100 * 1000)) return Fmt("%1.0f", v);
  return Fmt("%1.0fk", v / 1000);
}

std::string Kbps(int64_t bitRate) { return std::to_string(bitRate / 1000) + " kb/s"; }

std::string Seconds(int64_t us) {
  char buf[48];
  // The sign is written apart from the digits because whole seconds alone would lose it: -500000
  // has 0 whole seconds, yet must read "-0.500000 s".
  std::snprintf(buf, sizeof buf, "%s%" PRId64 ".%06d s", us < 0 ? "-" : "", static_cast<int64_t>(std::llabs(us) / AV_TIME_BASE),
                static_cast<int>(std::llabs(us) % AV_TIME_BASE));
  return buf;
}

// A file name or a tag may hold line breaks and other control characters; shown escaped, each stays on its own
// line and can never pass for another line of the text ("Format Name: ", "Stream #0:0: Video: ").
std::string OneLine(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      // The cast matters where char is signed: bytes of 0x80 and above would be negative and so
      // count as control characters. With it, UTF-8 text passes through unchanged.
      out += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Accepts null, which std::string's constructor does not.
std::string OneLine(const char* s) { return OneLine(std::string(s ? s : "")); }

// Asks the file system first, with an error_code so that a name that is no regular file does not
// throw, then the open I/O context. Returns -1 when neither knows, which BuildInfoText shows as
// "N/A".
int64_t FileSize(const AVFormatContext* ic, const std::string& fileName) {
  std::error_code ec;
  auto n = std::filesystem::file_size(fileName, ec);
  if (!ec) return static_cast<int64_t>(n);
  if (ic->pb) {
    int64_t s = avio_size(ic->pb);
    if (s >= 0) return s;
  }
  return -1;
}

}  // namespace

std::string SizeText(int64_t bytes) {
  std::string t = std::to_string(bytes) + " bytes";
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes);
  int u = -1;
  // Stops at TB, the last unit, however large the value. Below 1024 bytes u stays -1 and no
  // bracket is added; 12345 is divided once, giving "12.06 KB".
  while (v >= 1024.0 && u < 3) {
    v /= 1024.0;
    ++u;
  }
  if (u >= 0) t += " (" + Fmt("%.2f", v) + " " + units[u] + ")";
  return t;
}

int StreamRotation(const AVStream* st) {
  const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (!m) return 0;
  // FFmpeg reports the matrix angle counter-clockwise, so the sign is turned to get clockwise
  // degrees. A matrix with no usable scale yields NaN, which has to be caught before the
  // conversion to an integer below.
  double theta = -std::round(av_display_rotation_get(reinterpret_cast<const int32_t*>(m)));
  if (std::isnan(theta)) return 0;
  // Folds the angle into 0 to 359: -90 has a floor of -1 and becomes 270, and 360 becomes 0. The
  // small bias absorbs floating-point error just below a full turn.
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  int deg = static_cast<int>(std::lround(theta));
  // Only exact quarter turns after rounding count; a matrix turned by, say, 45 degrees is treated
  // as upright.
  if (deg == 90 || deg == 180 || deg == 270) return deg;
  return 0;
}

std::string StreamDescription(const AVStream* st) {
  const AVCodecParameters* par = st->codecpar;
  const char* codec = avcodec_get_name(par->codec_id);
  const char* profile = par->profile != FF_PROFILE_UNKNOWN ? avcodec_profile_name(par->codec_id, par->profile)
                                                           : nullptr;
  std::string s;
  switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
      // The codec, pixel format and size come first, one token each: readers split this line at commas and blanks.
      const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
      // An unnamed pixel format still fills its place as "unknown", so that the size stays the
      // third token.
      s = std::string("Video: ") + codec + ", " + (pix ? pix : "unknown") + ", " + std::to_string(par->width) +
          "x" + std::to_string(par->height);
      // The container's sample aspect ratio wins over the codec's when it is set.
      AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
      if (sar.num > 0 && sar.den > 0 && par->width > 0 && par->height > 0) {
        int dn = 0, dd = 0;
        // Display aspect is width x SAR reduced to lowest terms: 720x576 with SAR 16:15 gives
        // 11520:8640, so 4:3. The products are formed in 64 bits because an int could overflow
        // with large SAR terms.
        av_reduce(&dn, &dd, static_cast<int64_t>(par->width) * sar.num, static_cast<int64_t>(par->height) * sar.den,
                  1024 * 1024);
        s += " [SAR " + std::to_string(sar.num) + ":" + std::to_string(sar.den) + " DAR " + std::to_string(dn) +
             ":" + std::to_string(dd) + "]";
      }
      if (profile) s += std::string(", profile ") + profile;
      std::string fps = RateText(st->avg_frame_rate);
      if (!fps.empty()) s += ", " + fps + " fps";
      if (par->bit_rate > 0) s += ", " + Kbps(par->bit_rate);
      // Stated as ffprobe states it: counter-clockwise degrees of the display matrix.
      if (StreamRotation(st)) {
        // A non-zero StreamRotation guarantees that the matrix exists and its angle is a number,
        // so neither is tested again. The sign is the opposite of StreamRotation's: a picture to
        // be turned 90 clockwise reads "rotation of -90 degrees".
        const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
        long deg = std::lround(av_display_rotation_get(reinterpret_cast<const int32_t*>(m)));
        s += ", rotation of " + std::to_string(deg) + " degrees";
      }
      if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) s += ", attached picture";
      break;
    }
    case AVMEDIA_TYPE_AUDIO: {
      s = std::string("Audio: ") + codec;
      if (profile) s += std::string(" (") + profile + ")";
      if (par->sample_rate > 0) s += ", " + std::to_string(par->sample_rate) + " Hz";
      char layout[128] = {0};
      // A layout that cannot be described returns a negative code and is left out.
      if (par->ch_layout.nb_channels > 0 && av_channel_layout_describe(&par->ch_layout, layout, sizeof layout) > 0)
        s += std::string(", ") + layout;
      const char* sfmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(par->format));
      if (sfmt) s += std::string(", ") + sfmt;
      if (par->bit_rate > 0) s += ", " + Kbps(par->bit_rate);
      break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
      s = std::string("Subtitle: ") + codec;
      break;
    case AVMEDIA_TYPE_DATA:
      s = std::string("Data: ") + codec;
      break;
    case AVMEDIA_TYPE_ATTACHMENT:
      s = std::string("Attachment: ") + codec;
      break;
    default:
      s = std::string("Unknown: ") + codec;
      break;
  }
  return s;
}

std::string BuildInfoText(const AVFormatContext* ic, const std::string& fileName) {
  std::string t;
  auto line = [&t](const std::string& l) { t += l + kEol; };
  line("File Name: " + OneLine(fileName));
  line(std::string("Format Name: ") + (ic->iformat && ic->iformat->name ? ic->iformat->name : "unknown"));
  line(std::string("Format Long Name: ") +
       (ic->iformat && ic->iformat->long_name ? ic->iformat->long_name : "unknown"));
  int64_t size = FileSize(ic, fileName);
  line("File Size: " + (size >= 0 ? SizeText(size) : std::string("N/A")));
  line("Duration: " + (ic->duration != AV_NOPTS_VALUE ? FormatTime(ic->duration) : std::string("N/A")));
  line("Bit Rate: " + (ic->bit_rate > 0 ? Kbps(ic->bit_rate) : std::string("N/A")));
  line("Start Time: " + (ic->start_time != AV_NOPTS_VALUE ? Seconds(ic->start_time) : std::string("N/A")));

  const AVDictionaryEntry* e = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry; passing the previous entry back
  // continues the walk until null.
  while ((e = av_dict_get(ic->metadata, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr)
    line("Metadata: " + OneLine(e->key) + ": " + OneLine(e->value));

  for (unsigned i = 0; i < ic->nb_programs; ++i) {
    const AVProgram* p = ic->programs[i];
    std::string l = "Program " + std::to_string(p->id);
    const AVDictionaryEntry* name = av_dict_get(p->metadata, "service_name", nullptr, 0);
    if (name) l += std::string(" ") + OneLine(name->value);
    l += ": streams";
    for (unsigned k = 0; k < p->nb_stream_indexes; ++k) l += (k ? ", #0:" : " #0:") + std::to_string(p->stream_index[k]);
    if (p->nb_stream_indexes == 0) l += " none";
    line(l);
  }

  for (unsigned i = 0; i < ic->nb_chapters; ++i) {
    const AVChapter* c = ic->chapters[i];
    // Each chapter has its own time base, so its times are converted to microseconds before
    // formatting.
    std::string l = "Chapter #0:" + std::to_string(i) + ": start " + FormatTime(ToMicros(c->start, c->time_base)) +
                    ", end " + FormatTime(ToMicros(c->end, c->time_base));
    const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0);
    if (title) l += std::string(", ") + OneLine(title->value);
    line(l);
  }

  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVStream* st = ic->streams[i];
    std::string l = "Stream #0:" + std::to_string(i);
    const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0);
    if (lang && lang->value[0]) l += std::string("(") + OneLine(lang->value) + ")";
    l += ": " + StreamDescription(st);
    // Which sound or subtitle track is which: the default one and the names the source gives them.
    const AVMediaType type = st->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE) {
      if (st->disposition & AV_DISPOSITION_DEFAULT) l += ", default";
      const AVDictionaryEntry* title = av_dict_get(st->metadata, "title", nullptr, 0);
      if (title && title->value[0]) l += std::string(", \"") + OneLine(title->value) + "\"";
    }
    line(l);
  }
  // Subtitle files beside the source, which a conversion adds as tracks.
  for (const enc::SidecarSubtitle& f : enc::FindSidecarSubtitles(fileName)) {
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is
    // kept. The extension below relies on the same wrap.
    const std::string name = f.path.substr(f.path.find_last_of('/') + 1);
    std::string ext = name.substr(name.find_last_of('.') + 1);
    // Lower case lets "MOVIE.ASS" match too; tolower is undefined for negative char values, hence
    // the cast.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Anything other than ass, ssa or vtt is reported as subrip.
    const char* codec = ext == "ass" || ext == "ssa" ? "ass" : ext == "vtt" ? "webvtt" : "subrip";
    line("Stream file " + OneLine(name) + (f.language.empty() ? "" : "(" + f.language + ")") + ": Subtitle: " + codec);
  }
  return t;
}

}  // namespace av
}  // namespace media
