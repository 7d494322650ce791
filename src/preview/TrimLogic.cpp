/*
 * Converts between seek-bar steps and media time, and keeps two trim points in step with an item's
 * duration effect. SetBegin and SetEnd record the points, Apply writes them to the effect as start
 * and length, and Load turns a stored effect back into points.
 */
#include "TrimLogic.h"

#include <cmath>

#include "UnitTools.h"

namespace preview {

std::string TimeText(int64_t us) { return profiles::TPFTools::MicrosecondsToText(us).substr(0, 8); }

int64_t SeekTarget(int64_t duration, int position, int maximum) {
  if (maximum <= 0) return 0;
  const int64_t product = duration * static_cast<int64_t>(position);
  const int64_t m = maximum;
  // For 1000 µs, position 1 of 3 gives (1000 + 2) / 3 = 334, which BarPosition maps back to 1; 333
  // would map to 0. Division of a negative product truncates toward zero, which already rounds up.
  return product >= 0 ? (product + m - 1) / m : product / m;
}

int BarPosition(int64_t pts, int maximum, int64_t duration) {
  if (duration <= 0) return 0;
  return static_cast<int>(pts * static_cast<int64_t>(maximum) / duration);
}

int64_t ThumbTime(int position, int maximum, int64_t duration) {
  if (maximum <= 0) return 0;
  return static_cast<int64_t>(std::llround(static_cast<double>(position) / maximum * static_cast<double>(duration)));
}

profiles::TDurationEft& TTrim::Ensure(profiles::TMediaInfo& item) {
  // An existing effect is kept, so setting one end does not lose the other.
  if (!item.DurationEft) item.DurationEft = std::make_unique<profiles::TDurationEft>();
  return *item.DurationEft;
}

void TTrim::SetBegin(profiles::TMediaInfo& item, int64_t thumbTime, int selStart) {
  Begin = thumbTime;
  Ensure(item).SelStart = selStart;
}

void TTrim::SetEnd(profiles::TMediaInfo& item, int64_t thumbTime, int selEnd) {
  End = thumbTime;
  Ensure(item).SelEnd = selEnd;
}

void TTrim::Apply(profiles::TMediaInfo& item) const {
  profiles::TDurationEft& eft = Ensure(item);
  eft.Enabled = true;
  eft.StartTime = Begin;
  // Points at 2000000 and 5000000 give a Duration of 3000000; Load adds StartTime back to recover
  // the end.
  eft.Duration = End - Begin;
}

void TTrim::Reset(profiles::TMediaInfo& item) {
  Begin = 0;
  End = 0;
  item.DurationEft.reset();
}

void TTrim::Load(const profiles::TDurationEft& eft) {
  Begin = eft.StartTime;
  End = eft.StartTime + eft.Duration;
}

}  // namespace preview
