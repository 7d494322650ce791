#include "FFLogger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "internal/AvCommon.h"

extern "C" {
#include <libavutil/log.h>
}

namespace media {

namespace {

// Shared between an attached logger and the calls posted for it: the calls run only while it is attached.
struct LoggerLink {
  std::atomic<bool> alive{true};
  TFFLogger* logger = nullptr;
};

TLogLevel FromAvLevel(int level) {
  if (level <= AV_LOG_QUIET) return llQuiet;
  if (level <= AV_LOG_PANIC) return llPanic;
  if (level <= AV_LOG_FATAL) return llFatal;
  if (level <= AV_LOG_ERROR) return llError;
  if (level <= AV_LOG_WARNING) return llWarning;
  if (level <= AV_LOG_INFO) return llInfo;
  if (level <= AV_LOG_VERBOSE) return llVerbose;
  return llDebug;
}

// Logging threads only need a recent value of the level its owner sets.
TLogLevel ReadLevel(const TFFLogger& logger) { return logger.LogLevel; }

}  // namespace

// The one process-wide receiver of the libraries' messages. Never destroyed: library threads may still log
// while the process exits.
struct LoggerHub {
  std::mutex mutex;
  std::vector<std::shared_ptr<LoggerLink>> links;

  static LoggerHub& Get() {
    static LoggerHub* hub = new LoggerHub;
    return *hub;
  }

  static void Install() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&LoggerHub::AvCallback); });
  }

  void Attach(TFFLogger* logger) {
    auto link = std::make_shared<LoggerLink>();
    link->logger = logger;
    std::lock_guard<std::mutex> lock(mutex);
    links.push_back(link);
    logger->token_ = new std::shared_ptr<LoggerLink>(link);
  }

  void Detach(TFFLogger* logger) {
    if (!logger->token_) return;
    auto* held = static_cast<std::shared_ptr<LoggerLink>*>(logger->token_);
    {
      std::lock_guard<std::mutex> lock(mutex);
      (*held)->alive = false;
      for (auto it = links.begin(); it != links.end(); ++it)
        if (it->get() == held->get()) {
          links.erase(it);
          break;
        }
    }
    delete held;
    logger->token_ = nullptr;
  }

  // The most verbose level any attached logger wants, llQuiet when none is attached.
  TLogLevel Wanted() {
    std::lock_guard<std::mutex> lock(mutex);
    TLogLevel most = llQuiet;
    for (auto& l : links) {
      TLogLevel lv = ReadLevel(*l->logger);
      if (lv > most) most = lv;
    }
    return most;
  }

  void Deliver(unsigned thread, TLogLevel level, const std::string& line) {
    if (level == llQuiet) return;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& l : links) {
      if (level > ReadLevel(*l->logger)) continue;
      std::shared_ptr<LoggerLink> link = l;
      l->logger->dispatcher_.post([link, thread, level, line] {
        if (link->alive && link->logger->OnLog) link->logger->OnLog(thread, level, line);
      });
    }
  }

  // Splits text into lines; the part after the last line break stays in pending.
  void DeliverLines(unsigned thread, TLogLevel level, std::string& pending) {
    size_t start = 0;
    for (;;) {
      size_t nl = pending.find('\n', start);
      if (nl == std::string::npos) break;
      size_t end = nl;
      if (end > start && pending[end - 1] == '\r') --end;
      Deliver(thread, level, pending.substr(start, end - start));
      start = nl + 1;
    }
    pending.erase(0, start);
  }

  static void AvCallback(void* avcl, int level, const char* fmt, va_list vl) {
    struct ThreadState {
      std::string pending;
      int printPrefix = 1;
      TLogLevel level = llQuiet;  // the most severe level of the pieces in pending
    };
    thread_local ThreadState ts;
    // Quiet messages are never shown; above it the low byte is the level, the rest colour flags.
    const bool quiet = level < 0;
    level &= 0xff;
    const TLogLevel lv = quiet ? llQuiet : FromAvLevel(level);
    LoggerHub& hub = Get();
    if (lv == llQuiet || lv > hub.Wanted()) {
      // Not formatted, but the prefix state follows the line breaks so the next line starts right.
      size_t n = fmt ? std::strlen(fmt) : 0;
      if (n > 0) ts.printPrefix = fmt[n - 1] == '\n';
      return;
    }
    char buf[2048];
    va_list copy;
    va_copy(copy, vl);
    av_log_format_line2(avcl, level, fmt, copy, buf, sizeof buf, &ts.printPrefix);
    va_end(copy);
    if (ts.pending.empty() || lv < ts.level) ts.level = lv;
    ts.pending += buf;
    if (ts.pending.find('\n') != std::string::npos) {
      hub.DeliverLines(CurrentThreadNumber(), ts.level, ts.pending);
      ts.level = lv;
    }
    // A runaway line without a break is passed on rather than grown without end.
    if (ts.pending.size() > 16384) {
      hub.Deliver(CurrentThreadNumber(), ts.level, ts.pending);
      ts.pending.clear();
    }
  }
};

namespace av {
void InstallLogCallback() { LoggerHub::Install(); }
}  // namespace av

TFFLogger::TFFLogger(IDispatcher& dispatcher) : dispatcher_(dispatcher) {
  LoggerHub::Install();
  LoggerHub::Get().Attach(this);
}

TFFLogger::TFFLogger(IDispatcher& dispatcher, TLogLevel level, LogFn onLog)
    : LogLevel(level), OnLog(std::move(onLog)), dispatcher_(dispatcher) {
  LoggerHub::Install();
  // Shared with the logging threads only now, complete.
  LoggerHub::Get().Attach(this);
}

TFFLogger::~TFFLogger() { Detach(); }

void TFFLogger::Detach() { LoggerHub::Get().Detach(this); }

void LogMessage(TLogLevel level, const std::string& message) {
  std::string text = message;
  if (text.empty() || text.back() != '\n') text += '\n';
  LoggerHub::Get().DeliverLines(CurrentThreadNumber(), level, text);
}

}  // namespace media
