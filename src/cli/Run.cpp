#include "Run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "BatchRunner.h"
#include "Choices.h"
#include "FFDecoder.h"
#include "FFEncoder.h"
#include "FFLogger.h"
#include "ItemProbe.h"
#include "internal/CpuBudget.h"
#include "MediaTypes.h"
#include "OptionBuilder.h"
#include "Reporter.h"
#include "RunReport.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

// The first stopping signal; a second Ctrl-C ends the program at once.
volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_abort = 0;

// The time a stop may take before the program ends regardless (a read that never returns, a stalled disk).
constexpr unsigned kStopGraceSeconds = 20;

// The shell's convention: 128 + the signal's number (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP).
int SignalExit(int sig) { return 128 + sig; }

void OnSignal(int sig) {
  if (g_signal == 0) {
    g_signal = sig;
    // Whatever blocks the stop, the first signal ends the program: unfinished files keep their .part names.
    alarm(kStopGraceSeconds);
  } else if (sig == SIGINT) {
    g_abort = 1;
  }
}

void OnStopTimeout(int) {
  static const char kText[] = "video-convert: the stop did not end in time; ending now\n";
  const ssize_t n = write(STDERR_FILENO, kText, sizeof kText - 1);
  (void)n;
  _exit(SignalExit(g_signal ? g_signal : SIGTERM));
}

void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a blocking call of the main thread returns at the signal, so the run sees it.
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  struct sigaction timeout {};
  timeout.sa_handler = OnStopTimeout;
  sigemptyset(&timeout.sa_mask);
  sigaction(SIGALRM, &timeout, nullptr);
}

// MemAvailable of /proc/meminfo in bytes, 0 when unknown.
int64_t AvailableMemory() {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  long long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) break;
  std::fclose(f);
  return static_cast<int64_t>(kb) * 1024;
}

// What one task takes at its peak, from its source's picture size: about 350 MB for 720p and 660 MB for 1080p
// (measured with 5 to 8 iPad tasks at a time; fewer at once get more threads each and take more), 100 MB for sound.
int64_t TaskPeakBytes(const std::string& sourceSize) {
  long long w = 0, h = 0;
  if (std::sscanf(sourceSize.c_str(), "%lldx%lld", &w, &h) != 2 || w <= 0 || h <= 0) w = h = 0;
  const int64_t pixels = std::min<long long>(w * h, 8192LL * 8192);
  return 100LL * 1024 * 1024 + pixels * 270;
}

std::string DefaultOutputDir() {
  const char* base = std::getenv("USERPROFILE");
  if (!base || !*base) base = std::getenv("HOME");
  return std::string(base ? base : "") + "/My Documents/Video Converter";
}

// The output folder, created with its parents; empty (after saying why) when it cannot be written to.
std::string PrepareOutputDir(const Args& args) {
  std::string outDir = args.outDir.empty() ? DefaultOutputDir() : args.outDir;
  std::error_code ec;
  const fs::file_status st = fs::status(outDir, ec);
  if (fs::exists(st) && !fs::is_directory(st)) {
    std::cerr << "video-convert: the output folder " << outDir << " is not a folder (a file has that name)\n";
    return std::string();
  }
  fs::create_directories(outDir, ec);
  if (!fs::is_directory(outDir, ec)) {
    std::cerr << "video-convert: cannot create the output folder " << outDir << ": "
              << (ec ? ec.message() : std::string("a part of the path is not a folder")) << "\n";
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
  int JobsWithinMemory(int jobs);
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
  // Probes whose open file the task takes over, for the first files (each holds what its probe read).
  static constexpr size_t kKeptOpen = 16;
  std::vector<std::unique_ptr<media::TFFDecoder>> opened_;
  bool anyFailed_ = false;
  bool anyPartial_ = false;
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
  // The files are probed side by side, as the list does (a probe opens its file and decodes a few pictures, on one
  // core): four 720p files one after the other kept the other cores waiting for 0.15 s. What follows from each
  // probe is taken in the order given.
  struct TProbe {
    bool done = false, ok = false;
    std::string error;
    profiles::TMediaInfo job;
  };
  std::vector<TProbe> probes(items_.size());
  opened_.resize(items_.size());
  std::atomic<size_t> next{0};
  auto work = [this, &probes, &next] {
    for (size_t i = next++; i < probes.size() && !g_signal; i = next++) {
      auto dec = std::make_unique<media::TFFDecoder>();
      probes[i].ok = dec->LoadFile(args_.files[i]);
      if (probes[i].ok) queue::ProbeIntoJob(*dec, probes[i].job);
      else probes[i].error = dec->LastErrMsg();
      // The first files' tasks take the probe's open file over instead of opening and probing it again.
      if (probes[i].ok && i < kKeptOpen) opened_[i] = std::move(dec);
      probes[i].done = true;
    }
  };
  std::vector<std::thread> pool;
  const int threads = media::cpu::ProbeThreads(media::cpu::UsableCpus(), static_cast<int>(items_.size()));
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();

  for (size_t i = 0; i < items_.size() && !g_signal && probes[i].done; ++i) {
    TItem& it = items_[i];
    it.input = args_.files[i];
    if (!probes[i].ok) {
      it.reason = queue::AddFailureReason(it.input) + " (" + probes[i].error + ")";
      it.state = TItem::Failed;
      anyFailed_ = true;
      report_.State(it);
      continue;
    }
    it.job = std::move(probes[i].job);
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
  runner_.OnShortfall = [this](int task, const media::TShortfall& fact) { ItemOf(task).fact = ShortfallFact(fact); };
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
  std::unique_ptr<media::TFFDecoder> probed = std::move(opened_[static_cast<size_t>(toRun_[static_cast<size_t>(task)])]);
  switch (queue::CreateTask(encoder, io, oo, index, &error, probed.get())) {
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
  if (finished && !it.fact.empty()) {
    it.state = TItem::Partial;
    it.percent = 100;
    anyPartial_ = true;
  } else if (finished) {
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
  // An unfinished file never has its final name, only its temporary one.
  const std::string part = it.output.empty() ? std::string() : media::TemporaryOutputName(it.output);
  std::error_code ec;
  if (part.empty() || !fs::is_regular_file(fs::symlink_status(part, ec))) return;
  if (args_.keepPartial) {
    it.reason += std::string(it.reason.empty() ? "" : "; ") + "partial file kept: " + part;
  } else if (fs::remove(part, ec)) {
    it.reason += std::string(it.reason.empty() ? "" : "; ") + "partial file removed: " + part;
  }
}

int TRun::JobsWithinMemory(int jobs) {
  const int64_t available = AvailableMemory();
  if (args_.jobsForce || available <= 0 || toRun_.empty()) return jobs;
  int64_t peak = 0;
  for (int i : toRun_) peak = std::max(peak, TaskPeakBytes(items_[static_cast<size_t>(i)].job.SourceSize));
  const int fits = static_cast<int>(std::max<int64_t>(1, queue::RunMemoryBudget(available) / peak));
  const int wanted = std::min<int>(jobs, static_cast<int>(toRun_.size()));
  if (wanted <= fits) return jobs;
  report_.Message("video-convert: --jobs " + std::to_string(jobs) + " lowered to " + std::to_string(fits) +
                  ": the free memory (" + std::to_string(available / (1024 * 1024)) + " MB) holds " +
                  std::to_string(fits) + " of these tasks at a time (--jobs-force keeps " + std::to_string(jobs) +
                  ")");
  return fits;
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
    if (it.state != TItem::Finished && it.state != TItem::Partial && !it.output.empty()) {
      const std::string part = media::TemporaryOutputName(it.output);
      if (!args_.keepPartial) unlink(part.c_str());
      std::cerr << "video-convert: " << it.input << ": stopped"
                << (args_.keepPartial ? ", partial file kept: " : ", partial file removed: ") << part << "\n";
    }
  std::cerr << "video-convert: interrupted\n";
  std::fflush(nullptr);
  _exit(SignalExit(SIGINT));
}

int TRun::Finish() {
  report_.Finish();
  if (!g_signal) return anyFailed_ ? kExitFailed : anyPartial_ ? kExitPartial : kExitOk;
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
  const int jobs = args_.jobs > 0 ? JobsWithinMemory(args_.jobs) : queue::DefaultJobs();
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
