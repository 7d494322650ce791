#include "encoder/LibErrors.h"

#include <deque>
#include <map>
#include <mutex>

#include "FFLogger.h"
#include "internal/AvCommon.h"

namespace media {
namespace enc {

namespace {

// Runs posted calls at once, on the posting thread: the capture logger only stores lines.
class InlineDispatcher : public IDispatcher {
 public:
  void post(std::function<void()> fn) override {
    if (fn) fn();
  }
  void processPending() override {}
};

std::string StripPrefix(const std::string& line) {
  // "[h263 @ 0x55d0c1a0] text" → "text"
  if (!line.empty() && line[0] == '[') {
    size_t close = line.find("] ");
    // The " @ " must come before the closing bracket, so a line like "[note] text" stays whole.
    if (close != std::string::npos && line.find(" @ ") < close) return line.substr(close + 2);
  }
  return line;
}

}  // namespace

struct LibErrors::Impl {
  InlineDispatcher dispatcher;
  std::unique_ptr<TFFLogger> logger;
  mutable std::mutex mutex;
  std::map<unsigned, std::deque<std::string>> lines;  // by thread number, the latest few
};

LibErrors::LibErrors() : d(new Impl) {
  Impl* impl = d.get();
  // Level and handler go in before the logger is attached: running tasks log through it from their threads.
  d->logger = std::make_unique<TFFLogger>(d->dispatcher, llError,
                                          [impl](unsigned thread, TLogLevel, const std::string& line) {
                                            std::lock_guard<std::mutex> lock(impl->mutex);
                                            auto& q = impl->lines[thread];
                                            q.push_back(StripPrefix(line));
                                            while (q.size() > 8) q.pop_front();
                                          });
}

// The callback holds a bare Impl pointer, and the mutex and lines are destroyed before the logger,
// so it is detached first.
LibErrors::~LibErrors() { d->logger->Detach(); }

void LibErrors::Clear() {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->lines.erase(CurrentThreadNumber());
}

std::string LibErrors::Text() const {
  std::lock_guard<std::mutex> lock(d->mutex);
  auto it = d->lines.find(CurrentThreadNumber());
  if (it == d->lines.end()) return "";
  std::string text;
  for (const auto& l : it->second) {
    if (l.empty()) continue;
    if (!text.empty()) text += ' ';
    text += l;
  }
  return text;
}

std::string WithReason(const std::string& what, int err, const std::string& reason) {
  std::string msg = av::ErrMsg(what, err);
  if (!reason.empty()) msg += " (" + reason + ")";
  return msg;
}

}  // namespace enc
}  // namespace media
