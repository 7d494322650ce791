#include "OptionBuilder.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "CommaText.h"
#include "UnitTools.h"

namespace queue {
namespace {

const char* const kIgnoreMe = "ignore_me";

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


// (trunc(dim × pct ÷ 100) div 2) × 2: an even pixel count, rounded down.
int CropPixels(int dim, double pct) {
  double v = std::trunc(static_cast<double>(dim) * pct / 100.0);
  if (!(v > INT_MIN && v < INT_MAX)) return -1;  // NaN or absurd percentages: leave the margin unset
  return (static_cast<int>(v) / 2) * 2;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool PathTaken(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

void BuildInputOptions(const profiles::TMediaInfo& job, media::TInputOptions& io) {
  profiles::TPFTools::InitInputOptions(io);
  io.FileName = job.FileName;
  io.FileFormat.clear();
  if (job.DurationEft && job.DurationEft->Enabled) io.StartTime = job.DurationEft->StartTime;
}

TBuildNotes BuildOutputOptions(const profiles::TMediaInfo& job, const std::string& outputDir,
                               media::TOutputOptions& oo) {
  TBuildNotes notes;
  // 1
  profiles::TPFTools::InitOutputOptions(oo);
  // 2
  oo.FileExt = "." + job.OutExt;
  // 3
  oo.AudioChannels = IntOr(job.Channels, 2);
  oo.AudioSampleRate = IntOr(job.SampleRate, 22050);
  // 4: percent to the encoder's 256 = unchanged
  long long vol = static_cast<long long>(job.Volume) * 256 / 100;
  oo.AudioVolume = vol > INT_MAX ? INT_MAX : static_cast<int>(vol);
  // 5
  oo.FrameSize = job.FrameSize == kIgnoreMe ? job.SourceSize : job.FrameSize;
  // 6
  if (job.Aspect != kIgnoreMe) oo.FrameAspectRatio = job.Aspect;
  if (job.FrameRate != kIgnoreMe) oo.FrameRate = job.FrameRate;
  // 7
  oo.VideoBitrate = BitrateOr(job.VBitrate, 200);
  oo.AudioBitrate = BitrateOr(job.ABitrate, 64);
  // 8
  oo.VideoCodec = job.VCodec;
  oo.AudioCodec = job.ACodec;
  // 9: only the first rule that matches
  const std::string profileName = job.Profile ? job.Profile->Name : std::string();
  if (oo.VideoCodec == "libx264") {
    oo.VideoPreset = "libx264-default";
    oo.FrameRate = "30";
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
  // 10: a substring test, as the extension list reads
  if (std::string(".vob.vcd.svcd.dvd.mpg").find(oo.FileExt) != std::string::npos) {
    if (oo.FileExt == ".vcd") oo.Target = 1;
    else if (oo.FileExt == ".svcd") oo.Target = 2;
    else if (oo.FileExt == ".dvd") oo.Target = 3;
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
  }
  // A sound-only profile keeps the video settings of a profile applied before it; without this, a WAV or MP3
  // output would be asked for a video stream it cannot hold.
  if (job.Profile && job.Profile->VCodecs.empty()) {
    oo.DisableVideo = true;
    oo.VideoCodec.clear();
    oo.VideoPreset.clear();
  }
  // 11
  if (job.DurationEft && job.DurationEft->Enabled) oo.Duration = job.DurationEft->Duration;
  // 12: the watermark is drawn there
  oo.VideoOutputHook = true;
  // 13: never reuse the name of an existing file
  std::string dir = outputDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  else if (dir.empty()) dir = "/";
  const std::string source = job.SourceName.empty() ? BaseName(job.FileName) : job.SourceName;
  const std::string stem = dir + source + "_(new)_";
  do {
    oo.FileName = stem + profiles::TPFTools::RandomSuffix() + oo.FileExt;
  } while (PathTaken(oo.FileName));
  // 14: margins in pixels of the output frame size
  if (job.CropEft && job.CropEft->Enabled) {
    profiles::TTextList parts = profiles::ReadCommaList(oo.FrameSize, 'x');
    long long w = 0, h = 0;
    if (parts.size() >= 2 && ReadInt(parts[0], w) && ReadInt(parts[1], h)) {
      oo.CropTop = CropPixels(static_cast<int>(h), job.CropEft->Top);
      oo.CropBottom = CropPixels(static_cast<int>(h), job.CropEft->Bottom);
      oo.CropLeft = CropPixels(static_cast<int>(w), job.CropEft->Left);
      oo.CropRight = CropPixels(static_cast<int>(w), job.CropEft->Right);
    } else {
      notes.CropSkipped = true;
      notes.Message = "crop skipped: the frame size \"" + oo.FrameSize + "\" is not WIDTHxHEIGHT";
    }
  }
  return notes;
}

}  // namespace queue
