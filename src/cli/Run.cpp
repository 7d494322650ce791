#include "Run.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>
#include <vector>

#include "BatchRunner.h"
#include "Choices.h"
#include "FFDecoder.h"
#include "FFEncoder.h"
#include "FFLogger.h"
#include "ItemProbe.h"
#include "MediaTypes.h"
#include "OptionBuilder.h"
#include "Reporter.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

// The first stopping signal; a second Ctrl-C ends the program at once.
volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_abort = 0;

void OnSignal(int sig) {
  if (g_signal == 0) g_signal = sig;
  else if (sig == SIGINT) g_abort = 1;
}

void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

// The shell's convention: 128 + the signal's number (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP).
int SignalExit(int sig) { return 128 + sig; }

std::string DefaultOutputDir() {
  const char* base = std::getenv("USERPROFILE");
  if (!base || !*base) base = std::getenv("HOME");
  return std::string(base ? base : "") + "/My Documents/Video Converter";
}

// The output folder, created with its parents; empty (after saying why) when it cannot be written to.
std::string PrepareOutputDir(const Args& args) {
  std::string outDir = args.outDir.empty() ? DefaultOutputDir() : args.outDir;
  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (!fs::is_directory(outDir, ec)) {
    std::cerr << "video-convert: cannot create the output folder " << outDir << ": " << ec.message() << "\n";
    return std::string();
  }
  if (access(outDir.c_str(), W_OK) != 0) {
    std::cerr << "video-convert: the output folder " << outDir << " is not writable: " << std::strerror(errno) << "\n";
    return std::string();
  }
  return outDir;
}

// One run: its files, the runner that converts them and what the user sees of it.
class TRun {
 public:
  TRun(const Args& args, profiles::TProfile& profile, std::string outDir)
      : args_(args), profile_(profile), outDir_(std::move(outDir)), items_(args.files.size()),
        report_(items_, args.progress) {}

  // False when the media libraries cannot be used.
  bool Open(const std::string& appDir);
  int Execute();

 private:
  TItem& ItemOf(int task) { return items_[static_cast<size_t>(toRun_[static_cast<size_t>(task)])]; }
  void ProbeAll();
  void Wire();
  bool CreateTask(int task, media::TFFEncoder& encoder, std::string& reason);
  void Terminated(int task, bool finished, bool error, const std::string& message);
  void RemovePartial(TItem& it);
  void WaitForTheEnd();
  [[noreturn]] void Abort();
  int Finish();

  const Args& args_;
  profiles::TProfile& profile_;
  const std::string outDir_;
  std::vector<TItem> items_;
  std::vector<int> toRun_;  // item positions, in the order given
  TReporter report_;
  media::TQueueDispatcher dispatcher_;
  media::TFFLogger logger_{dispatcher_};  // takes the libraries' messages; without --verbose they go nowhere
  queue::TBatchRunner runner_{dispatcher_};
  bool anyFailed_ = false;
  bool runEnded_ = false;
};

bool TRun::Open(const std::string& appDir) {
  if (args_.verbose) {
    logger_.LogLevel = media::llInfo;
    logger_.OnLog = [](unsigned thread, media::TLogLevel level, const std::string& msg) {
      std::cerr << "#" << thread << "." << static_cast<int>(level) << ": " << msg << "\n";
    };
  } else {
    logger_.LogLevel = media::llQuiet;
  }
  std::string libError;
  if (!media::AVLibLoaded() && !media::LoadAVLib(appDir + "LibAV", &libError)) {
    std::cerr << "video-convert: the media libraries cannot be used: " << libError << "\n";
    return false;
  }
  return true;
}

void TRun::ProbeAll() {
  for (size_t i = 0; i < items_.size() && !g_signal; ++i) {
    TItem& it = items_[i];
    it.input = args_.files[i];
    media::TFFDecoder dec;
    if (!dec.LoadFile(it.input)) {
      it.reason = queue::AddFailureReason(it.input) + " (" + dec.LastErrMsg() + ")";
      it.state = TItem::Failed;
      anyFailed_ = true;
      report_.State(it);
      continue;
    }
    queue::ProbeIntoJob(dec, it.job);
    it.probed = true;
    profiles::ApplyProfile(it.job, profile_);
    ApplyChoices(args_, profile_, it.job);  // checked before the run
    toRun_.push_back(static_cast<int>(i));
  }
}

void TRun::Wire() {
  runner_.ThreadPriority = media::TThreadPriority::Normal;
  runner_.OnTaskStarted = [this](int task) {
    TItem& it = ItemOf(task);
    it.state = TItem::Converting;
    report_.State(it);
  };
  runner_.OnProgress = [this](int task, int64_t reached, int64_t total) {
    TItem& it = ItemOf(task);
    if (it.state != TItem::Converting) return;
    const int pct = total > 0 ? static_cast<int>(reached * 100 / total) : 0;
    it.percent = pct < 0 ? 0 : (pct > 100 ? 100 : pct);
    report_.Progress(it);
  };
  runner_.OnTerminate = [this](int task, bool finished, bool error, const std::string& message) {
    Terminated(task, finished, error, message);
  };
}

bool TRun::CreateTask(int task, media::TFFEncoder& encoder, std::string& reason) {
  TItem& it = ItemOf(task);
  media::TOutputOptions oo;
  media::TInputOptions io;
  const queue::TBuildNotes notes = queue::BuildOutputOptions(it.job, outDir_, oo);
  queue::BuildInputOptions(it.job, io);
  if (notes.CropSkipped) report_.Message("video-convert: " + it.input + ": " + notes.Message);
  std::string error;
  int index = -1;
  switch (queue::CreateTask(encoder, io, oo, index, &error)) {
    case queue::TCreateTaskResult::Created:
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
}

void TRun::Terminated(int task, bool finished, bool error, const std::string& message) {
  if (task < 0) {
    runEnded_ = true;
    return;
  }
  TItem& it = ItemOf(task);
  if (finished) {
    it.state = TItem::Finished;
    it.percent = 100;
  } else if (error) {
    it.state = TItem::Failed;
    if (it.reason.empty()) it.reason = message.empty() ? "the conversion ended early" : message;
    anyFailed_ = true;
    RemovePartial(it);
  } else {
    it.state = TItem::Stopped;
    if (it.output.empty()) it.reason = "not started";
    RemovePartial(it);
  }
  report_.State(it);
}

void TRun::RemovePartial(TItem& it) {
  std::error_code ec;
  if (it.output.empty() || !fs::exists(it.output, ec)) return;
  if (args_.keepPartial) {
    it.reason += std::string(it.reason.empty() ? "" : "; ") + "partial file kept: " + it.output;
  } else if (fs::remove(it.output, ec)) {
    it.reason += std::string(it.reason.empty() ? "" : "; ") + "partial file removed: " + it.output;
  }
}

void TRun::WaitForTheEnd() {
  bool stopping = false;
  while (!runEnded_) {
    dispatcher_.waitAndProcess(100);
    if (g_abort) Abort();
    if (g_signal && !stopping) {
      stopping = true;
      report_.Message("video-convert: stopping... (Ctrl-C again to end at once)");
      runner_.Stop(false);  // the run still reports every file's end
    }
  }
  dispatcher_.processPending();
}

// The second Ctrl-C: no waiting for the encoders; what is not finished goes.
void TRun::Abort() {
  report_.Finish();
  for (TItem& it : items_)
    if (it.state != TItem::Finished && !it.output.empty()) {
      if (!args_.keepPartial) unlink(it.output.c_str());
      std::cerr << "video-convert: " << it.input << ": stopped"
                << (args_.keepPartial ? ", partial file kept: " : ", partial file removed: ") << it.output << "\n";
    }
  std::cerr << "video-convert: interrupted\n";
  std::fflush(nullptr);
  _exit(SignalExit(SIGINT));
}

int TRun::Finish() {
  report_.Finish();
  if (!g_signal) return anyFailed_ ? kExitFailed : kExitOk;
  // Files that never reached their turn.
  for (TItem& it : items_)
    if (it.probed && it.state == TItem::Waiting) {
      it.state = TItem::Stopped;
      it.reason = "not started";
      report_.State(it);
    }
  return SignalExit(g_signal);
}

int TRun::Execute() {
  ProbeAll();
  Wire();
  const int jobs = args_.jobs > 0 ? args_.jobs : queue::DefaultJobs();
  auto create = [this](int task, media::TFFEncoder& encoder, std::string& reason) {
    return CreateTask(task, encoder, reason);
  };
  if (!toRun_.empty() && !g_signal) runner_.Start(static_cast<int>(toRun_.size()), jobs, create);
  else runEnded_ = true;
  WaitForTheEnd();
  return Finish();
}

}  // namespace

int Convert(const Args& args, profiles::TProfile& profile, const std::string& appDir) {
  // The choices are checked once, on a job seeded from the profile, before anything is written.
  profiles::TMediaInfo check;
  profiles::ApplyProfile(check, profile);
  const std::string why = ApplyChoices(args, profile, check);
  if (!why.empty()) {
    std::cerr << "video-convert: " << why << "\n";
    return kExitUsage;
  }
  std::string outDir = PrepareOutputDir(args);
  if (outDir.empty()) return kExitFailed;
  TRun run(args, profile, std::move(outDir));
  if (!run.Open(appDir)) return kExitFailed;
  CatchStopSignals();
  return run.Execute();
}

}  // namespace cli
