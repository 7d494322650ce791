#include "OptionBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "FFEncoder.h"

#include "CommaText.h"
#include "UnitTools.h"

namespace queue {
namespace {

const char* const kIgnoreMe = "ignore_me";
// The choice "as the source" in the sample-rate and channel lists.
const char* const kAsSource = "\u539f\u59cb";  // 原始

bool AsSource(const std::string& value) { return value == kAsSource || value == kIgnoreMe; }

// Lossless encoders keep whatever rate the source has; the others stay within the rates their entry offers.
bool Lossless(const std::string& codec) {
  return codec == "alac" || codec == "flac" || codec.rfind("pcm_", 0) == 0;
}

// A whole text read as a decimal integer: optional leading blanks, an optional sign, digits to the end.
bool ReadInt(const std::string& text, long long& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > INT_MAX) return false;  // far beyond any rate or count; treated as unreadable
  }
  value = negative ? -v : v;
  return true;
}

int IntOr(const std::string& text, int fallback) {
  long long v;
  return ReadInt(text, v) ? static_cast<int>(v) : fallback;
}

// "768K" -> 768000. The number before the first "K"; the fallback (kbit/s) when that is no integer or there is no K,
// or when the rate in bits per second does not fit the record's field.
int BitrateOr(const std::string& text, int fallbackKbit) {
  size_t k = text.find('K');
  long long v;
  if (k == std::string::npos || !ReadInt(text.substr(0, k), v) || v * 1000 > INT_MAX || v * 1000 < INT_MIN)
    return fallbackKbit * 1000;
  return static_cast<int>(v * 1000);
}


std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The direct-play profile copies unless the item changes the picture or the time (crop, watermark, trim).
bool MayCopy(const profiles::TMediaInfo& job) {
  if (!job.Profile || job.Profile->UniqueId != kDirectPlayProfile) return false;
  const bool crop = job.CropEft && job.CropEft->Enabled;
  const bool trim = job.DurationEft && job.DurationEft->Enabled;
  const bool watermark = job.WaterMarkEft && job.WaterMarkEft->Enabled && !job.WaterMarkEft->Text.empty();
  return !crop && !trim && !watermark;
}

}  // namespace

bool DirectPlayCopies(const profiles::TMediaInfo& job, bool video) {
  return MayCopy(job) && (video ? job.VideoPlaysAsIs : job.AudioPlaysAsIs);
}

std::string DirectPlayText(const profiles::TMediaInfo& job) {
  if (!job.Profile || job.Profile->UniqueId != kDirectPlayProfile) return "";
  const bool v = DirectPlayCopies(job, true), a = DirectPlayCopies(job, false);
  if (!v && !a) return "直接复制：无（全部转换）";
  return std::string("直接复制：") + (v ? "视频" : "") + (v && a ? "、" : "") + (a ? "音频" : "");
}

bool WithinRate(const std::string& rate, double max) {
  if (rate.empty()) return false;
  const size_t slash = rate.find('/');
  char* end = nullptr;
  double v = std::strtod(rate.c_str(), &end);
  if (slash != std::string::npos) {
    const double den = std::strtod(rate.c_str() + slash + 1, nullptr);
    v = den > 0 ? v / den : 0;
  }
  return v > 0 && v <= max + 1e-6;
}

bool PathTaken(const std::string& path) {
  // The temporary name a conversion writes under counts too.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec)) ||
         std::filesystem::exists(std::filesystem::symlink_status(media::TemporaryOutputName(path), ec));
}

void BuildInputOptions(const profiles::TMediaInfo& job, media::TInputOptions& io) {
  profiles::TPFTools::InitInputOptions(io);
  io.FileName = job.FileName;
  io.FileFormat.clear();
  if (job.DurationEft && job.DurationEft->Enabled) io.StartTime = job.DurationEft->StartTime;
}

namespace {

// Steps 2 to 8: extension, sound, volume, picture size, aspect, rate, bitrates and codecs as the job has them.
void TakeJobSettings(const profiles::TMediaInfo& job, media::TOutputOptions& oo) {
  oo.FileExt = "." + job.OutExt;
  oo.AudioTracks = job.AudioTracks;
  oo.BurnSubtitle = job.BurnSubtitle;
  oo.AudioChannels = AsSource(job.Channels) ? -1 : IntOr(job.Channels, 2);
  if (AsSource(job.SampleRate)) {
    oo.AudioSampleRate = -1;
    if (job.AudioCodc && job.AudioCodc->SampleRateItems && !Lossless(job.ACodec))
      for (const std::string& item : *job.AudioCodc->SampleRateItems)
        if (IntOr(item, 0) > 0) oo.AudioRates += (oo.AudioRates.empty() ? "" : ",") + item;
  } else {
    oo.AudioSampleRate = IntOr(job.SampleRate, 22050);
  }
  // Percent to the encoder's 256 = unchanged.
  long long vol = static_cast<long long>(job.Volume) * 256 / 100;
  oo.AudioVolume = vol > INT_MAX ? INT_MAX : static_cast<int>(vol);
  oo.FrameSize = job.FrameSize == kIgnoreMe ? job.SourceSize : job.FrameSize;
  // A profile's frame size is what its device takes at most; a smaller source is not enlarged to it.
  oo.FrameSizeCeiling = !oo.FrameSize.empty();
  if (job.Aspect != kIgnoreMe) oo.FrameAspectRatio = job.Aspect;
  if (job.FrameRate != kIgnoreMe) oo.FrameRate = job.FrameRate;
  oo.VideoBitrate = BitrateOr(job.VBitrate, 200);
  oo.AudioBitrate = BitrateOr(job.ABitrate, 64);
  oo.VideoCodec = job.VCodec;
  oo.AudioCodec = job.ACodec;
}

// Step 9: only the first rule that matches; then what the iPad profiles add.
void ApplyCodecRules(const profiles::TMediaInfo& job, media::TOutputOptions& oo) {
  const std::string profileName = job.Profile ? job.Profile->Name : std::string();
  const bool leveled = job.VideoCodc && !job.VideoCodc->Level.empty();
  if (oo.VideoCodec == "libx264") {
    oo.VideoPreset = "libx264-default";
    // 30 is a ceiling, not a rate: a 25p source stays 25p, 50p becomes 25p; a chosen rate up to 30 is kept.
    // An entry with a level gets the level's own ceiling at the output size (60 where it has room).
    if (!WithinRate(oo.FrameRate, 30)) oo.FrameRate.clear();
    if (!leveled) oo.MaxFrameRate = "30";
  } else if (profileName == "DivX") {
    oo.VideoTag = "DIVX";
  } else if (profileName == "MPEG-2" || profileName == "MPEG-1") {
    oo.FrameRate = "25";
    oo.NormType = 1;
    oo.NormDefault = 1;
  } else if (oo.FileExt == ".rm") {
    oo.FrameRate.clear();
    oo.AudioCodec.clear();
  }
  // The rate ceiling of the entry's device or format, as the catalogue gives it.
  if (job.VideoCodc && !job.VideoCodc->MaxFrameRate.empty()) {
    const double max = std::atof(job.VideoCodc->MaxFrameRate.c_str());
    if (max > 0) {
      if (!WithinRate(oo.FrameRate, max)) oo.FrameRate.clear();
      oo.MaxFrameRate = job.VideoCodc->MaxFrameRate;
    }
  }
  // The device's decoder takes so many bits in any one second.
  if (job.VideoCodc && !job.VideoCodc->PeakBitrate.empty()) oo.VideoPeakRate = BitrateOr(job.VideoCodc->PeakBitrate, 0);
  // The level of the H.264 entry bounds the size and picks the profile (Main up to 3.1) that its iPads play.
  if (oo.VideoCodec == "libx264" && leveled) oo.H264Level = job.VideoCodc->Level;
  // Tablets and phones turn with the picture: a portrait clip may take the frame turned.
  if (job.Profile && (job.Profile->Catalog == "iPad" || job.Profile->Catalog == "Apple")) oo.FrameTurns = true;
}

// H.264 level 4.2 (every iPad of today) plays 1080p at 60 fps: its ceiling is 60, and a chosen rate up to it stays.
void ApplyLevelRate(const profiles::TMediaInfo& job, media::TOutputOptions& oo) {
  if (oo.VideoCodec != "libx264" || std::atof(oo.H264Level.c_str()) < 4.15) return;
  oo.FrameRate = job.FrameRate != kIgnoreMe && WithinRate(job.FrameRate, 60) ? job.FrameRate : std::string();
  oo.MaxFrameRate = "60";
}

void AddExtLine(media::TOutputOptions& oo, const std::string& line) {
  oo.ExtOptions += (oo.ExtOptions.empty() ? "" : "\n") + line;
}

// HEVC for the iPads of today (the encoder gives it Main 10): the hvc1 sample entry, which Apple's players
// require; up to 60 fps and within 3840x2160, turned with the picture.
void ApplyHevcRules(media::TOutputOptions& oo) {
  if (oo.VideoCodec != "libx265") return;
  if (oo.FileExt == ".mp4" || oo.FileExt == ".m4v" || oo.FileExt == ".mov") oo.VideoTag = "hvc1";
  if (!WithinRate(oo.FrameRate, 60)) oo.FrameRate.clear();
  oo.MaxFrameRate = "60";
  // x265 writes its own lines to the terminal; the log gets the libraries' messages.
  AddExtLine(oo, "preset=fast");
  AddExtLine(oo, "x265-params=log-level=warning");
  const profiles::TTextList wh = profiles::ReadCommaList(oo.FrameSize, 'x');
  long long w = 0, h = 0;
  if (wh.size() != 2 || !ReadInt(wh[0], w) || !ReadInt(wh[1], h) || w <= 0 || h <= 0) return;
  const long long boxW = w >= h ? 3840 : 2160, boxH = w >= h ? 2160 : 3840;
  if (w <= boxW && h <= boxH) return;
  const double k = std::min(double(boxW) / double(w), double(boxH) / double(h));
  const long long fw = std::max(2LL, std::llround(w * k) / 2 * 2), fh = std::max(2LL, std::llround(h * k) / 2 * 2);
  oo.FrameSize = std::to_string(fw) + "x" + std::to_string(fh);
}

// Step 10: disc targets and their norms (a substring test, as the extension list reads), the Flash containers'
// own codec; then an MPEG-2 program stream for .mpg.
void ApplyContainerRules(const profiles::TMediaInfo& job, media::TOutputOptions& oo) {
  // Whether the frame is fixed follows from the codec, the container and the size (the plan decides).
  if (std::string(".vob.vcd.svcd.dvd.mpg").find(oo.FileExt) != std::string::npos) {
    if (oo.FileExt == ".vcd") oo.Target = 1;
    else if (oo.FileExt == ".svcd") oo.Target = 2;
    else if (oo.FileExt == ".dvd" || oo.FileExt == ".vob") oo.Target = 3;  // a .vob is a DVD program stream
    if (job.VideoCodc) {
      if (job.VideoCodc->Name == "NTSC") {
        oo.NormType = 2;
        oo.NormDefault = 2;
      } else if (job.VideoCodc->Name == "PAL") {
        oo.NormType = 1;
        oo.NormDefault = 1;
      }
    }
  } else if (std::string(".flv.swf").find(oo.FileExt) != std::string::npos) {
    // The container's own default codec. A preset chosen for the codec named before (libx264's B-frames) would
    // make that codec fail to open, so it goes with it.
    oo.VideoCodec.clear();
    oo.VideoPreset.clear();
    // Nor does the H.264 level: the ceiling of 30 stays without it.
    if (!oo.H264Level.empty()) {
      oo.H264Level.clear();
      oo.MaxFrameRate = "30";
    }
  }
  // MPEG-2 video in an .mpg goes into an MPEG-2 program stream, not an MPEG-1 system stream, with the DVD's
  // decoder buffer so players know how much to hold.
  if ((oo.FileExt == ".mpg" || oo.FileExt == ".mpeg") && oo.VideoCodec == "mpeg2video" && oo.Target == 0) {
    oo.FileFormat = "vob";
    if (oo.VideoBufSize <= 0 && oo.VideoMaxRate <= 0) {
      oo.VideoBufSize = 1835008;
      oo.VideoMaxRate = std::max(9800000, oo.VideoBitrate > 0 ? oo.VideoBitrate * 2 : 0);
    }
  }
}

// The longest start of text that is at most bytes long and does not cut a UTF-8 character.
std::string Utf8Prefix(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// Step 13: outputDir/<source name>_(new)_<4 letters>.<ext>, never the name of an existing file.
std::string OutputFileName(const profiles::TMediaInfo& job, const std::string& outputDir, const std::string& ext) {
  std::string dir = outputDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  else if (dir.empty()) dir = "/";
  std::string source = job.SourceName.empty() ? BaseName(job.FileName) : job.SourceName;
  // The name, with the temporary one's ending, must fit the file system's limit: the source's part gives way.
  const size_t fixed = std::string("_(new)_").size() + 4 + ext.size() +
                       (media::TemporaryOutputName("x").size() - 1);
  long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  source = Utf8Prefix(source, static_cast<size_t>(limit) > fixed ? static_cast<size_t>(limit) - fixed : 1);
  const std::string stem = dir + source + "_(new)_";
  std::string name;
  do {
    name = stem + profiles::TPFTools::RandomSuffix() + ext;
  } while (PathTaken(name));
  return name;
}

// Step 14: margins in percent of the picture as displayed, which is what the editor's masks show; the encoder turns
// them into pixels of the source (percentages of the output frame cut the wrong amount from a smaller source).
void ApplyCrop(const profiles::TMediaInfo& job, media::TOutputOptions& oo, TBuildNotes& notes) {
  if (!job.CropEft || !job.CropEft->Enabled) return;
  if (!oo.DisableVideo && !job.SourceSize.empty()) {
    oo.CropTopPct = job.CropEft->Top;
    oo.CropBottomPct = job.CropEft->Bottom;
    oo.CropLeftPct = job.CropEft->Left;
    oo.CropRightPct = job.CropEft->Right;
  } else {
    notes.CropSkipped = true;
    notes.Message = "crop skipped: the item has no picture";
  }
}

// The direct-play profile copies what the iPads of today play as it is; the entries' codecs convert the rest.
void ApplyDirectPlay(const profiles::TMediaInfo& job, media::TOutputOptions& oo) { oo.CopyPlayable = MayCopy(job); }

// The iPads of today play AC-3 and E-AC-3: their profiles keep surround sound beside its stereo version.
void ApplySurround(const profiles::TMediaInfo& job, media::TOutputOptions& oo) {
  if (!job.Profile) return;
  const std::string& id = job.Profile->UniqueId;
  oo.SurroundBeside = id == kDirectPlayProfile || id == "ipad-hevc-4k" || id == "ipad-h264-1080p60";
}

}  // namespace

TBuildNotes BuildOutputOptions(const profiles::TMediaInfo& job, const std::string& outputDir,
                               media::TOutputOptions& oo) {
  TBuildNotes notes;
  profiles::TPFTools::InitOutputOptions(oo);
  TakeJobSettings(job, oo);
  ApplyCodecRules(job, oo);
  ApplyLevelRate(job, oo);
  ApplyHevcRules(oo);
  ApplyContainerRules(job, oo);
  ApplySurround(job, oo);
  // How the picture fits the frame.
  oo.Zoom = job.Zoom;
  // A sound-only profile keeps the video settings of a profile applied before it; without this, a WAV or MP3
  // output would be asked for a video stream it cannot hold.
  if (job.Profile && job.Profile->VCodecs.empty()) {
    oo.DisableVideo = true;
    oo.VideoCodec.clear();
    oo.VideoPreset.clear();
  }
  // 11: the trim
  if (job.DurationEft && job.DurationEft->Enabled) oo.Duration = job.DurationEft->Duration;
  // 12: the watermark is drawn there
  oo.VideoOutputHook = true;
  oo.FileName = OutputFileName(job, outputDir, oo.FileExt);
  ApplyCrop(job, oo, notes);
  ApplyDirectPlay(job, oo);
  return notes;
}

}  // namespace queue
