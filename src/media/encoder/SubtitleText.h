// Text subtitles: finding the files beside a source, telling their character set, turning their text into UTF-8.
#pragma once
#include <string>
#include <vector>

namespace media {
namespace enc {

struct SidecarSubtitle {
  std::string path;
  std::string language;  // from the name (film.chi.srt: "chi"), "" when it gives none
};

// film.srt, film.chi.srt, film.zh.ass ... beside /dir/film.mkv, in name order.
std::vector<SidecarSubtitle> FindSidecarSubtitles(const std::string& sourceFile);

// "" for UTF-8 (with or without BOM) and UTF-16 with BOM (the demuxers read both), else "GB18030" or "BIG5".
std::string DetectCharset(const std::string& bytes);

bool IsUtf8(const std::string& bytes);

// The text in UTF-8; false when it does not read in that character set.
bool ToUtf8(const std::string& bytes, const std::string& charset, std::string* out);

// A language tag from a file name part ("zh", "chs", "chi", "en"...) as ISO 639-2, "" when it is none.
std::string LanguageFromName(const std::string& part);

}  // namespace enc
}  // namespace media
