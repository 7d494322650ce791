#include "SizeEstimate.h"

#include <climits>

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

  int64_t seconds = 0;
  if (!job.DurationEft) {
    seconds = job.SourceDuration > 0 ? job.SourceDuration / 1000000 : 0;
  } else if (job.DurationEft->Enabled && job.DurationEft->Duration > 0) {
    seconds = job.DurationEft->Duration / 1000000;
  }
  return static_cast<int64_t>(v + a) * seconds * 1024;
}

}  // namespace queue
