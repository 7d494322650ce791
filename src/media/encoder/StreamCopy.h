// Streams that the iPads of today play as they are: copied into the output, not converted.
#pragma once
#include <string>

#include "encoder/OutputPlan.h"

namespace media {
namespace enc {

struct PlanContext;

// With CopyPlayable: true when the source's video plays as it is and the container takes it; the plan then copies
// it. Otherwise false, with why it is converted in *why when asked.
bool PlanVideoCopy(PlanContext& ctx, OutputPlan* plan, std::string* why = nullptr);
bool PlanAudioCopy(PlanContext& ctx, OutputPlan* plan, std::string* why = nullptr);
// The same for one sound track of the source, into ap.
bool PlanTrackCopy(PlanContext& ctx, const SourceAudio& a, AudioPlan& ap, std::string* why = nullptr);

// Whether the source's video (or sound) plays on the iPads of today as it is, in an MP4.
bool PlaysAsItIs(const SourceInfo& src, bool video);

}  // namespace enc
}  // namespace media
