/*
 * Supplies small helpers for time and size texts, random names, folder search and option resets.
 * Random names come from one shared TLetterSource, created on first use, seeded through
 * EntropyWords and guarded by a mutex. FindFiles prepares the path and filter and leaves the
 * recursion to SearchFolder, which carries the ids of the folders it is inside so as to notice
 * loops. A missing folder or text marker gives an empty result, not an error.
 */
#include "UnitTools.h"

#include <dirent.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <utility>

namespace profiles {

namespace {

// 256 bits for the engine's seed: the kernel's getrandom, std::random_device where that is missing, and the clock
// only when neither gives anything.
std::array<uint32_t, 8> EntropyWords() {
  std::array<uint32_t, 8> words{};
  size_t got = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(words.data());
  while (got < sizeof words) {
    // The call may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from what it already has.
    const ssize_t n = getrandom(bytes + got, sizeof words - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  if (got == sizeof words) return words;
  // Both creating the device and reading it may throw; the exception is swallowed so that seeding
  // can go on to the clock.
  try {
    std::random_device device;
    for (uint32_t& w : words) w = device();
    return words;
  } catch (...) {
  }
  const uint64_t now = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  // XOR keeps whatever bits the earlier attempts left in the words; the 64-bit clock value is
  // spread over two of them.
  words[0] ^= static_cast<uint32_t>(now);
  words[1] ^= static_cast<uint32_t>(now >> 32);
  return words;
}

// A function-local static is built on the first call, and the language makes that safe when
// several threads arrive together.
TLetterSource& ProgramLetters() {
  static TLetterSource source;
  return source;
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Extension with its dot; a name without one, or ending in a bare dot, has none.
std::string ExtensionOf(const std::string& name) {
  // The last dot counts: "a.tar.gz" gives ".gz" and "film." gives nothing.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return std::string();
  return name.substr(dot);
}

using TFolderId = std::pair<dev_t, ino_t>;

// The path must end in a slash, because names are appended to it. A folder that cannot be opened
// is skipped silently and the search continues elsewhere.
void SearchFolder(const std::string& path, const std::string& upperFilter, std::vector<TFolderId>& onPath,
                  std::vector<std::string>& out) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = path + name;
    bool isFolder = false;
    struct stat st {};
    // Entries known to be ordinary files need no stat call. Links are resolved to their target,
    // and DT_UNKNOWN covers file systems that do not report a type.
    if (e->d_type == DT_DIR || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
      isFolder = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (isFolder) {
      // A link back to a folder on the current path would never end.
      const TFolderId id{st.st_dev, st.st_ino};
      bool looping = false;
      // Device and inode together identify a folder under whatever name it was reached. Only
      // folders on the current path are compared, so one reachable by two separate routes is
      // searched by each.
      for (const TFolderId& f : onPath) looping = looping || f == id;
      if (looping) continue;
      onPath.push_back(id);
      SearchFolder(full + "/", upperFilter, onPath, out);
      onPath.pop_back();
      continue;
    }
    const std::string ext = UpperAscii(ExtensionOf(name));
    // A plain substring test: ".MP4" is found in "*.MP4;*.AVI". The empty extension is ruled out
    // first, as an empty string occurs in every filter.
    if (!ext.empty() && upperFilter.find(ext) != std::string::npos) out.push_back(full);
  }
  closedir(dir);
}

std::string Fixed2(double v, const char* unit) {
  // Not printf: the point must stay a point whatever locale the program runs under.
  char buf[64];
  // to_chars writes no terminating zero, so the text is taken up to r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr) + unit;
}

}  // namespace

// For example, 3725042000 is 3725 whole seconds and 42000 µs, giving "01:02:05.042". Milliseconds
// are cut, not rounded.
std::string TPFTools::MicrosecondsToText(int64_t t) {
  // Integer division truncates toward zero and remainders take the sign of t.
  const long long hours = t / 1000000 / 60 / 60;
  const long long minutes = (t / 1000000 / 60) % 60;
  const long long seconds = (t / 1000000) % 60;
  const long long millis = ((t % 1000000) * 1000) / 1000000;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld.%.3lld", hours, minutes, seconds, millis);
  return buf;
}

std::string TPFTools::SizeToText(int64_t n) {
  constexpr int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
  const double d = static_cast<double>(n);
  if (n > TB) return Fixed2(d / TB, "TB");
  if (n >= GB) return Fixed2(d / GB, "GB");
  if (n >= MB) return Fixed2(d / MB, "MB");
  if (n >= KB) return Fixed2(d / KB, "KB");
  // Reached by counts below 1024 and by negative ones; 1536 has already returned "1.50KB".
  return std::string();
}

// Looks for the end marker only behind the first start marker, so both may be the same string.
// "a[x]b" with "[" and "]" gives "x".
std::string TPFTools::ExtractBetween(const std::string& text, const std::string& start, const std::string& end) {
  const size_t s = text.find(start);
  if (s == std::string::npos) return std::string();
  const size_t p = s + start.size();
  const size_t e = text.find(end, p);
  if (e == std::string::npos) return std::string();
  return text.substr(p, e - p);
}

TLetterSource::TLetterSource() {
  const std::array<uint32_t, 8> words = EntropyWords();
  // The seed sequence spreads the eight words over the engine's much larger state.
  std::seed_seq seq(words.begin(), words.end());
  Engine.seed(seq);
}

TLetterSource::TLetterSource(uint64_t seed) : Engine(seed) {}

std::string TLetterSource::Letters(int count) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // Both bounds are included, so 0 to 51 covers the 52 letters and never the string's closing
  // zero.
  std::uniform_int_distribution<int> pick(0, 51);
  std::string out(static_cast<size_t>(count > 0 ? count : 0), ' ');
  // Held for the whole name, since each draw changes the engine; a count of zero or less gives an
  // empty string.
  std::lock_guard<std::mutex> guard(Lock);
  for (char& c : out) c = kLetters[pick(Engine)];
  return out;
}

void TLetterSource::Seed(uint64_t seed) {
  std::lock_guard<std::mutex> guard(Lock);
  Engine.seed(seed);
}

std::string TPFTools::RandomName() { return ProgramLetters().Letters(16); }

std::string TPFTools::RandomSuffix() { return ProgramLetters().Letters(4); }

void TPFTools::SeedRandom(uint64_t seed) { ProgramLetters().Seed(seed); }

void TPFTools::InitInputOptions(media::TInputOptions& io) {
  // Assigning a fresh record also resets the fields not named below.
  io = media::TInputOptions();
  io.FileName.clear();
  io.FileFormat.clear();
  io.StartTime = media::AV_NO_TIME;
  io.ProgramID = -1;
  io.ExtOptions.clear();
  io.Reserved1 = 0;
  io.Reserved2 = 0;
}

void TPFTools::InitOutputOptions(media::TOutputOptions& oo) {
  // The record's member initialisers are the reset values.
  oo = media::TOutputOptions{};
}

bool TPFTools::BrowseForFolder(void* owner, const std::string& title, const std::string& root,
                               std::string& chosen) const {
  if (!FolderChooser) return false;
  std::string path;
  // A chooser that reports success with an empty path counts as cancelled; chosen is written only
  // on success, so the caller's old value survives.
  if (!FolderChooser(owner, title, root, path) || path.empty()) return false;
  chosen = path;
  return true;
}

std::vector<std::string> TPFTools::FindFiles(const std::string& folder, const std::string& filter) {
  std::vector<std::string> out;
  size_t b = 0, e = folder.size();
  while (b < e && static_cast<unsigned char>(folder[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(folder[e - 1]) <= 32) --e;
  // Spaces and control characters are trimmed at both ends; a folder of nothing else gives an
  // empty list.
  std::string path = folder.substr(b, e - b);
  if (path.empty()) return out;
  if (path.back() != '/') path += '/';

  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;
  // The starting folder goes on the path first, so a link back to it is recognised as well.
  std::vector<TFolderId> onPath{{st.st_dev, st.st_ino}};
  SearchFolder(path, UpperAscii(filter), onPath, out);
  return out;
}

}  // namespace profiles
