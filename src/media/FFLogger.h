// Passes the media libraries' messages and the components' own messages on, line by line, on the UI thread.
#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "MediaTypes.h"

namespace media {

// A level that logging threads read while its owner may set it: used like a plain TLogLevel field.
class TLogLevelSetting {
 public:
  TLogLevelSetting(TLogLevel level) : v_(level) {}  // NOLINT: reads as the plain field it replaces
  TLogLevelSetting(const TLogLevelSetting&) = delete;
  TLogLevelSetting& operator=(TLogLevel level) {
    v_.store(level, std::memory_order_relaxed);
    return *this;
  }
  operator TLogLevel() const { return v_.load(std::memory_order_relaxed); }  // NOLINT

 private:
  std::atomic<TLogLevel> v_;
};

class TFFLogger {
 public:
  using LogFn = std::function<void(unsigned, TLogLevel, const std::string&)>;

  // Events are posted through the dispatcher, which must outlive the logger. The logger receives messages from the
  // moment it is created, on any thread.
  explicit TFFLogger(IDispatcher& dispatcher);
  // The same with its level and handler set before it receives anything: for a dispatcher that runs posted calls on
  // the logging threads, whose handler must never change while other threads log.
  TFFLogger(IDispatcher& dispatcher, TLogLevel level, LogFn onLog);
  ~TFFLogger();
  TFFLogger(const TFFLogger&) = delete;
  TFFLogger& operator=(const TFFLogger&) = delete;

  // Messages of this level or more severe are passed on (default llInfo). May be set at any time.
  TLogLevelSetting LogLevel{llInfo};
  // thread number, level, message without its line break. Read by the posted calls, on the dispatcher's thread:
  // set it on that thread, or pass it to the constructor.
  LogFn OnLog;

  // Detaches: no more events reach OnLog (also what the destructor does).
  void Detach();

 private:
  friend struct LoggerHub;
  IDispatcher& dispatcher_;
  void* token_ = nullptr;
};

// A component's own message, delivered to every logger like the libraries' messages.
void LogMessage(TLogLevel level, const std::string& message);

}  // namespace media
