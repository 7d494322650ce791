// The text form of a list: comma lists with double-quote grouping; with 'x' as separator it splits picture sizes.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace profiles {

using TTextList = std::vector<std::string>;
// A choice list: absent (the catalogue offers no such choice) or present, possibly empty.
using TChoiceList = std::optional<TTextList>;

// Reads a comma list. Characters 1..32 before an item are skipped; a quoted item runs to the next lone quote
// ("" stands for one quote); any other item runs to the next separator or character 1..32; a trailing
// separator adds a final empty item.
TTextList ReadCommaList(const std::string& text, char separator = ',');
// Joins texts with commas, without quoting.
std::string JoinCommaList(const TTextList& items);

// Position of text in list ignoring ASCII letter case, or -1.
int IndexOfText(const TTextList& list, const std::string& text);
int IndexOfText(const TChoiceList& list, const std::string& text);

// Reads a leading decimal integer of the whole text (optional sign); false when the text is not an integer.
bool TryParseInt(const std::string& text, long long& value);

}  // namespace profiles
