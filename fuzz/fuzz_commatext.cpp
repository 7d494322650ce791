// Comma lists, picture sizes and integers read from any bytes: no crash, and what the reading promises holds.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CommaText.h"
#include "FuzzCheck.h"

using profiles::TTextList;

namespace {

// An item that JoinCommaList writes back unchanged: no blank or control character, no separator, no opening quote.
bool Plain(const std::string& item, char separator) {
  if (!item.empty() && item[0] == '"') return false;
  for (unsigned char c : item)
    if (c <= 32 || c == static_cast<unsigned char>(separator)) return false;
  return true;
}

void CheckList(const std::string& text, char separator) {
  const TTextList items = profiles::ReadCommaList(text, separator);
  size_t total = 0;
  for (const std::string& item : items) {
    total += item.size();
    FUZZ_CHECK(item.find('\0') == std::string::npos);
  }
  FUZZ_CHECK(total <= text.size());

  for (size_t i = 0; i < items.size(); ++i) {
    const int found = profiles::IndexOfText(items, items[i]);
    FUZZ_CHECK(found >= 0 && static_cast<size_t>(found) <= i);
  }

  // Plain items survive a write and a second reading (a single empty item writes as nothing, which reads as none).
  if (separator != ',') return;
  bool plain = !(items.size() == 1 && items[0].empty());
  for (const std::string& item : items) plain = plain && Plain(item, separator);
  if (plain) FUZZ_CHECK(profiles::ReadCommaList(profiles::JoinCommaList(items)) == items);
}

// TryParseInt against the C library for texts that are a sign and digits; anything else is no integer.
void CheckInt(const std::string& text) {
  long long value = 0;
  const bool ok = profiles::TryParseInt(text, value);
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  bool digits = i < text.size();
  for (size_t k = i; k < text.size(); ++k) digits = digits && text[k] >= '0' && text[k] <= '9';
  if (!digits) {
    FUZZ_CHECK(!ok);
    return;
  }
  errno = 0;
  const long long expected = std::strtoll(text.c_str(), nullptr, 10);
  FUZZ_CHECK(ok == (errno != ERANGE));
  if (ok) FUZZ_CHECK(value == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckList(text, ',');
  CheckList(text, 'x');
  CheckInt(text);
  return 0;
}
