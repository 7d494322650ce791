// video-convert: converts files with a profile of the program's catalogue, on the same path as the item list.
// Finds the catalogue (Profile/) beside its own binary, so it runs from any folder.
//
//   video-convert --list-profiles
//   video-convert --info FILE...
//   video-convert --profile NAME [options] [--] FILE...
//
// stdout: one line per profile (--list-profiles), one block per file (--info), or the output path of each
// finished file. stderr: progress and state, failure reasons, and with --verbose the media libraries' log.
#include <limits.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "BatchRunner.h"
#include "CommaText.h"
#include "EntyMediaInfo.h"
#include "FFDecoder.h"
#include "FFEncoder.h"
#include "FFLogger.h"
#include "ItemProbe.h"
#include "MediaTypes.h"
#include "OptionBuilder.h"
#include "UnitPfDataService.h"
#include "UnitTools.h"

namespace fs = std::filesystem;

namespace {

// ParseArgs and the run itself share these codes. A bad command line or a choice the profile does
// not offer gives 2, a file or setup problem gives 1, and a signal goes through SignalExit
// instead.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The first stopping signal; a second Ctrl-C ends the program at once.
volatile std::sig_atomic_t g_signal = 0;
// Set by a SIGINT that arrives after g_signal is already set, whichever signal came first. So
// SIGTERM followed by Ctrl-C also ends at once, while a second SIGTERM changes nothing.
volatile std::sig_atomic_t g_abort = 0;

// Does nothing but assign to sig_atomic_t flags, which is all a handler may portably do here. The
// probing loop and the wait loop in Convert poll the flags and do the real work.
void OnSignal(int sig) {
  if (g_signal == 0) g_signal = sig;
  else if (sig == SIGINT) g_abort = 1;
}

// The shell's convention: 128 + the signal's number (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP).
int SignalExit(int sig) { return 128 + sig; }

// PrintUsage passes this text to snprintf as the format. The %d takes the default job count, and a
// literal percent sign added here would have to be written as %%.
const char* const kUsage =
    "usage: video-convert --list-profiles\n"
    "       video-convert --info FILE...\n"
    "       video-convert --profile NAME [options] [--] FILE...\n"
    "\n"
    "Reads the catalogue in Profile/ beside this program.\n"
    "  --list-profiles      one line per profile: category, TAB, name, TAB, full name\n"
    "  --info               what the program's list shows of each file: format, length, size, streams;\n"
    "                       one block per file, exit 1 when a file cannot be opened\n"
    "  --profile NAME       the profile whose name or full name is NAME, in any letter case\n"
    "  --out DIR            output folder (created when missing); default\n"
    "                       $USERPROFILE or $HOME + \"/My Documents/Video Converter\"\n"
    "  --jobs N             convert N files at a time (default: what suits this machine, now %d)\n"
    "  --size WxH           frame size, one of the video entry's sizes\n"
    "  --video-bitrate K    video bitrate in kbit/s (768 or 768K), one of the video entry's bitrates\n"
    "  --audio-bitrate K    audio bitrate in kbit/s, one of the audio entry's bitrates\n"
    "  --ext EXT            output extension, one of the profile's extensions\n"
    "  --video-entry NAME   the profile's video entry of that name (default: the profile's own)\n"
    "  --audio-entry NAME   the profile's audio entry of that name\n"
    "  --progress           percentages on stderr even when it is not a terminal (one line per change)\n"
    "  --keep-partial       keep the incomplete file of a stopped or failed file (default: removed)\n"
    "  --verbose            pass the media libraries' log to stderr\n"
    "  --                   every argument after it is a file, even one that begins with a dash\n"
    "                       (or write such a name as ./-name)\n"
    "Prints the output path of each finished file; exits 1 when a file failed. Ctrl-C, SIGTERM and SIGHUP stop\n"
    "cleanly and exit 130, 143 and 129; a second Ctrl-C ends at once and removes the unfinished files.\n";

// The filled-in text has to fit in buf with its terminator; snprintf cuts off anything longer
// without an error.
void PrintUsage(std::ostream& os) {
  char buf[4096];
  std::snprintf(buf, sizeof buf, kUsage, queue::DefaultJobs());
  os << buf;
}

// An empty string means the option was not given. That works because ParseArgs refuses an empty
// value for every option that takes one.
struct Args {
  bool listProfiles = false;
  bool info = false;
  bool verbose = false;
  bool progress = false;
  bool keepPartial = false;
  std::string profile;
  bool haveProfile = false;
  std::string outDir;
  // 0 means not given, and Convert then uses queue::DefaultJobs(). Values from the command line
  // lie between 1 and 64.
  int jobs = 0;
  std::string size, videoBitrate, audioBitrate, ext, videoEntry, audioEntry;
  std::vector<std::string> files;
};

// Hands back the exit code so that a caller can report and leave in one return statement. The
// usage goes to stderr here, while --help sends it to stdout.
int UsageError(const std::string& why) {
  std::cerr << "video-convert: " << why << "\n";
  PrintUsage(std::cerr);
  return kExitUsage;
}

// Returns -1 when the arguments are good, else the exit code.
int ParseArgs(int argc, char** argv, Args& a) {
  bool filesOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    // Takes the next argument and moves i past it, so the loop does not see it again. The argument
    // is taken even when it begins with a dash: "--out --verbose" names a folder called --verbose.
    // False means missing or empty.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return !out.empty();
    };
    auto text = [&](std::string& out, const char* what) {
      // The comma operator prints the message, drops UsageError's result and yields false. The
      // caller then returns kExitUsage itself.
      if (!value(out)) return UsageError(s + " needs " + what), false;
      return true;
    };
    // A lone "-" and an empty argument count as file names. After "--" this branch takes
    // everything, so no later option is recognised.
    if (filesOnly || s.empty() || s[0] != '-' || s == "-") {
      a.files.push_back(s);
    } else if (s == "--") {
      filesOnly = true;
    } else if (s == "--help" || s == "-h") {
      PrintUsage(std::cout);
      // Zero is not the -1 of a good command line, so main ends here with success and the
      // arguments after --help are not looked at.
      return kExitOk;
    } else if (s == "--list-profiles") {
      a.listProfiles = true;
    } else if (s == "--info") {
      a.info = true;
    } else if (s == "--verbose" || s == "-v") {
      a.verbose = true;
    } else if (s == "--progress") {
      a.progress = true;
    } else if (s == "--keep-partial") {
      a.keepPartial = true;
    } else if (s == "--profile") {
      if (!text(a.profile, "a name")) return kExitUsage;
      a.haveProfile = true;
    } else if (s == "--out") {
      if (!text(a.outDir, "a folder")) return kExitUsage;
    } else if (s == "--jobs") {
      std::string n;
      long long v = 0;
      // A missing value, text that is not a number and a number out of range share one message.
      // The range check also makes the narrowing to int below lossless.
      if (!value(n) || !profiles::TryParseInt(n, v) || v < 1 || v > 64)
        return UsageError("--jobs needs a number from 1 to 64");
      a.jobs = static_cast<int>(v);
    } else if (s == "--size") {
      if (!text(a.size, "a size WxH")) return kExitUsage;
    } else if (s == "--video-bitrate") {
      if (!text(a.videoBitrate, "a bitrate in kbit/s")) return kExitUsage;
    } else if (s == "--audio-bitrate") {
      if (!text(a.audioBitrate, "a bitrate in kbit/s")) return kExitUsage;
    } else if (s == "--ext") {
      if (!text(a.ext, "an extension")) return kExitUsage;
    } else if (s == "--video-entry") {
      if (!text(a.videoEntry, "an entry name")) return kExitUsage;
    } else if (s == "--audio-entry") {
      if (!text(a.audioEntry, "an entry name")) return kExitUsage;
    } else {
      return UsageError("unknown option " + s + " (a file whose name begins with a dash goes after --)");
    }
  }
  // The modes are checked after the whole line is read, so the order of the options does not
  // matter. With both --list-profiles and --info given, this branch reports the conflict.
  if (a.listProfiles) {
    if (a.info || a.haveProfile || !a.files.empty()) return UsageError("--list-profiles takes no profile and no files");
    return -1;
  }
  if (a.info) {
    if (a.haveProfile) return UsageError("--info takes no profile");
    if (a.files.empty()) return UsageError("--info needs files");
    return -1;
  }
  if (!a.haveProfile) return UsageError("no --profile given");
  if (a.files.empty()) return UsageError("no files given");
  return -1;
}

// A variable that is set but empty counts as unset. With neither variable usable the result is
// "/My Documents/Video Converter", directly under the root.
std::string DefaultOutputDir() {
  const char* base = std::getenv("USERPROFILE");
  if (!base || !*base) base = std::getenv("HOME");
  return std::string(base ? base : "") + "/My Documents/Video Converter";
}

// The folder of this program's binary, with a slash; the working directory when it cannot be found.
std::string ProgramDir() {
  char buf[PATH_MAX];
  // readlink does not write a terminating zero. Asking for one byte less than the buffer holds
  // leaves room to add it at buf[n].
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::error_code ec;
  if (n > 0) {
    buf[n] = '\0';
    return fs::path(buf).parent_path().string() + "/";
  }
  // The overload with ec does not throw; if the working directory cannot be read either, the path
  // is empty and the result is "/".
  return fs::current_path(ec).string() + "/";
}

std::string Lower(std::string s) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool SameText(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// One file of the run.
struct Item {
  // A file goes from Waiting to Converting and then to one of the last three states. One that
  // cannot be opened goes straight to Failed, and one a signal catches before its turn goes from
  // Waiting to Stopped.
  enum State { Waiting, Converting, Finished, Failed, Stopped };
  std::string input;
  profiles::TMediaInfo job;
  // Stays empty until CreateTask reports Created. The clean-up code relies on this: an empty
  // output means this run has no file to remove for the item.
  std::string output;
  // Set once the file has been opened and probed. The status line counts these items alone, and
  // after a signal they are the ones reported as not started.
  bool probed = false;
  State state = Waiting;
  bool started = false;  // a progress report came
  int percent = 0;
  // Starts at -1, a value percent cannot take, so the first report prints a line even at 0%.
  int shownPercent = -1;
  std::string reason;
};

// Progress and state on stderr: a redrawn status line on a terminal, plain lines otherwise.
class Reporter {
 public:
  // Keeps a reference to the caller's vector, which must outlive the reporter. Percentage lines
  // are turned off on a terminal, where the status line already shows them.
  Reporter(std::vector<Item>& items, bool progressLines)
      : items_(items), tty_(isatty(STDERR_FILENO) == 1), progressLines_(progressLines && !tty_) {}

  // A state change; a finished file's output path goes to stdout, with the status line out of its way.
  void State(const Item& it) {
    ClearStatus();
    // On a terminal the status line already shows starts and finishes, so failures and stops alone
    // get a lasting line of their own. Without a terminal every state change is printed.
    if (!tty_ || it.state == Item::Failed || it.state == Item::Stopped) Line(it);
    // std::endl flushes, so a program reading stdout through a pipe gets the path as soon as the
    // file is done.
    if (it.state == Item::Finished) std::cout << it.output << std::endl;
    if (tty_) Status();
  }
  void Progress(Item& it) {
    if (tty_) {
      Status();
    } else if (progressLines_ && it.percent != it.shownPercent) {
      it.shownPercent = it.percent;
      std::cerr << "video-convert: " << it.input << ": " << it.percent << "%\n";
    }
  }
  void Message(const std::string& text) {
    ClearStatus();
    std::cerr << text << "\n";
    if (tty_) Status();
  }
  void Finish() { ClearStatus(); }

 private:
  static const char* Word(Item::State s) {
    switch (s) {
      case Item::Waiting: return "waiting";
      case Item::Converting: return "converting";
      case Item::Finished: return "finished";
      case Item::Failed: return "failed";
      case Item::Stopped: return "stopped";
    }
    return "";
  }
  // Puts the parts together as, for example, "video-convert: a.avi: failed: cannot open: ...". The
  // output path appears for a finished file, the reason whenever there is one.
  void Line(const Item& it) {
    std::cerr << "video-convert: " << it.input << ": " << Word(it.state);
    if (it.state == Item::Finished) std::cerr << " -> " << it.output;
    if (!it.reason.empty()) std::cerr << ": " << it.reason;
    std::cerr << "\n";
  }
  void ClearStatus() {
    // The carriage return goes back to the first column and the escape sequence erases to the end
    // of the row, so the next text starts on a clean line.
    if (tty_ && shown_) std::cerr << "\r\033[K" << std::flush;
    shown_ = false;
  }
  // Rebuilds the line from the items on every call, so there are no counters to keep in step. With
  // three probed files, one finished and one at 40%, it reads "[1/3] | b.avi 40%".
  void Status() {
    int done = 0, total = 0;
    std::string running;
    for (const Item& it : items_) {
      // Files that could not be opened are left out of both numbers: of four files with one
      // unreadable, the total is 3.
      if (!it.probed) continue;
      ++total;
      if (it.state == Item::Finished || it.state == Item::Failed || it.state == Item::Stopped) ++done;
      if (it.state == Item::Converting)
        running += " | " + queue::NamePart(it.input) + " " + std::to_string(it.percent) + "%";
    }
    std::string line = "[" + std::to_string(done) + "/" + std::to_string(total) + "]" + running;
    winsize ws{};
    // Stays one column short of the terminal's width, 79 for 80 columns, so the text does not
    // wrap. A wrapped line would leave its upper row behind, since the carriage return reaches the
    // current row alone. 79 is also the fallback when the width is unknown.
    size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col - 1 : 79;
    if (line.size() > width) line = line.substr(0, width);
    std::cerr << "\r\033[K" << line << std::flush;
    shown_ = true;
  }

  std::vector<Item>& items_;
  // Must stay declared before progressLines_: members are initialised in declaration order, and
  // the constructor reads tty_ to set progressLines_.
  bool tty_;
  bool progressLines_;
  bool shown_ = false;
};

int ListProfiles(const profiles::TGeneral& general) {
  for (const auto& cat : general.Categories)
    for (const auto& p : cat.second->Profiles)
      std::cout << cat.second->Name << '\t' << p->Name << '\t' << p->FullName << '\n';
  return kExitOk;
}

// The returned pointer belongs to the catalogue and is valid only while that lives; main keeps it
// until Convert has returned. Null means no match.
profiles::TProfile* FindProfile(const profiles::TGeneral& general, const std::string& name) {
  // An exact match first, so that two names differing only in case still reach each.
  for (const auto& cat : general.Categories)
    for (const auto& p : cat.second->Profiles)
      if (p->Name == name || p->FullName == name) return p.get();
  // Reached when no name matches exactly. Among names that differ only in case, the first in
  // catalogue order wins.
  for (const auto& cat : general.Categories)
    for (const auto& p : cat.second->Profiles)
      if (SameText(p->Name, name) || SameText(p->FullName, name)) return p.get();
  return nullptr;
}

// What the item row shows of a file.
int Info(const Args& args) {
  // A file that fails sets the exit code but does not end the loop, so the remaining files are
  // still described.
  int rc = kExitOk;
  bool first = true;
  for (const std::string& file : args.files) {
    if (!first) std::cout << "\n";
    first = false;
    media::TFFDecoder dec;
    if (!dec.LoadFile(file)) {
      std::cerr << "video-convert: " << file << ": " << queue::AddFailureReason(file) << " (" << dec.LastErrMsg()
                << ")\n";
      // The failure is written to stdout as well as stderr, so a reader of stdout still finds one
      // block for every file given.
      std::cout << "File: " << file << "\nError: " << dec.LastErrMsg() << "\n";
      rc = kExitFailed;
      continue;
    }
    profiles::TMediaInfo job;
    queue::ProbeIntoJob(dec, job);
    auto trim = [](std::string s) {
      while (!s.empty() && (s.front() == ' ')) s.erase(s.begin());
      return s;
    };
    std::cout << "File: " << job.FileName << "\n";
    std::cout << "Format: " << trim(job.FormatName) << "\n";
    std::cout << "Length: " << (job.LengthText.empty() ? "unknown" : job.LengthText) << "\n";
    std::cout << "Size: " << trim(job.FileSizeText) << "\n";
    if (!job.SourceSize.empty()) std::cout << "Picture: " << job.SourceSize << "\n";
    // The stream lines of the information text, as the detail window shows them.
    size_t pos = 0;
    const std::string& text = job.InfoText;
    // Splits the text at CRLF. A last line without one ends at text.size(), and adding 2 then
    // moves pos past the end, which stops the loop.
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      const std::string t = trim(line);
      // rfind with position 0 can match at the start alone, so this asks whether the trimmed line
      // begins with "Stream".
      if (t.rfind("Stream", 0) == 0) std::cout << t << "\n";
      pos = end + 2;
    }
  }
  return rc;
}

// "768", "768k" and "768K" all name the choice "768K".
std::string BitrateText(const std::string& s) {
  // One trailing k or K is dropped, the rest is read as a number, and the K is put back: "768k"
  // becomes "768", then 768, then "768K". An empty result means it was not a positive number.
  std::string t = s;
  if (!t.empty() && (t.back() == 'k' || t.back() == 'K')) t.pop_back();
  long long v = 0;
  if (!profiles::TryParseInt(t, v) || v <= 0) return std::string();
  return std::to_string(v) + "K";
}

std::string Choices(const profiles::TChoiceList& list) {
  // Both a null list and an empty one are possible here, so an error message can be built without
  // checking first.
  if (!list || list->empty()) return "none";
  return profiles::JoinCommaList(*list);
}

// The catalogue's choices given on the command line, checked against the profile's lists. Empty when all are
// offered, else the reason.
std::string ApplyChoices(const Args& a, profiles::TProfile& profile, profiles::TMediaInfo& job) {
  // The entries come before size and bitrate because those are checked against the entry the job
  // then holds. With --video-entry and --size together, the size must be one of the named entry's.
  // On a failure the job may already be partly changed, so the caller must not convert with it.
  const std::string where = " of profile \"" + profile.Name + "\"";
  if (!a.videoEntry.empty()) {
    // The loop runs through all entries even after a match, because names collects the full list
    // for the error message. Of several entries with the same name the first is used.
    profiles::TVideoCodc* found = nullptr;
    std::string names;
    for (auto& v : profile.VCodecs) {
      names += (names.empty() ? "" : ",") + v->Name;
      if (!found && SameText(v->Name, a.videoEntry)) found = v.get();
    }
    if (!found) return "--video-entry " + a.videoEntry + ": no such video entry" + where + " (choices: " + (names.empty() ? "none" : names) + ")";
    // All values that depend on the entry are replaced together, so none of the former entry's
    // remain. --size and --video-bitrate are applied further down and override these defaults.
    job.VideoCodc = found;
    job.VCodec = found->Codec;
    job.FrameSize = found->Size;
    job.Aspect = found->Aspect;
    job.VBitrate = found->Bitrate;
    job.FrameRate = found->FrameRate;
    job.Zoom = found->Zoom;
  }
  if (!a.audioEntry.empty()) {
    profiles::TAudioCodc* found = nullptr;
    std::string names;
    for (auto& e : profile.ACodecs) {
      names += (names.empty() ? "" : ",") + e->Name;
      if (!found && SameText(e->Name, a.audioEntry)) found = e.get();
    }
    if (!found) return "--audio-entry " + a.audioEntry + ": no such audio entry" + where + " (choices: " + (names.empty() ? "none" : names) + ")";
    job.AudioCodc = found;
    job.ACodec = found->Codec;
    job.ABitrate = found->Bitrate;
    job.SampleRate = found->SampleRate;
    job.Channels = found->Channels;
  }
  if (!a.size.empty()) {
    // Null when the job has no video entry, in which case there is no list to check a size
    // against.
    profiles::TVideoCodc* v = job.VideoCodc;
    if (!v) return "--size: profile \"" + profile.Name + "\" has no video";
    // The text may match either list, but the position found is always used in SizeData. The check
    // against its length covers a match in SizeItems at a position SizeData does not have.
    int k = profiles::IndexOfText(v->SizeData, a.size);
    if (k < 0) k = profiles::IndexOfText(v->SizeItems, a.size);
    if (k < 0 || !v->SizeData || k >= static_cast<int>(v->SizeData->size()))
      return "--size " + a.size + ": not offered by video entry \"" + v->Name + "\"" + where + " (choices: " + Choices(v->SizeData) + ")";
    job.FrameSize = (*v->SizeData)[static_cast<size_t>(k)];
  }
  if (!a.videoBitrate.empty()) {
    profiles::TVideoCodc* v = job.VideoCodc;
    if (!v) return "--video-bitrate: profile \"" + profile.Name + "\" has no video";
    const std::string b = BitrateText(a.videoBitrate);
    // An unreadable bitrate skips the lookup and ends in the same message as one that is not
    // offered.
    const int k = b.empty() ? -1 : profiles::IndexOfText(v->BitrateItems, b);
    if (k < 0)
      return "--video-bitrate " + a.videoBitrate + ": not offered by video entry \"" + v->Name + "\"" + where + " (choices: " + Choices(v->BitrateItems) + ")";
    // The job takes the text from the list, not what was typed, so it holds the catalogue's own
    // spelling.
    job.VBitrate = (*v->BitrateItems)[static_cast<size_t>(k)];
  }
  if (!a.audioBitrate.empty()) {
    profiles::TAudioCodc* e = job.AudioCodc;
    if (!e) return "--audio-bitrate: profile \"" + profile.Name + "\" has no audio";
    const std::string b = BitrateText(a.audioBitrate);
    const int k = b.empty() ? -1 : profiles::IndexOfText(e->BitrateItems, b);
    if (k < 0)
      return "--audio-bitrate " + a.audioBitrate + ": not offered by audio entry \"" + e->Name + "\"" + where + " (choices: " + Choices(e->BitrateItems) + ")";
    job.ABitrate = (*e->BitrateItems)[static_cast<size_t>(k)];
  }
  if (!a.ext.empty()) {
    std::string ext = a.ext;
    // Accepts the extension with or without its dot: ".mp4" is looked up as "mp4".
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    const int k = profiles::IndexOfText(profile.ExtItems, ext);
    if (k < 0)
      return "--ext " + a.ext + ": not offered" + where + " (choices: " + (profile.ExtItems.empty() ? std::string("none") : profiles::JoinCommaList(profile.ExtItems)) + ")";
    job.OutExt = profile.ExtItems[static_cast<size_t>(k)];
  }
  return std::string();
}

int Convert(const Args& args, profiles::TProfile& profile, const std::string& appDir) {
  // The choices are checked once, on a job seeded from the profile, before anything is written.
  {
    // A scratch job that is thrown away after the check. A wrong choice therefore ends the run
    // before the output folder is created or a file is opened.
    profiles::TMediaInfo check;
    profiles::ApplyProfile(check, profile);
    const std::string why = ApplyChoices(args, profile, check);
    if (!why.empty()) {
      std::cerr << "video-convert: " << why << "\n";
      return kExitUsage;
    }
  }
  std::string outDir = args.outDir.empty() ? DefaultOutputDir() : args.outDir;
  std::error_code ec;
  // The result is not tested here; what counts is whether the folder exists afterwards, so one
  // that was already there passes.
  fs::create_directories(outDir, ec);
  if (!fs::is_directory(outDir, ec)) {
    std::cerr << "video-convert: cannot create the output folder " << outDir << ": " << ec.message() << "\n";
    return kExitFailed;
  }
  if (access(outDir.c_str(), W_OK) != 0) {
    std::cerr << "video-convert: the output folder " << outDir << " is not writable: " << std::strerror(errno)
              << "\n";
    return kExitFailed;
  }

  // Declared before the logger and the runner, which are built on it, so it is destroyed after
  // both.
  media::TQueueDispatcher dispatcher;
  // The logger takes the libraries' messages; without --verbose they go nowhere.
  media::TFFLogger logger(dispatcher);
  if (args.verbose) {
    logger.LogLevel = media::llInfo;
    logger.OnLog = [](unsigned thread, media::TLogLevel level, const std::string& msg) {
      std::cerr << "#" << thread << "." << static_cast<int>(level) << ": " << msg << "\n";
    };
  } else {
    logger.LogLevel = media::llQuiet;
  }
  std::string libError;
  if (!media::AVLibLoaded() && !media::LoadAVLib(appDir + "LibAV", &libError)) {
    std::cerr << "video-convert: the media libraries cannot be used: " << libError << "\n";
    return kExitFailed;
  }

  // From here on a signal sets a flag instead of ending the process. Until this point the default
  // action applies, which is enough because no output file has been started.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);

  // Created at its full size and not resized later. The reporter and the callbacks below hold on
  // to the vector and to references into it, which growth could invalidate.
  std::vector<Item> items(args.files.size());
  Reporter report(items, args.progress);
  bool anyFailed = false;
  // Translates the runner's task numbers into positions in items. If the second of three files
  // cannot be opened, this holds 0 and 2, and task 1 is the third file.
  std::vector<int> toRun;  // item positions, in the order given
  // A signal during probing ends the loop. The items not reached keep probed false and an empty
  // input, so the closing loop passes over them.
  for (size_t i = 0; i < args.files.size() && !g_signal; ++i) {
    Item& it = items[i];
    it.input = args.files[i];
    media::TFFDecoder dec;
    if (!dec.LoadFile(it.input)) {
      it.reason = queue::AddFailureReason(it.input) + " (" + dec.LastErrMsg() + ")";
      it.state = Item::Failed;
      anyFailed = true;
      report.State(it);
      continue;
    }
    queue::ProbeIntoJob(dec, it.job);
    it.probed = true;
    // The profile is laid over the probed job and the command line's choices over the profile, so
    // the order must stay as it is. The choices passed the check above with the same profile,
    // which is why the returned reason is not looked at.
    profiles::ApplyProfile(it.job, profile);
    ApplyChoices(args, profile, it.job);
    toRun.push_back(static_cast<int>(i));
  }

  // Appends to the reason rather than replacing it, giving for example "the conversion ended
  // early; partial file removed: /out/a.mp4". It must run before report.State, which prints that
  // reason.
  auto removePartial = [&](Item& it) {
    if (it.output.empty() || !fs::exists(it.output, ec)) return;
    if (args.keepPartial) {
      it.reason += std::string(it.reason.empty() ? "" : "; ") + "partial file kept: " + it.output;
    } else if (fs::remove(it.output, ec)) {
      it.reason += std::string(it.reason.empty() ? "" : "; ") + "partial file removed: " + it.output;
    }
  };

  queue::TBatchRunner runner(dispatcher);
  runner.ThreadPriority = media::TThreadPriority::Normal;
  runner.OnTaskStarted = [&](int task) {
    Item& it = items[static_cast<size_t>(toRun[static_cast<size_t>(task)])];
    it.state = Item::Converting;
    report.State(it);
  };
  runner.OnProgress = [&](int task, int64_t reached, int64_t total) {
    Item& it = items[static_cast<size_t>(toRun[static_cast<size_t>(task)])];
    // Ignores a report for a file that is not converting, so the percentage of an ended one stays
    // as it was.
    if (it.state != Item::Converting) return;
    it.started = true;
    // An unknown total gives 0 and avoids a division by zero. Otherwise 150 of 200 gives 75, and
    // the next line holds the result between 0 and 100.
    int pct = total > 0 ? static_cast<int>(reached * 100 / total) : 0;
    it.percent = pct < 0 ? 0 : (pct > 100 ? 100 : pct);
    report.Progress(it);
  };
  bool runEnded = false;
  // A negative task number announces the end of the whole run and releases the wait loop. For a
  // file, neither finished nor error means it was stopped.
  runner.OnTerminate = [&](int task, bool finished, bool error, const std::string& message) {
    if (task < 0) {
      runEnded = true;
      return;
    }
    Item& it = items[static_cast<size_t>(toRun[static_cast<size_t>(task)])];
    if (finished) {
      it.state = Item::Finished;
      it.percent = 100;
    } else if (error) {
      it.state = Item::Failed;
      // A reason already stored by create names the step that failed, so it is kept in preference
      // to the runner's message.
      if (it.reason.empty()) it.reason = message.empty() ? "the conversion ended early" : message;
      anyFailed = true;
      removePartial(it);
    } else {
      it.state = Item::Stopped;
      // An empty output shows that no task was created for this file, so it is described as not
      // started.
      if (it.output.empty()) it.reason = "not started";
      removePartial(it);
    }
    report.State(it);
  };
  const std::string outFolder = outDir;
  // Prepares one file: its job is turned into output and input options, and CreateTask sets up the
  // encoder with them. On false the reason goes both to the caller and into the item, where
  // OnTerminate finds it.
  auto create = [&](int task, media::TFFEncoder& encoder, std::string& reason) {
    Item& it = items[static_cast<size_t>(toRun[static_cast<size_t>(task)])];
    media::TOutputOptions oo;
    media::TInputOptions io;
    queue::TBuildNotes notes = queue::BuildOutputOptions(it.job, outFolder, oo);
    queue::BuildInputOptions(it.job, io);
    if (notes.CropSkipped) report.Message("video-convert: " + it.input + ": " + notes.Message);
    std::string error;
    int index = -1;
    switch (queue::CreateTask(encoder, io, oo, index, &error)) {
      case queue::TCreateTaskResult::Created:
        // Recorded only after success. When the setup fails, output stays empty and removePartial
        // does not touch whatever may lie at that path.
        it.output = oo.FileName;
        return true;
      case queue::TCreateTaskResult::AddTaskFailed:
        reason = "cannot open: " + error;
        break;
      case queue::TCreateTaskResult::SetOutputFailed:
        reason = "cannot convert: " + error;
        break;
    }
    it.reason = reason;
    return false;
  };
  // With nothing to run the runner is not started, so no callback would come to end the wait loop;
  // runEnded is set directly instead.
  if (!toRun.empty() && !g_signal)
    runner.Start(static_cast<int>(toRun.size()), args.jobs > 0 ? args.jobs : queue::DefaultJobs(), create);
  else
    runEnded = true;

  // Makes sure the stop is announced and requested once, although g_signal stays set for every
  // later pass of the loop.
  bool stopping = false;
  while (!runEnded) {
    dispatcher.waitAndProcess(100);
    if (g_abort) {
      // The second Ctrl-C: no waiting for the encoders; what is not finished goes.
      report.Finish();
      for (Item& it : items)
        if (it.state != Item::Finished && !it.output.empty()) {
          if (!args.keepPartial) unlink(it.output.c_str());
          std::cerr << "video-convert: " << it.input << ": stopped" << (args.keepPartial ? ", partial file kept: " : ", partial file removed: ") << it.output << "\n";
        }
      std::cerr << "video-convert: interrupted\n";
      // _exit skips destructors and the flushing of stdio buffers, so the buffers are flushed by
      // hand first. The code is 130 because SIGINT alone can set g_abort.
      std::fflush(nullptr);
      _exit(SignalExit(SIGINT));
    }
    if (g_signal && !stopping) {
      stopping = true;
      report.Message("video-convert: stopping... (Ctrl-C again to end at once)");
      runner.Stop(false);  // the run still reports every file's end
    }
  }
  dispatcher.processPending();
  report.Finish();
  // A signal decides the exit code even when files failed or all of them finished before the stop
  // took effect.
  if (g_signal) {
    // Files that never reached their turn.
    for (Item& it : items)
      if (it.probed && it.state == Item::Waiting) {
        it.state = Item::Stopped;
        it.reason = "not started";
        report.State(it);
      }
    return SignalExit(g_signal);
  }
  return anyFailed ? kExitFailed : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  int rc = ParseArgs(argc, argv, args);
  // ParseArgs returns -1 to go on. Zero from --help and 2 from a usage error both end the program
  // here.
  if (rc >= 0) return rc;
  // Comes before the catalogue is loaded because --info needs no profile, so it works even where
  // Profile/ is missing.
  if (args.info) return Info(args);

  // The catalogue beside the binary: the program's folder holds Profile/, wherever the command is run from.
  const std::string appDir = ProgramDir();
  profiles::TPfDataService catalogue;
  catalogue.BaseDir = appDir;
  try {
    catalogue.LoadCatalogue("Profile/", "general.xml");
  } catch (const std::exception& e) {
    std::cerr << "video-convert: cannot read the catalogue in " << catalogue.BaseDir << "Profile/: " << e.what()
              << "\n";
    return kExitFailed;
  }
  // Loading can return without an exception and still leave General null, and both uses below
  // dereference it.
  if (!catalogue.General) {
    std::cerr << "video-convert: the catalogue in " << catalogue.BaseDir << "Profile/ is empty\n";
    return kExitFailed;
  }

  if (args.listProfiles) return ListProfiles(*catalogue.General);
  profiles::TProfile* profile = FindProfile(*catalogue.General, args.profile);
  if (!profile) return UsageError("no profile named \"" + args.profile + "\" (see --list-profiles)");
  return Convert(args, *profile, appDir);
}
