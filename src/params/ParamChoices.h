// How the parameter panels turn job values into list positions and back. Plain logic, no Qt.
#pragma once
#include <string>

#include "CommaText.h"

namespace params {

// The four fixed entries of the quick panel's quality lists, by position.
enum TQuality { qHigh = 0, qNormal = 1, qLow = 2, qCustom = 3 };

// The quality a bitrate shows as: low when it is the first entry of the list, high when it is the last, normal when
// it equals the entry's default (or is "default"), custom otherwise. -1 when the list is absent or empty.
int QualityOf(const profiles::TChoiceList& bitrates, const std::string& bitrate, const std::string& defaultBitrate);

// Writes into bitrate what a chosen quality stands for: the last entry, "default", the first entry; custom leaves it.
// False when nothing was written (custom, an unknown position, an absent or empty list).
bool ApplyQuality(const profiles::TChoiceList& bitrates, int quality, std::string& bitrate);

// Position of a value in a value list, as the position to select in its display list; -1 when absent.
int PositionOfValue(const profiles::TChoiceList& data, const std::string& value);

// The value paired with a display text: found in items (ignoring case), taken from data at that position.
// False when the text is not there or the value list is too short.
bool ValueOfText(const profiles::TChoiceList& items, const profiles::TChoiceList& data, const std::string& text,
                 std::string& value);

// The value at a position of a value list; false when the position is outside it.
bool ValueAt(const profiles::TChoiceList& data, int position, std::string& value);

// "150%" -> 150; a text that is not a whole number once "%" is removed gives 100.
int VolumeOfText(const std::string& text);

}  // namespace params
