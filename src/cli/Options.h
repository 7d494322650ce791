// The command line of video-convert: what it asks for, and its usage text.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitPartial = 3;  // every file converted, but at least one holds less than its source

struct Args {
  bool listProfiles = false;
  bool info = false;
  bool verbose = false;
  bool progress = false;
  bool keepPartial = false;
  std::string profile;
  bool haveProfile = false;
  std::string outDir;
  int jobs = 0;
  bool jobsForce = false;
  std::string size, videoBitrate, audioBitrate, ext, videoEntry, audioEntry, audioTracks, burnSubtitles;
  std::vector<std::string> files;
};

// Returns -1 when the arguments are good, else the exit code (after printing the usage or the error).
int ParseArgs(int argc, char** argv, Args& a);

// The usage, built from the option table.
void PrintUsage(std::ostream& os);

// The error line and the usage on stderr; returns the usage exit code.
int UsageError(const std::string& why);

}  // namespace cli
