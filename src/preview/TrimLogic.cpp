/*
 * Holds two trim points in microseconds and carries them to and from an item's duration effect,
 * which is created on first use; setting a point stores only its bar step there, and Apply writes
 * the times.
 */
#include "TrimLogic.h"

namespace preview {

profiles::TDurationEft& TTrim::Ensure(profiles::TMediaInfo& item) {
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

// Points 2000000 and 5000000 give a Duration of 3000000. The order is not checked here; CanApply
// tells beforehand.
void TTrim::Apply(profiles::TMediaInfo& item) const {
  profiles::TDurationEft& eft = Ensure(item);
  eft.Enabled = true;
  eft.StartTime = Begin;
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
