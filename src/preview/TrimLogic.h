// The effects editor's trim points and what they do to the item's duration effect. Plain logic without any
// window toolkit.
#pragma once
#include <cstdint>
#include <string>

#include "EntyMediaInfo.h"
#include "PlaybackMath.h"

namespace preview {

// The players' arithmetic, which the trim takes its points with.
using playback::BarPosition;
using playback::ReachesEnd;
using playback::SeekTarget;
using playback::ThumbTime;
using playback::TimeText;

// The trim points of the editor and what they do to the item's duration effect.
class TTrim {
 public:
  int64_t Begin = 0;  // µs
  int64_t End = 0;    // µs
  bool CanApply() const { return End > Begin; }

  // The duration effect of the item, made (disabled, all 0) when it has none.
  static profiles::TDurationEft& Ensure(profiles::TMediaInfo& item);
  // Set begin / set end: the trim point takes the thumb time, the effect keeps the bar step.
  void SetBegin(profiles::TMediaInfo& item, int64_t thumbTime, int selStart);
  void SetEnd(profiles::TMediaInfo& item, int64_t thumbTime, int selEnd);
  // Apply: the effect is enabled with StartTime = Begin and Duration = End - Begin.
  void Apply(profiles::TMediaInfo& item) const;
  // Reset: both points 0, the effect released.
  void Reset(profiles::TMediaInfo& item);
  // A stored, enabled trim: the points become its start and end.
  void Load(const profiles::TDurationEft& eft);
};

}  // namespace preview
