// video-convert: converts files with a profile of the program's catalogue, on the same path as the item list.
// Run in the program's folder (the one that holds Profile/).
//
//   video-convert --list-profiles
//   video-convert --profile NAME [--out DIR] [--jobs N] [--verbose] FILE...
//
// stdout: one line per profile (--list-profiles), or the output path of each finished file.
// stderr: progress and state, failure reasons, and with --verbose the media libraries' log.
#include <sys/ioctl.h>
#include <unistd.h>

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

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

volatile std::sig_atomic_t g_interrupted = 0;

void OnSigint(int) { g_interrupted = 1; }

const char* const kUsage =
    "usage: video-convert --list-profiles\n"
    "       video-convert --profile NAME [--out DIR] [--jobs N] [--verbose] FILE...\n"
    "\n"
    "Run in the program's folder (it reads Profile/general.xml there).\n"
    "  --list-profiles  one line per profile: category, TAB, name, TAB, full name\n"
    "  --profile NAME   the first profile whose name or full name is NAME\n"
    "  --out DIR        output folder (created when missing); default\n"
    "                   $USERPROFILE or $HOME + \"/My Documents/Video Converter\"\n"
    "  --jobs N         convert N files at a time (default: all at once)\n"
    "  --verbose        pass the media libraries' log to stderr\n"
    "Prints the output path of each finished file; exits 1 when a file failed, 130 when interrupted.\n";

struct Args {
  bool listProfiles = false;
  bool verbose = false;
  std::string profile;
  bool haveProfile = false;
  std::string outDir;
  int jobs = 0;
  std::vector<std::string> files;
};

int UsageError(const std::string& why) {
  std::cerr << "video-convert: " << why << "\n" << kUsage;
  return kExitUsage;
}

// Returns -1 when the arguments are good, else the exit code.
int ParseArgs(int argc, char** argv, Args& a) {
  bool filesOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (filesOnly || s.empty() || s[0] != '-' || s == "-") {
      a.files.push_back(s);
    } else if (s == "--") {
      filesOnly = true;
    } else if (s == "--help" || s == "-h") {
      std::cout << kUsage;
      return kExitOk;
    } else if (s == "--list-profiles") {
      a.listProfiles = true;
    } else if (s == "--verbose" || s == "-v") {
      a.verbose = true;
    } else if (s == "--profile") {
      if (!value(a.profile)) return UsageError("--profile needs a name");
      a.haveProfile = true;
    } else if (s == "--out") {
      if (!value(a.outDir) || a.outDir.empty()) return UsageError("--out needs a folder");
    } else if (s == "--jobs") {
      std::string n;
      long long v = 0;
      if (!value(n) || !profiles::TryParseInt(n, v) || v < 1 || v > 64)
        return UsageError("--jobs needs a number from 1 to 64");
      a.jobs = static_cast<int>(v);
    } else {
      return UsageError("unknown option " + s);
    }
  }
  if (a.listProfiles) {
    if (a.haveProfile || !a.files.empty()) return UsageError("--list-profiles takes no profile and no files");
    return -1;
  }
  if (!a.haveProfile) return UsageError("no --profile given");
  if (a.files.empty()) return UsageError("no files given");
  return -1;
}

std::string DefaultOutputDir() {
  const char* base = std::getenv("USERPROFILE");
  if (!base || !*base) base = std::getenv("HOME");
  return std::string(base ? base : "") + "/My Documents/Video Converter";
}

// One file of the run.
struct Item {
  enum State { Waiting, Converting, Finished, Failed, Stopped };
  std::string input;
  profiles::TMediaInfo job;
  std::string output;
  int task = -1;
  State state = Waiting;
  bool started = false;  // a progress report came
  int percent = 0;
  std::string reason;
};

// The item row's probe, without the thumbnail.
bool Probe(Item& it) {
  media::TFFDecoder dec;
  if (!dec.LoadFile(it.input)) {
    it.reason = "cannot open: " + dec.LastErrMsg();
    return false;
  }
  queue::ProbeIntoJob(dec, it.job);
  return true;
}

// Progress and state on stderr: a redrawn status line on a terminal, plain lines otherwise.
class Reporter {
 public:
  explicit Reporter(std::vector<Item>& items) : items_(items), tty_(isatty(STDERR_FILENO) == 1) {}

  // A state change; a finished file's output path goes to stdout, with the status line out of its way.
  void State(const Item& it) {
    ClearStatus();
    if (!tty_ || it.state == Item::Failed || it.state == Item::Stopped) Line(it);
    if (it.state == Item::Finished) std::cout << it.output << std::endl;
    if (tty_) Status();
  }
  void Progress() {
    if (tty_) Status();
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
  void Line(const Item& it) {
    std::cerr << "video-convert: " << it.input << ": " << Word(it.state);
    if (it.state == Item::Finished) std::cerr << " -> " << it.output;
    if ((it.state == Item::Stopped || it.state == Item::Failed) && it.started)
      std::cerr << " (partial file " << it.output << ")";
    if (!it.reason.empty()) std::cerr << ": " << it.reason;
    std::cerr << "\n";
  }
  void ClearStatus() {
    if (tty_ && shown_) std::cerr << "\r\033[K" << std::flush;
    shown_ = false;
  }
  void Status() {
    int done = 0, total = 0;
    std::string running;
    for (const Item& it : items_) {
      if (it.task < 0) continue;
      ++total;
      if (it.state == Item::Finished || it.state == Item::Failed || it.state == Item::Stopped) ++done;
      if (it.state == Item::Converting)
        running += " | " + queue::NamePart(it.input) + " " + std::to_string(it.percent) + "%";
    }
    std::string line = "[" + std::to_string(done) + "/" + std::to_string(total) + "]" + running;
    winsize ws{};
    size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col - 1 : 79;
    if (line.size() > width) line = line.substr(0, width);
    std::cerr << "\r\033[K" << line << std::flush;
    shown_ = true;
  }

  std::vector<Item>& items_;
  bool tty_;
  bool shown_ = false;
};

int ListProfiles(const profiles::TGeneral& general) {
  for (const auto& cat : general.Categories)
    for (const auto& p : cat.second->Profiles)
      std::cout << cat.second->Name << '\t' << p->Name << '\t' << p->FullName << '\n';
  return kExitOk;
}

profiles::TProfile* FindProfile(const profiles::TGeneral& general, const std::string& name) {
  for (const auto& cat : general.Categories)
    for (const auto& p : cat.second->Profiles)
      if (p->Name == name || p->FullName == name) return p.get();
  return nullptr;
}

int Convert(const Args& args, profiles::TProfile& profile, const std::string& appDir) {
  std::string outDir = args.outDir.empty() ? DefaultOutputDir() : args.outDir;
  std::error_code ec;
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

  media::TFFEncoder encoder(dispatcher);
  if (!encoder.AVLibLoaded() && !encoder.LoadAVLib(appDir + "LibAV")) {
    std::cerr << "video-convert: the media libraries cannot be used: " << encoder.LastErrMsg() << "\n";
    return kExitFailed;
  }

  std::vector<Item> items(args.files.size());
  Reporter report(items);
  bool anyFailed = false;
  int created = 0;
  for (size_t i = 0; i < args.files.size(); ++i) {
    Item& it = items[i];
    it.input = args.files[i];
    if (!Probe(it)) {
      it.state = Item::Failed;
      anyFailed = true;
      report.State(it);
      continue;
    }
    profiles::ApplyProfile(it.job, profile);
    media::TOutputOptions oo;
    media::TInputOptions io;
    queue::TBuildNotes notes = queue::BuildOutputOptions(it.job, outDir, oo);
    queue::BuildInputOptions(it.job, io);
    if (notes.CropSkipped) report.Message("video-convert: " + it.input + ": " + notes.Message);
    std::string error;
    int task = -1;
    switch (queue::CreateTask(encoder, io, oo, task, &error)) {
      case queue::TCreateTaskResult::Created:
        it.task = task;
        it.output = oo.FileName;
        ++created;
        break;
      case queue::TCreateTaskResult::AddTaskFailed:
        it.reason = "cannot open: " + error;
        break;
      case queue::TCreateTaskResult::SetOutputFailed:
        it.reason = "cannot convert: " + error;
        break;
    }
    if (it.task < 0) {
      it.state = Item::Failed;
      anyFailed = true;
      report.State(it);
    }
  }
  if (created == 0) return kExitFailed;  // nothing to start; the reasons are out

  auto byTask = [&](int task) -> Item* {
    for (Item& it : items)
      if (it.task == task) return &it;
    return nullptr;
  };
  bool runEnded = false;
  encoder.OnProgress = [&](int task, int64_t reached, int64_t total) {
    Item* it = byTask(task);
    if (!it || (it->state != Item::Waiting && it->state != Item::Converting)) return;
    int pct = total > 0 ? static_cast<int>(reached * 100 / total) : 0;
    it->percent = pct < 0 ? 0 : (pct > 100 ? 100 : pct);
    if (it->state == Item::Waiting) {
      it->started = true;
      it->state = Item::Converting;
      report.State(*it);
    } else {
      report.Progress();
    }
  };
  encoder.OnTerminate = [&](int task, bool finished, bool error, const std::string& message) {
    if (task < 0) {
      runEnded = true;
      return;
    }
    Item* it = byTask(task);
    if (!it) return;
    if (finished) {
      it->state = Item::Finished;
      it->percent = 100;
    } else if (error || !g_interrupted) {
      it->state = Item::Failed;
      it->reason = message.empty() ? "the conversion ended early" : message;
      anyFailed = true;
    } else {
      it->state = Item::Stopped;
      if (!it->started) it->reason = "not started";
    }
    report.State(*it);
  };

  struct sigaction sa {};
  sa.sa_handler = OnSigint;
  sa.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the program at once
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  encoder.ThreadPriority = media::TThreadPriority::Normal;
  if (!encoder.StartTask(args.jobs > 0 ? args.jobs : created)) {
    std::cerr << "video-convert: cannot start: " << encoder.LastErrMsg() << "\n";
    return kExitFailed;
  }
  bool stopping = false;
  while (!runEnded) {
    dispatcher.waitAndProcess(200);
    if (g_interrupted && !stopping) {
      stopping = true;
      report.Message("video-convert: stopping...");
      encoder.Stop(true);  // events keep coming while it waits
    }
  }
  dispatcher.processPending();
  report.Finish();
  encoder.ClearTasks();

  // Tasks that never started hold no picture: their output files go, so that what is left is usable.
  for (Item& it : items) {
    if (it.task < 0 || it.state == Item::Finished || it.started) continue;
    fs::remove(it.output, ec);
    if (it.state == Item::Waiting || it.state == Item::Converting) {
      it.state = g_interrupted ? Item::Stopped : Item::Failed;
      if (!g_interrupted) anyFailed = true;
      it.reason = "not converted";
      report.State(it);
    }
  }
  if (g_interrupted) return kExitInterrupted;
  return anyFailed ? kExitFailed : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  int rc = ParseArgs(argc, argv, args);
  if (rc >= 0) return rc;

  std::error_code ec;
  std::string appDir = fs::current_path(ec).string() + "/";
  profiles::TPfDataService catalogue;
  try {
    catalogue.LoadCatalogue("Profile/", "general.xml");
  } catch (const std::exception& e) {
    std::cerr << "video-convert: cannot read the catalogue in " << catalogue.BaseDir << "Profile/: " << e.what()
              << "\n";
    return kExitFailed;
  }
  if (!catalogue.General) {
    std::cerr << "video-convert: the catalogue in " << catalogue.BaseDir << "Profile/ is empty\n";
    return kExitFailed;
  }

  if (args.listProfiles) return ListProfiles(*catalogue.General);
  profiles::TProfile* profile = FindProfile(*catalogue.General, args.profile);
  if (!profile) return UsageError("no profile named \"" + args.profile + "\" (see --list-profiles)");
  return Convert(args, *profile, appDir);
}
