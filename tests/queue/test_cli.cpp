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

// Runs the tool in the program's folder; stdout and stderr kept apart.
Outcome RunTool(const std::string& args) {
  Outcome o;
  std::string errFile = fixtures::TempDir("cli_err_") + "/stderr.txt";
  o.rc = fixtures::Run("cd " + fixtures::Quote(TEST_APP_DIR) + " && " + fixtures::Quote(kTool) + " " + args +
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
  Outcome o = RunTool("--profile " + fixtures::Quote(profile) + " --out " + fixtures::Quote(dir) + " " +
                      fixtures::Quote(fixtures::VideoWithSound()));
  ASSERT_EQ(o.rc, 0) << o.err;
  std::vector<std::string> lines = Lines(o.out);
  ASSERT_EQ(lines.size(), 1u) << o.out;
  EXPECT_EQ(lines[0].rfind(dir + "/av_320x240_25.mp4_(new)_", 0), 0u) << lines[0];
  ASSERT_TRUE(fs::exists(lines[0]));
  EXPECT_FALSE(fixtures::Probe(lines[0], "v:0", "codec_name").empty());
  // Not a terminal: plain state lines, no log of the media layer.
  EXPECT_NE(o.err.find("finished"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find('\r'), std::string::npos);
  EXPECT_EQ(o.err.find("#"), std::string::npos) << o.err;
  fs::remove_all(fs::path(dir).parent_path().parent_path());
}

TEST(Cli, BadArgumentsGiveUsageAndExit2) {
  for (const char* args : {"", "--jobs 0 --profile x a.mp4", "--profile", "--frobnicate", "--profile x",
                           "--list-profiles extra.mp4", "--profile \"no such profile at all\" a.mp4"}) {
    Outcome o = RunTool(args);
    EXPECT_EQ(o.rc, 2) << args;
    EXPECT_NE(o.err.find("usage:"), std::string::npos) << args;
    EXPECT_TRUE(o.out.empty()) << args;
  }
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

TEST(Cli, InterruptStopsCleanly) {
  std::string profile = Mp4Profile();
  ASSERT_FALSE(profile.empty());
  std::string dir = fixtures::TempDir("cli_int_");
  std::string src = fixtures::Quote(fixtures::VideoWithSound());
  std::string files;
  for (int i = 0; i < 12; ++i) files += " " + src;
  // Start, wait (with a limit) until a file is being converted, interrupt, report the exit code.
  std::string script = "cd " + fixtures::Quote(TEST_APP_DIR) + " && { " + fixtures::Quote(kTool) + " --profile " +
                       fixtures::Quote(profile) + " --jobs 1 --out " + fixtures::Quote(dir) + files + " >" +
                       fixtures::Quote(dir + "/.out") + " 2>" + fixtures::Quote(dir + "/.err") +
                       " </dev/null & pid=$!; n=0; while ! grep -q converting " + fixtures::Quote(dir + "/.err") +
                       " && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done; kill -INT $pid; wait $pid; echo $?; }";
  std::string rc;
  fixtures::Run(script, &rc);
  EXPECT_EQ(std::atoi(rc.c_str()), 130) << rc;
  std::ifstream in(dir + "/.err");
  std::stringstream err;
  err << in.rdbuf();
  EXPECT_NE(err.str().find("stopped"), std::string::npos) << err.str();
  // Every file left in the folder opens as a media file; not every file was converted.
  int outputs = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string()[0] == '.') continue;
    ++outputs;
    EXPECT_FALSE(fixtures::Probe(e.path().string(), "format", "format_name").empty()) << e.path();
  }
  EXPECT_LT(outputs, 12);
  fs::remove_all(dir);
}

}  // namespace
