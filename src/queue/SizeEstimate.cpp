#include "SizeEstimate.h"

#include "OptionBuilder.h"

#include <climits>
#include <limits>
#include <string>

namespace queue {
namespace {

// The kbit/s number before the first "K"; false when that part is no integer (or there is no K).
bool KbitBeforeK(const std::string& text, long long& value) {
  size_t k = text.find('K');
  if (k == std::string::npos || k == 0) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') negative = text[i++] == '-';
  if (i == k) return false;
  long long v = 0;
  for (; i < k; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > INT_MAX) return false;
  }
  value = negative ? -v : v;
  return true;
}

struct TSourceStreams {
  bool Known = false;  // the source was probed
  bool Video = false;
  bool Audio = false;
};

// The stream lines of the probe's information text: "Stream #0:1(eng): Audio: aac ...".
TSourceStreams StreamsOf(const std::string& infoText) {
  TSourceStreams s;
  s.Known = !infoText.empty();
  size_t begin = 0;
  while (begin < infoText.size()) {
    size_t end = infoText.find('\n', begin);
    if (end == std::string::npos) end = infoText.size();
    const std::string line = infoText.substr(begin, end - begin);
    begin = end + 1;
    if (line.compare(0, 8, "Stream #") != 0) continue;
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    if (line.compare(colon + 2, 7, "Video: ") == 0) s.Video = true;
    if (line.compare(colon + 2, 7, "Audio: ") == 0) s.Audio = true;
  }
  return s;
}

}  // namespace

int64_t EstimateOutputSize(profiles::TMediaInfo& job, const profiles::TVideoCodc* video,
                           const profiles::TAudioCodc* audio) {
  if (job.VBitrate == "default" && video) job.VBitrate = video->Bitrate;
  if (job.ABitrate == "default" && audio) job.ABitrate = audio->Bitrate;

  long long v = 0;
  if (!job.VBitrate.empty() && KbitBeforeK(job.VBitrate, v)) v /= 8;
  else v = 0;
  long long a = 192;
  KbitBeforeK(job.ABitrate, a);
  a /= 8;
  // A stream copied as it is keeps its own rate.
  if (DirectPlayCopies(job, true) && job.SourceVKbit > 0) v = job.SourceVKbit / 8;
  if (DirectPlayCopies(job, false) && job.SourceAKbit > 0) a = job.SourceAKbit / 8;

  const TSourceStreams source = StreamsOf(job.InfoText);
  const bool videoOut = !(job.Profile && job.Profile->VCodecs.empty()) && (!source.Known || source.Video);
  const bool audioOut = !(job.Profile && job.Profile->ACodecs.empty()) && (!source.Known || source.Audio);
  // A negative rate is a broken text, not a smaller file.
  const int64_t bytesPerSecond = ((videoOut && v > 0) ? v : 0) + ((audioOut && a > 0) ? a : 0);

  int64_t seconds = 0;
  if (!job.DurationEft) {
    seconds = job.SourceDuration > 0 ? job.SourceDuration / 1000000 : 0;
  } else if (job.DurationEft->Enabled && job.DurationEft->Duration > 0) {
    seconds = job.DurationEft->Duration / 1000000;
  }
  // A declared duration of centuries must still give a (huge) size, not a wrapped negative one.
  int64_t bytes = 0;
  if (__builtin_mul_overflow(bytesPerSecond, seconds, &bytes) || __builtin_mul_overflow(bytes, int64_t{1024}, &bytes))
    return std::numeric_limits<int64_t>::max();
  return bytes;
}

}  // namespace queue
