/*
 * Finds the text subtitle files lying beside a source and prepares subtitle text for reading as
 * UTF-8. FindSidecarSubtitles matches names in the source's directory and takes the language from
 * the name through LanguageFromName; it opens none of the files found. DetectCharset looks at the
 * bytes of a text and gives a name that ToUtf8 accepts, where "" means that no conversion is
 * needed. Nothing is kept between calls but constant tables.
 */
#include "encoder/SubtitleText.h"

#include <dirent.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace media {
namespace enc {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsSubtitleExt(const std::string& ext) {
  const std::string e = Lower(ext);
  return e == "srt" || e == "ass" || e == "ssa" || e == "vtt";
}

// Characters that fill ordinary Chinese text, in both scripts: text read in the wrong character set has few.
const char* const kCommon =
    "的一是不了在人有我他这這个個们們中来來上大为為和国國地到以说說时時要就出会會可也你对對生能而子那得于於着著"
    "下自之年过過发發后後作里裡好看天去想没沒还還";

// Counts every occurrence, not distinct characters. Each character of kCommon takes three bytes in
// UTF-8, hence the cuts of three.
int CommonCount(const std::string& utf8) {
  static const std::vector<std::string> common = [] {
    std::vector<std::string> v;
    const std::string s = kCommon;
    for (size_t i = 0; i + 3 <= s.size(); i += 3) v.push_back(s.substr(i, 3));
    return v;
  }();
  int n = 0;
  for (size_t i = 0; i + 3 <= utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xF0) == 0xE0) {
      if (std::find(common.begin(), common.end(), utf8.substr(i, 3)) != common.end()) ++n;
      i += 3;
    } else {
      ++i;
    }
  }
  return n;
}

}  // namespace

bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // A stray continuation byte gives -1; C0 and C1 could only start overlong forms of ASCII.
    if (more < 0 || (more == 1 && c < 0xC2)) return false;
    if (more > 0 && i + more >= s.size()) return false;
    for (int k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

bool ToUtf8(const std::string& bytes, const std::string& charset, std::string* out) {
  if (charset.empty()) {
    *out = bytes;
    return true;
  }
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  std::string in = bytes;
  char* src = in.data();
  size_t left = in.size();
  char buf[4096];
  bool ok = true;
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    result.append(buf, static_cast<size_t>(dst - buf));
    // E2BIG only means that buf is full: the piece is already appended and the loop goes on. Other
    // errors, such as an invalid sequence or one cut off at the end, give up with *out unchanged.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (ok) *out = result;
  return ok;
}

std::string DetectCharset(const std::string& bytes) {
  // FF and FE never occur in UTF-8, so without this test UTF-16 would fail the next one and be
  // taken for Chinese text in an older character set.
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
    return "";
  if (IsUtf8(bytes)) return "";
  // Both read most byte pairs of the other; the one that gives common characters is the one it was written in.
  std::string gb, big5;
  const bool isGb = ToUtf8(bytes, "GB18030", &gb);
  const bool isBig5 = ToUtf8(bytes, "BIG5", &big5);
  // BIG5 has to win outright; a tie, or bytes that neither reads, gives GB18030. Counts of 12 for
  // BIG5 and 3 for GB18030 give BIG5.
  if (isBig5 && (!isGb || CommonCount(big5) > CommonCount(gb))) return "BIG5";
  return "GB18030";
}

std::string LanguageFromName(const std::string& part) {
  static const struct {
    const char* name;
    const char* code;
  } kNames[] = {{"zh", "chi"},  {"chs", "chi"}, {"cht", "chi"}, {"sc", "chi"},  {"tc", "chi"},  {"cn", "chi"},
                {"zho", "chi"}, {"chi", "chi"}, {"gb", "chi"},  {"big5", "chi"}, {"en", "eng"}, {"eng", "eng"},
                {"ja", "jpn"},  {"jp", "jpn"},  {"jpn", "jpn"}, {"ko", "kor"},  {"kor", "kor"}, {"fr", "fre"},
                {"fre", "fre"}, {"fra", "fre"}, {"de", "ger"},  {"ger", "ger"}, {"deu", "ger"}, {"es", "spa"},
                {"spa", "spa"}, {"ru", "rus"},  {"rus", "rus"}, {"it", "ita"},  {"ita", "ita"}};
  const std::string p = Lower(part);
  for (const auto& n : kNames)
    if (p == n.name) return n.code;
  // A tag such as zh-Hans or zh_CN.
  const size_t cut = p.find_first_of("-_");
  // zh-hans is cut to zh and found as chi. The shortened part holds no separator, so this recurses
  // once at most.
  if (cut != std::string::npos && cut > 0) return LanguageFromName(p.substr(0, cut));
  return "";
}

std::vector<SidecarSubtitle> FindSidecarSubtitles(const std::string& sourceFile) {
  std::vector<SidecarSubtitle> found;
  const size_t slash = sourceFile.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : sourceFile.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? sourceFile : sourceFile.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return found;
  while (const dirent* e = ::readdir(d)) {
    const std::string f = e->d_name;
    // For film.mkv, film.srt passes, but film2.srt fails on the character after the base. The
    // comparison is case-sensitive, unlike that of the extension.
    if (f.size() <= base.size() + 1 || f.compare(0, base.size(), base) != 0 || f[base.size()] != '.') continue;
    const std::string rest = f.substr(base.size() + 1);  // "srt" or "chi.srt"
    const size_t last = rest.find_last_of('.');
    const std::string ext = last == std::string::npos ? rest : rest.substr(last + 1);
    if (!IsSubtitleExt(ext)) continue;
    std::string language;
    if (last != std::string::npos) {
      const std::string middle = rest.substr(0, last);
      // Only the part just before the extension counts: film.forced.chi.srt gives chi,
      // film.chi.forced.srt gives none.
      language = LanguageFromName(middle.substr(middle.find_last_of('.') == std::string::npos ? 0 : middle.find_last_of('.') + 1));
    }
    found.push_back({dir + "/" + f, language});
  }
  ::closedir(d);
  // readdir promises no order, so the sort keeps the list the same from run to run.
  std::sort(found.begin(), found.end(), [](const SidecarSubtitle& a, const SidecarSubtitle& b) { return a.path < b.path; });
  return found;
}

}  // namespace enc
}  // namespace media
