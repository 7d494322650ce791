/*
 * Splits and joins list texts, looks entries up and parses whole numbers. ReadCommaList walks the
 * text once with a single index, and its helper yields 0 past the end, so looking one character
 * ahead needs no bounds check.
 */
#include "CommaText.h"

#include <limits>

namespace profiles {

namespace {

// 0 is not a blank, which is what stops the skipping loops at the end of the text.
bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

}  // namespace

// The text a, "b,c", gives three items: a, then b,c and a final empty one.
TTextList ReadCommaList(const std::string& input, char separator) {
  // A NUL ends the text, as it would for a C string.
  const std::string text = input.substr(0, input.find('\0'));
  const size_t n = text.size();
  auto at = [&](size_t i) -> unsigned char { return i < n ? static_cast<unsigned char>(text[i]) : 0; };

  TTextList items;
  size_t p = 0;
  while (IsBlank(at(p))) ++p;
  while (p < n) {
    std::string item;
    if (text[p] == '"') {
      // Runs to the next lone quote; "" inside stands for one quote. Unterminated: to the end.
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          if (at(p + 1) == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      // A blank ends an unquoted item as well, so "a b" gives two items, while "a,,b" gives three
      // with an empty one in the middle.
      const size_t start = p;
      while (p < n && at(p) > 32 && text[p] != separator) ++p;
      item = text.substr(start, p - start);
    }
    items.push_back(std::move(item));
    while (IsBlank(at(p))) ++p;
    if (p < n && text[p] == separator) {
      // The extra item needs the separator to be the very last character: "a," gives two items,
      // but "a, " gives one.
      if (p + 1 == n) items.emplace_back();
      do {
        ++p;
      } while (IsBlank(at(p)));
    }
  }
  return items;
}

std::string JoinCommaList(const TTextList& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i];
  }
  return out;
}

int IndexOfText(const TTextList& list, const std::string& text) {
  for (size_t i = 0; i < list.size(); ++i)
    if (SameTextAscii(list[i], text)) return static_cast<int>(i);
  return -1;
}

int IndexOfText(const TChoiceList& list, const std::string& text) {
  // An absent list gives -1, the same as a text that is not found.
  return list ? IndexOfText(*list, text) : -1;
}

// value is written only on success; an empty text or a lone sign fails.
bool TryParseInt(const std::string& text, long long& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  // Accumulate as a negative number so that the smallest value fits.
  long long v = 0;
  const long long lowest = std::numeric_limits<long long>::min();
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const int d = c - '0';
    // Tests for overflow before it can happen. With v at -922337203685477580 a next digit of 8
    // just fits, but for 9 the limit becomes -922337203685477579 and the text is refused.
    if (v < (lowest + d) / 10) return false;
    v = v * 10 - d;
  }
  if (!negative) {
    // The lowest value has no positive counterpart, so it is accepted only with a minus sign.
    if (v == lowest) return false;
    v = -v;
  }
  value = v;
  return true;
}

}  // namespace profiles
