// Playback and trim arithmetic of the preview frame and the effects editor: time texts, the seek bar's
// steps against media time, the end of playback, and the trim points with the item's duration effect. Plain
// logic without any window toolkit.
#pragma once
#include <cstdint>
#include <string>

#include "EntyMediaInfo.h"

namespace preview {

// What the players show of a media time: hours, minutes and seconds (the first 8 characters of the full text).
std::string TimeText(int64_t us);

// The media time a seek-bar position stands for, duration * position / maximum in 64-bit integers, rounded up,
// so that the bar position of that time is the position itself; 0 when the maximum is 0 or less.
int64_t SeekTarget(int64_t duration, int position, int maximum);
// The seek-bar position of a media time, pts * maximum / duration in 64-bit integers, truncated.
int BarPosition(int64_t pts, int maximum, int64_t duration);
// The editor's thumb time: position / maximum * duration rounded to the nearest microsecond; 0 while maximum <= 0.
int64_t ThumbTime(int position, int maximum, int64_t duration);
// A position report at or after a known duration is the end of playback.
inline bool ReachesEnd(int64_t pts, int64_t duration) { return duration > 0 && pts >= duration; }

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
