// Telling the character set of subtitle text and finding subtitle files beside a source.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Fixtures.h"
#include "encoder/SubtitleText.h"

using media::enc::DetectCharset;
using media::enc::ToUtf8;

namespace {

// Checks that a charset is recognised from raw subtitle bytes and leads back to the original text,
// and that subtitle files are matched to a video by file name. The foreign encodings come from the
// external iconv command, so the expected text does not depend on the code under test. The name
// that detection returns is fed straight into the conversion, so both must agree on it.
std::string Encoded(const std::string& utf8, const std::string& charset) {
  std::string out;
  std::string cmd = "printf '%s' " + fixtures::Quote(utf8) + " | iconv -f UTF-8 -t " + charset;
  fixtures::Run(cmd, &out);
  return out;
}

TEST(SubtitleText, CharsetOfChineseText) {
  const std::string simplified = "1\r\n00:00:00,200 --> 00:00:01,500\r\n你好，世界。我们在这里看电影。\r\n";
  const std::string traditional = "1\r\n00:00:00,200 --> 00:00:01,500\r\n你好，世界。我們在這裡看電影。\r\n";
  EXPECT_EQ(DetectCharset(simplified), "");
  EXPECT_EQ(DetectCharset("\xEF\xBB\xBF" + simplified), "");
  // The length is given because the literal holds zero bytes; built from the pointer alone, the
  // string would end after the 1.
  EXPECT_EQ(DetectCharset("\xFF\xFE" + std::string("1\0\r\0", 4)), "");  // UTF-16: the demuxer reads it
  const struct {
    const std::string* text;
    const char* charset;
  } cases[] = {{&simplified, "GB18030"}, {&traditional, "GB18030"}, {&traditional, "BIG5"}};
  for (const auto& c : cases) {
    const std::string bytes = Encoded(*c.text, c.charset);
    ASSERT_FALSE(bytes.empty()) << c.charset;
    EXPECT_EQ(DetectCharset(bytes), c.charset) << c.charset;
    std::string back;
    ASSERT_TRUE(ToUtf8(bytes, DetectCharset(bytes), &back));
    EXPECT_EQ(back, *c.text) << c.charset;
  }
}

TEST(SubtitleText, FilesBesideTheSourceWithTheirLanguage) {
  const std::string dir = fixtures::TempDir("sidecars");
  // Four of these are decoys: the film itself, a .txt, a name that merely begins with "film", and
  // an unrelated one.
  for (const char* name : {"film.mkv", "film.srt", "film.chi.srt", "film.zh.ass", "film.en.vtt", "film.x.txt",
                           "filmography.srt", "other.srt"})
    std::ofstream(dir + "/" + name) << "x";
  const auto found = media::enc::FindSidecarSubtitles(dir + "/film.mkv");
  ASSERT_EQ(found.size(), 4u);
  // Results come in path order, not creation order: chi, en, srt, zh. Two-letter tags become
  // three-letter ones (en gives eng, zh gives chi).
  EXPECT_EQ(found[0].path, dir + "/film.chi.srt");
  EXPECT_EQ(found[0].language, "chi");
  EXPECT_EQ(found[1].path, dir + "/film.en.vtt");
  EXPECT_EQ(found[1].language, "eng");
  EXPECT_EQ(found[2].path, dir + "/film.srt");
  EXPECT_EQ(found[2].language, "");
  EXPECT_EQ(found[3].path, dir + "/film.zh.ass");
  EXPECT_EQ(found[3].language, "chi");
}

}  // namespace
