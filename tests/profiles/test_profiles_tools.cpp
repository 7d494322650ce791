// The utilities: time and size texts, extraction, random names, option resets, folder choice and search.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Fixtures.h"
#include "UnitTools.h"

using profiles::TPFTools;
namespace fs = std::filesystem;

namespace {

// Checks the utility class against fixed tables, worked strings and a real folder tree. The option
// reset tests overwrite the record's fields, reset it and compare the outcome with the unset
// values. The folder chooser is a callback stored in the object, so a lambda stands in for a
// dialog. The search tests share a fixture that builds a new tree before each test and removes it
// afterwards. Their main expected list comes from a separate walk of that tree, because listing
// order depends on the file system.
TEST(Tools, MicrosecondsToText) {
  // The input is in microseconds. 90061500000 is 90061.5 s: 25 h take 90000 s, which leaves 61.5
  // s, or 1 min 1.500 s. Whatever lies below a millisecond is dropped, so 999 gives 000.
  const struct {
    int64_t us;
    const char* text;
  } cases[] = {
      {0, "00:00:00.000"},
      {90061500000LL, "25:01:01.500"},  // hours are not wrapped
      {360000000000LL, "100:00:00.000"},
      {359999999999LL, "99:59:59.999"},
      {999, "00:00:00.000"},
      {1000, "00:00:00.001"},
      {61001000, "00:01:01.001"},
      // Truncation toward zero; remainders keep the sign.
      {-1500000, "00:00:-01.-500"},
      {-3600000000LL, "-01:00:00.000"},
      {-999, "00:00:00.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(TPFTools::MicrosecondsToText(c.us), c.text) << c.us;
  // Hours widen to three digits from 100 on, so a cut to eight characters then loses the last
  // digit of the seconds.
  EXPECT_EQ(TPFTools::MicrosecondsToText(360000000000LL).substr(0, 8), "100:00:0");
  // INT64_MIN has no positive counterpart in 64 bits, so no exact text is fixed here, just that
  // some text comes back.
  EXPECT_FALSE(TPFTools::MicrosecondsToText(INT64_MIN).empty());
}

TEST(Tools, SizeToText) {
  constexpr int64_t G = 1LL << 30, T = 1LL << 40;
  // KB, MB and GB start exactly at their power of 1024, but TB starts one byte above T, so T
  // itself still reads 1024.00GB. 1048575 / 1024 is 1023.999, which two decimals round up to
  // 1024.00. Sizes below 1024 give an empty text.
  const struct {
    int64_t n;
    const char* text;
  } cases[] = {
      {-1, ""},
      {0, ""},
      {1023, ""},
      {1024, "1.00KB"},
      {1536, "1.50KB"},
      {1048575, "1024.00KB"},
      {1048576, "1.00MB"},
      {G - 1, "1024.00MB"},
      {G, "1.00GB"},
      {T, "1024.00GB"},
      {T + 1, "1.00TB"},
      {5 * T / 2, "2.50TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(TPFTools::SizeToText(c.n), c.text) << c.n;
}

TEST(Tools, ExtractBetween) {
  const std::string info = "Format Name: mov,mp4\r\nFile Size: 3.2 MB\r\n  Stream #0:0: Video: h264, 320x240\r\n";
  EXPECT_EQ(TPFTools::ExtractBetween(info, "Format Name:", "\r\n"), " mov,mp4");
  EXPECT_EQ(TPFTools::ExtractBetween(info, "File Size:", "\r\n"), " 3.2 MB");
  // The marker ends with a space, so the value starts clean; the markers above end at the colon
  // and leave the space in the result.
  EXPECT_EQ(TPFTools::ExtractBetween(info, ": Video: ", "\r\n"), "h264, 320x240");
  EXPECT_EQ(TPFTools::ExtractBetween("a: b", "a:", "\r\n"), "");         // no end marker after the start
  // The end marker is searched for after the start marker; the one at the front of the text does
  // not count.
  EXPECT_EQ(TPFTools::ExtractBetween("\r\nFile Size: 1", "File Size:", "\r\n"), "");
  EXPECT_EQ(TPFTools::ExtractBetween(info, "Duration:", "\r\n"), "");    // no start marker
  // Multi-byte UTF-8 in marker and value: the start marker is 7 bytes long, and skipping it by
  // characters instead of bytes would cut into the value.
  EXPECT_EQ(TPFTools::ExtractBetween("\xE6\xA0\xBC\xE5\xBC\x8F:\xE8\xA7\x86\r\n", "\xE6\xA0\xBC\xE5\xBC\x8F:", "\r\n"),
            "\xE8\xA7\x86");
}

// Compares plain ASCII ranges, so the locale has no say. An empty string passes, which is why the
// lengths are asserted separately.
bool AllLetters(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

TEST(Tools, LetterSourcesSeedThemselvesApart) {
  // Two sources made one after the other, as two runs of the program would make theirs, draw different names;
  // one given a fixed seed repeats itself, so the difference comes from the seeding.
  profiles::TLetterSource a, b;
  EXPECT_NE(a.Letters(16), b.Letters(16));
  profiles::TLetterSource c(7), d(7);
  EXPECT_EQ(c.Letters(16), d.Letters(16));
}

TEST(Tools, RandomNames) {
  std::set<std::string> names;
  std::set<char> letters;
  // 500 names of 16 letters make 8000 draws, enough that a missing letter points to a wrong
  // alphabet and not to chance.
  for (int i = 0; i < 500; ++i) {
    const std::string n = TPFTools::RandomName(), s = TPFTools::RandomSuffix();
    ASSERT_EQ(n.size(), 16u);
    ASSERT_EQ(s.size(), 4u);
    ASSERT_TRUE(AllLetters(n) && AllLetters(s)) << n << " " << s;
    names.insert(n);
    letters.insert(n.begin(), n.end());
  }
  // A set drops duplicates, so a count of 500 means that no name was repeated.
  EXPECT_EQ(names.size(), 500u);
  EXPECT_EQ(letters.size(), 52u);

  TPFTools::SeedRandom(7);
  const std::string a = TPFTools::RandomName();
  // Seeding again with the same value restarts the sequence, so the next name must equal the first
  // one drawn after the earlier seeding.
  TPFTools::SeedRandom(7);
  EXPECT_EQ(TPFTools::RandomName(), a);
}

TEST(Tools, InitInputOptions) {
  media::TInputOptions io;
  io.FileName = "x";
  io.FileFormat = "mp4";
  io.StartTime = 5;
  io.ProgramID = 3;
  io.ExtOptions = "a=b";
  io.Reserved1 = io.Reserved2 = 9;
  TPFTools::InitInputOptions(io);
  EXPECT_EQ(io.FileName, "");
  EXPECT_EQ(io.FileFormat, "");
  // Zero would be a real start time, so INT64_MIN stands for none.
  EXPECT_EQ(io.StartTime, INT64_MIN);
  EXPECT_EQ(io.ProgramID, -1);
  EXPECT_EQ(io.ExtOptions, "");
  EXPECT_EQ(io.Reserved1, 0);
  EXPECT_EQ(io.Reserved2, 0);
}

// Every field of the record once, grouped by the value that leaves it unset.
using OO = media::TOutputOptions;
// Pointers to members let one loop write and check a whole group. A field newly added to the
// record stays untested until it is put into one of these lists.
const std::vector<std::string OO::*> kUnsetTexts = {
    &OO::FileName, &OO::FileExt, &OO::FileFormat, &OO::AudioCodec, &OO::AudioPreset, &OO::AudioLanguage,
    &OO::AudioTag, &OO::VideoCodec, &OO::VideoPreset, &OO::FrameRate, &OO::FrameSize, &OO::FrameAspectRatio,
    &OO::VideoTag, &OO::VideoFilters, &OO::VideoLanguage, &OO::SubtitleCodec, &OO::SubtitlePreset,
    &OO::SubtitleLanguage, &OO::Title, &OO::Author, &OO::Copyright, &OO::Comment, &OO::Album, &OO::Genre,
    &OO::ExtOptions, &OO::Zoom, &OO::MaxFrameRate, &OO::H264Level};
const std::vector<int OO::*> kUnsetInts = {
    &OO::PacketSize, &OO::MuxRate, &OO::AudioVolume, &OO::AudioChannels, &OO::AudioSampleRate, &OO::AudioBitrate,
    &OO::AudioBitrateTolerance, &OO::CropTop, &OO::CropBottom, &OO::CropLeft, &OO::CropRight, &OO::GopSize,
    &OO::VideoBitrate, &OO::VideoMaxRate, &OO::VideoMinRate, &OO::VideoBitrateTolerance, &OO::VideoBufSize,
    &OO::VideoSync, &OO::Year, &OO::Track};
const std::vector<bool OO::*> kFalseFlags = {
    &OO::DisableAudio, &OO::DisableVideo, &OO::DisableSubtitle, &OO::InputSync, &OO::CopyTimestamps,
    &OO::AudioHook, &OO::VideoInputHook, &OO::VideoOutputHook, &OO::Join, &OO::FixedFrameSize, &OO::FrameTurns,
    &OO::FrameSizeCeiling};
// Fields whose reset value is fixed otherwise, with that value.
const std::vector<std::pair<int OO::*, int>> kFixedInts = {
    {&OO::AudioSync, 0}, {&OO::Target, 0},     {&OO::NormType, 0},  {&OO::NormDefault, 1},
    {&OO::HookBitsPixel, 24}, {&OO::Reserved1, 0}, {&OO::Reserved2, 0}};
const std::vector<float OO::*> kUnsetFloats = {&OO::MuxDelay, &OO::MuxPreload};
const std::vector<int64_t OO::*> kNoTimes = {&OO::StartTime, &OO::Duration};
const std::vector<double OO::*> kZeroPercents = {&OO::CropTopPct, &OO::CropBottomPct, &OO::CropLeftPct,
                                                 &OO::CropRightPct};

TEST(Tools, InitOutputOptions) {
  const OO fresh;
  OO o;
  // Dirty every field first.
  for (auto m : kUnsetTexts) o.*m = "x";
  for (auto m : kUnsetInts) o.*m = 7;
  for (auto m : kFalseFlags) o.*m = true;
  // Adding 7 makes the value differ from its own reset value, whatever that is: NormDefault
  // becomes 8 and HookBitsPixel 31.
  for (auto& f : kFixedInts) o.*f.first = f.second + 7;
  for (auto m : kUnsetFloats) o.*m = 3.0f;
  for (auto m : kNoTimes) o.*m = 1;
  for (auto m : kZeroPercents) o.*m = 5.0;
  // The one double whose unset value is -1, so it is handled by itself instead of through a list.
  o.Timestamp = 2.0;
  TPFTools::InitOutputOptions(o);

  // The reset record is a fresh one, and a fresh one holds the values that leave each field unset.
  for (auto m : kUnsetTexts) {
    // Both checks are needed: the first shows that the reset reached the field, the second that
    // the default itself is right.
    EXPECT_EQ(o.*m, fresh.*m);
    EXPECT_EQ(fresh.*m, "");
  }
  for (auto m : kUnsetInts) {
    EXPECT_EQ(o.*m, fresh.*m);
    EXPECT_EQ(fresh.*m, -1);
  }
  for (auto m : kFalseFlags) {
    EXPECT_EQ(o.*m, fresh.*m);
    EXPECT_FALSE(fresh.*m);
  }
  for (auto& f : kFixedInts) {
    EXPECT_EQ(o.*f.first, fresh.*f.first);
    EXPECT_EQ(fresh.*f.first, f.second);
  }
  for (auto m : kUnsetFloats) {
    EXPECT_EQ(o.*m, fresh.*m);
    EXPECT_EQ(fresh.*m, -1.0f);
  }
  for (auto m : kNoTimes) {
    EXPECT_EQ(o.*m, fresh.*m);
    EXPECT_EQ(fresh.*m, INT64_MIN);
  }
  for (auto m : kZeroPercents) {
    EXPECT_EQ(o.*m, fresh.*m);
    EXPECT_EQ(fresh.*m, 0.0);
  }
  EXPECT_EQ(o.Timestamp, fresh.Timestamp);
  EXPECT_EQ(fresh.Timestamp, -1.0);
}

TEST(Tools, BrowseForFolder) {
  TPFTools tools;
  std::string chosen = "unchanged";
  EXPECT_FALSE(tools.BrowseForFolder(nullptr, "t", " ", chosen));  // no chooser set
  EXPECT_EQ(chosen, "unchanged");

  std::string seenTitle, seenRoot;
  std::string answer;
  bool confirm = true;
  // Captures by reference, so later changes to answer and confirm take effect without setting the
  // chooser again.
  tools.FolderChooser = [&](void*, const std::string& title, const std::string& root, std::string& out) {
    seenTitle = title;
    seenRoot = root;
    // Written even when the choice is cancelled, so the caller's string stays unchanged only if
    // BrowseForFolder holds the answer back.
    out = answer;
    return confirm;
  };
  answer = "/media/videos";
  EXPECT_TRUE(tools.BrowseForFolder(nullptr, "Pick", " ", chosen));
  EXPECT_EQ(chosen, "/media/videos");
  EXPECT_EQ(seenTitle, "Pick");
  EXPECT_EQ(seenRoot, " ");

  chosen = "unchanged";
  confirm = false;
  EXPECT_FALSE(tools.BrowseForFolder(nullptr, "Pick", " ", chosen));  // cancelled
  confirm = true;
  answer = "";
  EXPECT_FALSE(tools.BrowseForFolder(nullptr, "Pick", " ", chosen));  // no file-system path
  EXPECT_EQ(chosen, "unchanged");
}

// Names in the order the file system lists them, without "." and "..".
std::vector<std::string> Listing(const std::string& dir) {
  // Expects an existing, readable folder. Names are copied into strings because readdir may reuse
  // its entry on the next call. The order is left unsorted on purpose, since the search is
  // compared in that order.
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (const dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  closedir(d);
  return names;
}

class FindFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fixtures::TempDir("profiles_find_");
    for (const char* f : {"a.mp4", "b.MOV", "noext", "c.mp", ".hidden.mp4", "notes.txt", "d.", "sub/e.mp3",
                          "sub/f", "sub/deeper/g.Mp4", "only/inner/h.avi"})
      Touch(f);
    fs::create_directory_symlink(Root, Root + "/sub/loop");  // back to the top
    // A relative target is resolved from the link's own folder, so this link leads to sub/deeper
    // itself.
    fs::create_directory_symlink(".", Root + "/sub/deeper/self");
  }
  void TearDown() override {
    std::error_code ec;
    // remove_all deletes links without following them, so the loops do no harm, and the error_code
    // form does not throw when the removal fails.
    fs::remove_all(Root, ec);
  }
  void Touch(const std::string& rel) {
    const fs::path p = fs::path(Root) / rel;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next step.
    std::ofstream(p) << "x";
  }
  // What a depth-first walk in listing order should give, for the names the filter accepts.
  std::vector<std::string> Expected(const std::string& dir, const std::set<std::string>& accepted) {
    std::vector<std::string> out;
    for (const std::string& name : Listing(dir)) {
      const std::string full = dir + "/" + name;
      // Must come before the folder test, because is_directory follows links and sub/loop would
      // make this recursion endless.
      if (fs::is_symlink(full)) continue;
      if (fs::is_directory(full)) {
        // A subfolder's files go in where the folder is listed, between its siblings, not after
        // them.
        for (auto& f : Expected(full, accepted)) out.push_back(f);
      } else if (accepted.count(name)) {
        out.push_back(full);
      }
    }
    return out;
  }
  std::string Root;
};

const char* const kFilter = "Media (*.mp4;*.mov;*.mp3;*.avi)|*.mp4;*.mov;*.mp3;*.avi";

TEST_F(FindFilesTest, DepthFirstInListingOrder) {
  const auto found = TPFTools::FindFiles(Root, kFilter);
  // ".mp" counts because it occurs in ".MP4"; files without an extension, or a bare dot, never do.
  const std::set<std::string> accepted{"a.mp4", "b.MOV", "c.mp", ".hidden.mp4", "e.mp3", "g.Mp4", "h.avi"};
  EXPECT_EQ(found, Expected(Root, accepted));
  // The comparison by count works because no accepted name occurs twice in the tree.
  EXPECT_EQ(found.size(), accepted.size());  // the links back did not add anything
}

TEST_F(FindFilesTest, PathSpellingsAreTheSame) {
  const auto clean = TPFTools::FindFiles(Root, kFilter);
  EXPECT_EQ(TPFTools::FindFiles(Root + "/", kFilter), clean);
  EXPECT_EQ(TPFTools::FindFiles("  " + Root + "  \t", kFilter), clean);
  // Blanks after the slash: they have to be trimmed before the slash can be recognised as
  // trailing.
  EXPECT_EQ(TPFTools::FindFiles(Root + "/  ", kFilter), clean);
  // With position 0, rfind can match only at the very start, which makes this a prefix test.
  for (const auto& f : clean) EXPECT_EQ(f.rfind(Root + "/", 0), 0u) << f;
}

TEST_F(FindFilesTest, OnlyASubFolderWithFiles) {
  // The folder holds no file of its own, so the walk must go on into subfolders even where nothing
  // matched.
  EXPECT_EQ(TPFTools::FindFiles(Root + "/only", kFilter), (std::vector<std::string>{Root + "/only/inner/h.avi"}));
}

TEST_F(FindFilesTest, NothingForMissingFoldersFilesAndEmptyPaths) {
  EXPECT_TRUE(TPFTools::FindFiles(Root + "/missing", kFilter).empty());
  EXPECT_TRUE(TPFTools::FindFiles(Root + "/a.mp4", kFilter).empty());
  EXPECT_TRUE(TPFTools::FindFiles("   ", kFilter).empty());
  // An empty filter accepts nothing, rather than everything.
  EXPECT_TRUE(TPFTools::FindFiles(Root, "").empty());
}

TEST_F(FindFilesTest, ALinkToAnotherFolderIsFollowed) {
  fs::create_directory_symlink(Root + "/only", Root + "/sub/alias");
  const auto found = TPFTools::FindFiles(Root + "/sub", kFilter);
  // Results keep the path through the link and not the folder it points to.
  EXPECT_NE(std::find(found.begin(), found.end(), Root + "/sub/alias/inner/h.avi"), found.end());
  // sub/loop leads to the top, which is not on the searched path here, so it is searched once.
  EXPECT_NE(std::find(found.begin(), found.end(), Root + "/sub/loop/a.mp4"), found.end());
  // sub/loop/sub is the folder the search started from and so already on the path; entering it
  // again would list e.mp3 a second time.
  EXPECT_EQ(std::count(found.begin(), found.end(), Root + "/sub/loop/sub/e.mp3"), 0);
}

}  // namespace
