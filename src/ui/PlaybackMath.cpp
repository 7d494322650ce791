/*
 * Converts between media time and seek-bar steps, and cuts time texts for display.
 */
#include "PlaybackMath.h"

#include <cmath>

#include "UnitTools.h"

namespace playback {

std::string TimeText(int64_t us) { return profiles::TPFTools::MicrosecondsToText(us).substr(0, 8); }

int64_t SeekTarget(int64_t duration, int position, int maximum) {
  if (maximum <= 0) return 0;
  const int64_t product = duration * static_cast<int64_t>(position);
  const int64_t m = maximum;
  // Rounding up offsets the truncation in BarPosition. With duration 1000 and maximum 300,
  // position 1 gives 4, and 4 * 300 / 1000 is 1 again; a truncated 3 would fall back to 0.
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

}  // namespace playback
