// The estimated output size of an item, from its bitrates and the length it will convert.
#pragma once
#include <cstdint>

#include "EntyMediaInfo.h"

namespace queue {

// Replaces "default" bitrates of the job by the given entries' defaults (when there is an entry), then returns
// (video kbit/s ÷ 8 + audio kbit/s ÷ 8) × seconds × 1024 bytes. The length is the trim's when one is applied, else
// the source duration; an unapplied trim gives 0.
int64_t EstimateOutputSize(profiles::TMediaInfo& job, const profiles::TVideoCodc* videoEntry,
                           const profiles::TAudioCodc* audioEntry);

}  // namespace queue
