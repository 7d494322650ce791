// The item's estimate of its output size, from its bitrates and the length to be converted. Plain logic, no Qt.
#pragma once
#include <cstdint>

#include "EntyMediaInfo.h"

namespace queue {

// Replaces a "default" video (audio) bitrate of the job by the Bitrate of the given entry (when one is given), then
// returns (video kbit/s ÷ 8 + audio kbit/s ÷ 8) × seconds × 1024 bytes. The video rate is 0 when VBitrate is empty
// or has no integer before its first "K"; the audio rate falls back to 192 kbit/s. Seconds: the source duration
// without a trim, the trim's Duration when it is applied and positive, 0 for any other trim.
// Only the streams that the output will have count: none of a kind the profile does not offer (a sound-only
// profile keeps the video settings of one applied before it) or that the probed source does not hold. The result
// is never negative and stops at the largest 64-bit number instead of overflowing.
int64_t EstimateOutputSize(profiles::TMediaInfo& job, const profiles::TVideoCodc* video,
                           const profiles::TAudioCodc* audio);

}  // namespace queue
