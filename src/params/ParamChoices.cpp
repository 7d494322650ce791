/*
 * Converts between stored job values and list positions without touching any control. Lookups
 * report a missing entry as -1 or false and leave the output argument unchanged, so a caller can
 * pass a job field directly.
 */
#include "ParamChoices.h"

#include <climits>

namespace params {

namespace {
const char kDefault[] = "default";
}

int QualityOf(const profiles::TChoiceList& bitrates, const std::string& bitrate, const std::string& defaultBitrate) {
  if (!bitrates || bitrates->empty()) return -1;
  const int pos = profiles::IndexOfText(bitrates, bitrate);
  // The position is tested before the default. With 400, 800, 1200 and default 800, the value 400
  // is low, 1200 high, 800 normal and 1000 custom. A default that is itself the first entry shows
  // as low, and so does the sole entry of a one-item list.
  if (pos == 0) return qLow;
  if (pos >= 0 && pos == static_cast<int>(bitrates->size()) - 1) return qHigh;
  // "default" stands for the entry's own default until the item list's estimate replaces it.
  if (bitrate == defaultBitrate || bitrate == kDefault) return qNormal;
  return qCustom;
}

bool ApplyQuality(const profiles::TChoiceList& bitrates, int quality, std::string& bitrate) {
  if (!bitrates || bitrates->empty()) return false;
  switch (quality) {
    case qHigh: bitrate = bitrates->back(); return true;
    case qNormal: bitrate = kDefault; return true;
    case qLow: bitrate = bitrates->front(); return true;
    default: return false;
  }
}

int PositionOfValue(const profiles::TChoiceList& data, const std::string& value) {
  return profiles::IndexOfText(data, value);
}

bool ValueOfText(const profiles::TChoiceList& items, const profiles::TChoiceList& data, const std::string& text,
                 std::string& value) {
  // A text that is not found gives -1, which ValueAt rejects, so no separate test is needed.
  return ValueAt(data, profiles::IndexOfText(items, text), value);
}

bool ValueAt(const profiles::TChoiceList& data, int position, std::string& value) {
  if (!data || position < 0 || position >= static_cast<int>(data->size())) return false;
  value = (*data)[static_cast<size_t>(position)];
  return true;
}

int VolumeOfText(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != '%') digits += c;
  long long v = 0;
  // The range is checked before the cast to int, so a number too large for int gives 100 and not a
  // wrapped value.
  if (!profiles::TryParseInt(digits, v) || v < INT_MIN || v > INT_MAX) return 100;
  return static_cast<int>(v);
}

}  // namespace params
