// The command-line converter, run as a program from the program's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Fixtures.h"

namespace fs = std::filesystem;

namespace {

const std::string kTool = TEST_APP_DIR "video-convert";

struct Outcome {
  int rc = -1;
  std::string out;
  std::string err;
};

// Runs the tool from a folder that is not the program's (it finds its catalogue beside its binary); stdout and
// stderr kept apart.
Outcome RunTool(const std::string& args) {
  Outcome o;
  std::string errFile = fixtures::TempDir("cli_err_") + "/stderr.txt";
  o.rc = fixtures::Run("cd / && " + fixtures::Quote(kTool) + " " + args +
                           " 2>" + fixtures::Quote(errFile) + " </dev/null",
                       &o.out);
  std::ifstream in(errFile);
  std::stringstream ss;
  ss << in.rdbuf();
  o.err = ss.str();
  fs::remove_all(fs::path(errFile).parent_path());
  return o;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);)
    if (!l.empty()) lines.push_back(l);
  return lines;
}

// Name of the first profile whose full name mentions mp4: an ordinary video profile.
std::string Mp4Profile() {
  Outcome o = RunTool("--list-profiles");
  for (const std::string& l : Lines(o.out)) {
    size_t a = l.find('\t'), b = l.find('\t', a + 1);
    std::string full = l.substr(b + 1);
    for (auto& c : full) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (full.find("mp4") != std::string::npos) return l.substr(a + 1, b - a - 1);
  }
  return "";
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The choices a refused option lists: "... (choices: a,b,c)".
std::vector<std::string> ListedChoices(const std::string& err) {
  std::vector<std::string> out;
  const size_t a = err.find("(choices: ");
  if (a == std::string::npos) return out;
  std::stringstream ss(err.substr(a + 10, err.find(')', a) - a - 10));
  for (std::string item; std::getline(ss, item, ',');) out.push_back(item);
  return out;
}

std::string LongClip() {
  return fixtures::Make("cli_long.mp4",
                        "-f lavfi -i testsrc=size=640x360:rate=25:duration=12 -f lavfi -i sine=duration=12 "
                        "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string()[0] != '.') out.push_back(e.path().string());
  return out;
}

TEST(Cli, ListsEveryProfileWithTwoTabs) {
  Outcome o = RunTool("--list-profiles");
  ASSERT_EQ(o.rc, 0) << o.err;
  std::vector<std::string> lines = Lines(o.out);
  ASSERT_GT(lines.size(), 3u);
  for (const std::string& l : lines) {
    EXPECT_EQ(std::count(l.begin(), l.end(), '\t'), 2) << l;
    EXPECT_NE(l.find('\t'), 0u) << l;
  }
}

TEST(Cli, ConvertsAndPrintsTheOutputPath) {
  std::string profile = Mp4Profile();
  ASSERT_FALSE(profile.empty());
  std::string dir = fixtures::TempDir("cli_out_") + "/new/sub";  // created with its parents
  // The profile's sizes, from the message that refuses one it does not offer.
  Outcome refused = RunTool("--profile " + fixtures::Quote(profile) + " --size 3x3 " +
                            fixtures::Quote(fixtures::VideoWithSound()));
  ASSERT_EQ(refused.rc, 2) << refused.err;
  std::string size;
  for (const std::string& c : ListedChoices(refused.err))
    if (c.find('x') != std::string::npos && c != "ignore_me") size = c;
  ASSERT_FALSE(size.empty()) << refused.err;
  // Any letter case names the profile.
  Outcome o = RunTool("--profile " + fixtures::Quote(Upper(profile)) + " --size " + size + " --out " +
                      fixtures::Quote(dir) + " " + fixtures::Quote(fixtures::VideoWithSound()));
  ASSERT_EQ(o.rc, 0) << o.err;
  std::vector<std::string> lines = Lines(o.out);
  ASSERT_EQ(lines.size(), 1u) << o.out;
  EXPECT_EQ(lines[0].rfind(dir + "/av_320x240_25.mp4_(new)_", 0), 0u) << lines[0];
  ASSERT_TRUE(fs::exists(lines[0]));
  EXPECT_FALSE(fixtures::Probe(lines[0], "v:0", "codec_name").empty());
  // The picture keeps the source's 4:3 inside the chosen frame: its height is the frame's, or the 240 rows of
  // the source where the frame is larger (a frame size is a ceiling).
  const int frameH = std::atoi(size.substr(size.find('x') + 1).c_str());
  EXPECT_EQ(fixtures::Probe(lines[0], "v:0", "height"), std::to_string(std::min(frameH, 240))) << size;
  // Not a terminal: plain state lines, no percentages, no log of the media layer.
  EXPECT_NE(o.err.find("finished"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find('\r'), std::string::npos);
  EXPECT_EQ(o.err.find("#"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("%"), std::string::npos) << o.err;
  // With --progress, one line per whole percent reached.
  Outcome p = RunTool("--progress --profile " + fixtures::Quote(profile) + " --out " + fixtures::Quote(dir) + " " +
                      fixtures::Quote(fixtures::VideoWithSound()));
  ASSERT_EQ(p.rc, 0) << p.err;
  std::vector<int> percents;
  for (const std::string& l : Lines(p.err))
    if (l.size() > 1 && l.back() == '%') percents.push_back(std::atoi(l.substr(l.rfind(' ') + 1).c_str()));
  ASSERT_FALSE(percents.empty()) << p.err;
  EXPECT_TRUE(std::adjacent_find(percents.begin(), percents.end()) == percents.end()) << p.err;  // no repeats
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << p.err;
  fs::remove_all(fs::path(dir).parent_path().parent_path());
}

TEST(Cli, BadArgumentsGiveUsageAndExit2) {
  for (const char* args : {"", "--jobs 0 --profile x a.mp4", "--profile", "--frobnicate", "--profile x",
                           "--list-profiles extra.mp4", "--profile \"no such profile at all\" a.mp4",
                           "--info", "--size"}) {
    Outcome o = RunTool(args);
    EXPECT_EQ(o.rc, 2) << args;
    EXPECT_NE(o.err.find("usage:"), std::string::npos) << args;
    EXPECT_TRUE(o.out.empty()) << args;
  }
  // The usage says how to name a file that begins with a dash.
  Outcome help = RunTool("--help");
  EXPECT_EQ(help.rc, 0);
  EXPECT_NE(help.out.find("--  "), std::string::npos) << help.out;
  EXPECT_NE(RunTool("-clip.mp4").err.find("after --"), std::string::npos);
}

// The usage lists every option the program takes, each with its text.
TEST(Cli, HelpListsEveryOption) {
  Outcome help = RunTool("--help");
  ASSERT_EQ(help.rc, 0) << help.err;
  EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << help.out;
  for (const char* option : {"--list-profiles", "--info", "--profile NAME", "--out DIR", "--jobs N", "--size WxH",
                             "--video-bitrate K", "--audio-bitrate K", "--ext EXT", "--video-entry NAME",
                             "--audio-entry NAME", "--audio-tracks all|default|N,M", "--burn-subtitles N", "--progress", "--keep-partial", "--verbose, -v", "--help, -h"}) {
    const size_t at = help.out.find("\n  " + std::string(option) + " ");
    ASSERT_NE(at, std::string::npos) << option << "\n" << help.out;
    const std::string line = help.out.substr(at + 1, help.out.find('\n', at + 1) - at - 1);
    EXPECT_GT(line.size(), 23u) << option << ": no text";
  }
  EXPECT_EQ(RunTool("-h").out, help.out);
}

// A value may follow its option after "=" as well as in the next argument.
TEST(Cli, ValuesAfterAnEqualsSign) {
  const std::string profile = Mp4Profile();
  ASSERT_FALSE(profile.empty());
  const std::string dir = fixtures::TempDir("cli_eq_") + "/out";
  Outcome o = RunTool("--profile=" + fixtures::Quote(profile) + " --jobs=1 --out=" + fixtures::Quote(dir) + " " +
                      fixtures::Quote(fixtures::VideoWithSound()));
  ASSERT_EQ(o.rc, 0) << o.err;
  std::vector<std::string> lines = Lines(o.out);
  ASSERT_EQ(lines.size(), 1u) << o.out;
  EXPECT_EQ(lines[0].rfind(dir + "/", 0), 0u) << lines[0];
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{lines[0]});
  EXPECT_EQ(fixtures::Probe(lines[0], "v:0", "codec_name"), "h264");
  EXPECT_EQ(fixtures::Probe(lines[0], "v:0", "pix_fmt"), "yuv420p");
  EXPECT_EQ(fixtures::Probe(lines[0], "v:0", "display_aspect_ratio"), "4:3");  // the source's picture
  EXPECT_EQ(fixtures::Probe(lines[0], "v:0", "avg_frame_rate"), "25/1");
  EXPECT_EQ(fixtures::Probe(lines[0], "a:0", "codec_name"), "aac");
  EXPECT_NEAR(std::atof(fixtures::Probe(lines[0], "format", "duration").c_str()), 2.0, 0.35);
  // The same refusals as with a separate value; a flag takes no value, and an empty value is none.
  struct Case {
    const char* args;
    const char* says;
  };
  for (const Case& c : {Case{"--size=3x3", "--size 3x3: not offered"}, Case{"--jobs=0", "--jobs needs a number"},
                        Case{"--progress=1", "--progress takes no value"}, Case{"--ext=", "--ext needs"},
                        Case{"--audio-tracks=1,,2", "--audio-tracks 1,,2: not all, default or stream numbers"},
                        Case{"--burn-subtitles=first", "--burn-subtitles first: not a stream number"}}) {
    Outcome bad = RunTool("--profile=" + fixtures::Quote(profile) + " " + c.args + " --out=" + fixtures::Quote(dir) +
                          " " + fixtures::Quote(fixtures::VideoWithSound()));
    EXPECT_EQ(bad.rc, 2) << c.args;
    EXPECT_NE(bad.err.find(c.says), std::string::npos) << c.args << ": " << bad.err;
  }
  EXPECT_EQ(FilesIn(dir).size(), 1u);
  fs::remove_all(fs::path(dir).parent_path());
}

// Choices the profile does not offer are refused before anything is converted, with the choices it has.
TEST(Cli, ChoicesAreCheckedAgainstTheProfile) {
  const std::string profile = Mp4Profile();
  ASSERT_FALSE(profile.empty());
  const std::string dir = fixtures::TempDir("cli_choice_");
  for (const char* option : {"--size 3x3", "--video-bitrate 7", "--audio-bitrate 7K", "--ext zzz",
                             "--video-entry nothing", "--audio-entry nothing"}) {
    Outcome o = RunTool("--profile " + fixtures::Quote(profile) + " " + option + " --out " + fixtures::Quote(dir) +
                        " " + fixtures::Quote(fixtures::VideoWithSound()));
    EXPECT_EQ(o.rc, 2) << option;
    EXPECT_NE(o.err.find(std::string(option).substr(0, std::string(option).find(' '))), std::string::npos) << o.err;
    EXPECT_FALSE(ListedChoices(o.err).empty()) << option << ": " << o.err;
  }
  EXPECT_TRUE(FilesIn(dir).empty());
  fs::remove_all(dir);
}

TEST(Cli, InfoShowsWhatTheRowShows) {
  Outcome o = RunTool("--info " + fixtures::Quote(fixtures::VideoWithSound()) + " /nonexistent/clip.avi " +
                      fixtures::Quote(fixtures::AudioOnly()));
  EXPECT_EQ(o.rc, 1);  // one file could not be opened
  EXPECT_NE(o.err.find("/nonexistent/clip.avi"), std::string::npos) << o.err;
  // One block per file, in the given order, with an empty line between.
  const size_t mp4 = o.out.find("File: " + fixtures::VideoWithSound());
  const size_t bad = o.out.find("File: /nonexistent/clip.avi");
  const size_t mp3 = o.out.find("File: " + fixtures::AudioOnly());
  ASSERT_NE(mp4, std::string::npos) << o.out;
  ASSERT_NE(bad, std::string::npos) << o.out;
  ASSERT_NE(mp3, std::string::npos) << o.out;
  EXPECT_LT(mp4, bad);
  EXPECT_LT(bad, mp3);
  const std::string first = o.out.substr(mp4, bad - mp4);
  for (const char* line : {"Format: mov,mp4", "Length: 00:00:02", "Picture: 320x240", "Video: h264", "Audio: aac"})
    EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;
  const std::string last = o.out.substr(mp3);
  EXPECT_NE(last.find("Audio: mp3"), std::string::npos) << last;
  EXPECT_EQ(last.find("Picture:"), std::string::npos) << last;
}

TEST(Cli, MissingInputFailsWithAReason) {
  std::string profile = Mp4Profile();
  ASSERT_FALSE(profile.empty());
  std::string dir = fixtures::TempDir("cli_out_");
  Outcome o = RunTool("--profile " + fixtures::Quote(profile) + " --out " + fixtures::Quote(dir) +
                      " /nonexistent/clip.avi " + fixtures::Quote(fixtures::VideoWithSound()));
  EXPECT_EQ(o.rc, 1);
  EXPECT_NE(o.err.find("/nonexistent/clip.avi"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("failed"), std::string::npos) << o.err;
  // The good file is still converted.
  std::vector<std::string> lines = Lines(o.out);
  ASSERT_EQ(lines.size(), 1u) << o.out;
  EXPECT_TRUE(fs::exists(lines[0]));
  fs::remove_all(dir);
}

// Starts a run of one long file and three short ones, one at a time, and sends the signals once the long one is
// converting; returns the exit code, stderr in *err.
int RunAndSignal(const std::string& dir, const std::string& signals, const std::string& extra, std::string* err) {
  const std::string profile = Mp4Profile();
  std::string files = " " + fixtures::Quote(LongClip());
  for (int i = 0; i < 3; ++i) files += " " + fixtures::Quote(fixtures::VideoWithSound());
  const std::string errFile = fixtures::Quote(dir + "/.err");
  std::string script = "cd / && { " + fixtures::Quote(kTool) + " --progress --profile " + fixtures::Quote(profile) +
                       " --jobs 1 " + extra + " --out " + fixtures::Quote(dir) + files + " >/dev/null 2>" + errFile +
                       " </dev/null & pid=$!; n=0; while ! grep -q ' [1-9][0-9]*%' " + errFile +
                       " && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done; for s in " + signals +
                       "; do kill -$s $pid; sleep 0.05; done; wait $pid; echo $?; }";
  std::string rc;
  fixtures::Run(script, &rc);
  std::ifstream in(dir + "/.err");
  std::stringstream ss;
  ss << in.rdbuf();
  *err = ss.str();
  return std::atoi(rc.c_str());
}

// Each stopping signal ends the run cleanly with its own exit code; the stopped file's incomplete output is
// removed unless --keep-partial is given, and the files that never had their turn leave nothing.
TEST(Cli, SignalsStopCleanlyWithTheirExitCodes) {
  struct Case {
    const char* signals;
    const char* extra;
    int rc;
    size_t filesLeft;
  };
  for (const Case& c : {Case{"INT", "", 130, 0}, Case{"TERM", "", 143, 0}, Case{"HUP", "", 129, 0},
                        Case{"TERM", "--keep-partial", 143, 1}, Case{"INT INT", "", 130, 0}}) {
    const std::string dir = fixtures::TempDir("cli_sig_");
    std::string err;
    EXPECT_EQ(RunAndSignal(dir, c.signals, c.extra, &err), c.rc) << c.signals << "\n" << err;
    EXPECT_NE(err.find("stopped"), std::string::npos) << c.signals << "\n" << err;
    EXPECT_NE(err.find(c.filesLeft ? "partial file kept" : "partial file removed"), std::string::npos)
        << c.signals << "\n" << err;
    EXPECT_EQ(FilesIn(dir).size(), c.filesLeft) << c.signals << "\n" << err;
    fs::remove_all(dir);
  }
}

}  // namespace
