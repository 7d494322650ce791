#include "SizeEstimate.h"

#include <string>

#include "CommaText.h"

namespace queue {
namespace {

// The number before the first "K", or fallback when that part is not an integer.
long long KiloPart(const std::string& text, long long fallback) {
  long long v = 0;
  return profiles::TryParseInt(text.substr(0, text.find('K')), v) ? v : fallback;
}

}  // namespace

int64_t EstimateOutputSize(profiles::TMediaInfo& job, const profiles::TVideoCodc* videoEntry,
                           const profiles::TAudioCodc* audioEntry) {
  if (job.VBitrate == "default" && videoEntry) job.VBitrate = videoEntry->Bitrate;
  if (job.ABitrate == "default" && audioEntry) job.ABitrate = audioEntry->Bitrate;

  const int64_t v = job.VBitrate.empty() ? 0 : KiloPart(job.VBitrate, 0) / 8;
  const int64_t a = KiloPart(job.ABitrate, 192) / 8;

  int64_t seconds = 0;
  if (!job.DurationEft)
    seconds = job.SourceDuration > 0 ? job.SourceDuration / 1000000 : 0;
  else if (job.DurationEft->Enabled && job.DurationEft->Duration > 0)
    seconds = job.DurationEft->Duration / 1000000;
  return (v + a) * seconds * 1024;
}

}  // namespace queue
