// Comma lists: the text form of every choice list in the catalogue and of picture sizes.
#include <gtest/gtest.h>

#include "CommaText.h"

using profiles::TTextList;

namespace {

struct TCommaCase {
  const char* text;
  char separator;
  TTextList expected;
};

class CommaListTest : public ::testing::TestWithParam<TCommaCase> {};

TEST_P(CommaListTest, Reads) {
  const TCommaCase& c = GetParam();
  EXPECT_EQ(profiles::ReadCommaList(c.text, c.separator), c.expected) << "text: [" << c.text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CommaListTest,
    ::testing::Values(
        TCommaCase{"", ',', {}},
        TCommaCase{"   ", ',', {}},
        TCommaCase{"384K,768K,1500K", ',', {"384K", "768K", "1500K"}},
        // Characters 1..32 before and after an item are skipped; unquoted blanks separate like commas.
        TCommaCase{" \t\r\na ,  b\t", ',', {"a", "b"}},
        TCommaCase{"a b", ',', {"a", "b"}},
        TCommaCase{"a, b c", ',', {"a", "b", "c"}},
        // Empty items.
        TCommaCase{"a,,b", ',', {"a", "", "b"}},
        TCommaCase{"a,", ',', {"a", ""}},
        TCommaCase{",", ',', {"", ""}},
        TCommaCase{",a", ',', {"", "a"}},
        // A trailing comma adds an empty item only when it is the last character.
        TCommaCase{"a, ", ',', {"a"}},
        // Quoted items keep commas and blanks; "" inside stands for one quote.
        TCommaCase{"\"320 x 240\",Original", ',', {"320 x 240", "Original"}},
        TCommaCase{"\"a,b\",c", ',', {"a,b", "c"}},
        TCommaCase{"\"say \"\"hi\"\"\"", ',', {"say \"hi\""}},
        TCommaCase{"\"\"", ',', {""}},
        TCommaCase{"\"\",\"\"", ',', {"", ""}},
        TCommaCase{"\"open", ',', {"open"}},
        TCommaCase{"\"a\"b", ',', {"a", "b"}},
        TCommaCase{"a\"b,c", ',', {"a\"b", "c"}},
        // UTF-8 texts pass through whole.
        TCommaCase{"\xE9\xAB\x98\xE6\xB8\x85,\xE6\xA0\x87\xE6\xB8\x85", ',',
                   {"\xE9\xAB\x98\xE6\xB8\x85", "\xE6\xA0\x87\xE6\xB8\x85"}},
        // The letter x splits picture sizes; only the lower-case letter.
        TCommaCase{"640x480", 'x', {"640", "480"}},
        TCommaCase{"ignore_me", 'x', {"ignore_me"}},
        TCommaCase{"640X480", 'x', {"640X480"}},
        TCommaCase{"320x", 'x', {"320", ""}},
        TCommaCase{"x240", 'x', {"", "240"}},
        TCommaCase{" 720 x 576 ", 'x', {"720", "576"}}));

TEST(CommaText, JoinsWithoutQuoting) {
  EXPECT_EQ(profiles::JoinCommaList({"iPad", "0", "iPad Video"}), "iPad,0,iPad Video");
  EXPECT_EQ(profiles::JoinCommaList({}), "");
  EXPECT_EQ(profiles::JoinCommaList({"", ""}), ",");
}

TEST(CommaText, IndexOfTextIgnoresAsciiCaseOnly) {
  const TTextList list{"MP4", "mov", "Mp4", "\xC3\x89"};
  EXPECT_EQ(profiles::IndexOfText(list, "mp4"), 0);
  EXPECT_EQ(profiles::IndexOfText(list, "MOV"), 1);
  EXPECT_EQ(profiles::IndexOfText(list, "avi"), -1);
  EXPECT_EQ(profiles::IndexOfText(list, "mp"), -1);
  EXPECT_EQ(profiles::IndexOfText(list, "\xC3\xA9"), -1);  // é is not folded onto É
  EXPECT_EQ(profiles::IndexOfText(profiles::TChoiceList{}, "mp4"), -1);
  EXPECT_EQ(profiles::IndexOfText(profiles::TChoiceList{TTextList{}}, ""), -1);
  EXPECT_EQ(profiles::IndexOfText(profiles::TChoiceList{list}, "MOV"), 1);
}

TEST(CommaText, TryParseInt) {
  struct {
    const char* text;
    bool ok;
    long long value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"-12", true, -12},
      {"+7", true, 7},
      {"9223372036854775807", true, 9223372036854775807LL},
      {"-9223372036854775808", true, -9223372036854775807LL - 1},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"12a", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"768K", false, 0},
  };
  for (const auto& c : cases) {
    long long v = -999;
    EXPECT_EQ(profiles::TryParseInt(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : -999) << c.text;
  }
}

}  // namespace
