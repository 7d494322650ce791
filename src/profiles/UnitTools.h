#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "FFOptions.h"

namespace profiles {

// Random letters for names that must not be guessed (output files, items, snapshots). A new source is seeded from
// the system's entropy (getrandom, else std::random_device), so two sources, or two runs, never share a sequence.
// Safe to use from several threads.
class TLetterSource {
 public:
  TLetterSource();
  explicit TLetterSource(uint64_t seed);  // a fixed sequence, for tests
  // count letters, each drawn uniformly from A-Z and a-z.
  std::string Letters(int count);
  void Seed(uint64_t seed);

 private:
  std::mutex Lock;
  std::mt19937_64 Engine;
};

// Stateless helpers: time and size texts, random names, text extraction, folder search, option record resets.
class TPFTools {
 public:
  // Shows a folder chooser: (owner window, title, root) -> chosen path, or empty when cancelled.
  // The shell sets a dialog here; tests set their own.
  using TFolderChooser = std::function<bool(void* owner, const std::string& title, const std::string& root,
                                            std::string& chosen)>;
  TFolderChooser FolderChooser;

  static std::string MicrosecondsToText(int64_t t);  // "%.2d:%.2d:%.2d.%.3d", hours not wrapped
  static std::string SizeToText(int64_t n);          // "%.2fTB" .. "%.2fKB", empty below 1024
  static std::string ExtractBetween(const std::string& text, const std::string& start, const std::string& end);
  // Both draw from the program's one TLetterSource.
  static std::string RandomName();    // 16 letters
  static std::string RandomSuffix();  // 4 letters
  static void InitInputOptions(media::TInputOptions& io);
  static void InitOutputOptions(media::TOutputOptions& oo);
  bool BrowseForFolder(void* owner, const std::string& title, const std::string& root, std::string& chosen) const;
  // Every file below the folder, depth first in listing order, whose upper-cased extension (with its dot) occurs in
  // the upper-cased filter. Links that lead back into a folder being searched are not followed again.
  static std::vector<std::string> FindFiles(const std::string& folder, const std::string& filter);

  // Gives the program's generator a fixed sequence. Only for tests: the generator seeds itself from entropy.
  static void SeedRandom(uint64_t seed);
};

}  // namespace profiles
