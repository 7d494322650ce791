// Passes the media libraries' messages and the components' own messages on, line by line, on the UI thread.
#pragma once
#include <functional>
#include <string>

#include "MediaTypes.h"

namespace media {

class TFFLogger {
 public:
  // Events are posted through the dispatcher, which must outlive the logger.
  explicit TFFLogger(IDispatcher& dispatcher);
  ~TFFLogger();
  TFFLogger(const TFFLogger&) = delete;
  TFFLogger& operator=(const TFFLogger&) = delete;

  // Messages of this level or more severe are passed on (default llInfo).
  TLogLevel LogLevel = llInfo;
  // thread number, level, message without its line break.
  std::function<void(unsigned, TLogLevel, const std::string&)> OnLog;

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
