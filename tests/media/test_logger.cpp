// The logger: library output gathered per thread into lines and delivered through the dispatcher.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FFLogger.h"
#include "MediaTypes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

using media::TFFLogger;
using media::TLogLevel;
using media::TQueueDispatcher;

namespace {

// Sends lines through av_log and LogMessage and checks what reaches the OnLog callbacks. A logger
// queues each accepted line on its TQueueDispatcher, and the callback runs only when the test
// drains that dispatcher, so a test binds a Recorder, logs, and waits for a marker line before it
// looks at the entries. Because the test thread both drains and reads, the entries need no lock.
// The last test exercises the dispatcher alone.
struct Entry {
  unsigned thread;
  TLogLevel level;
  std::string text;
};

struct Recorder {
  std::vector<Entry> entries;
  // The callback keeps this recorder's address, so the recorder must not move or die while the
  // dispatcher can still deliver to it.
  void Bind(TFFLogger& logger) {
    logger.OnLog = [this](unsigned t, TLogLevel l, const std::string& s) { entries.push_back({t, l, s}); };
  }
  // Processes events until a line containing mark has arrived (generous limit, no fixed sleep).
  bool WaitFor(TQueueDispatcher& disp, const std::string& mark) {
    // Up to 300 waits of 100 ms, about 30 s in all. Entries are searched before each wait, so a
    // line that has already arrived returns at once.
    for (int i = 0; i < 300; ++i) {
      for (const Entry& e : entries)
        if (e.text.find(mark) != std::string::npos) return true;
      disp.waitAndProcess(100);
    }
    return false;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const Entry& e : entries) t.push_back(e.text);
    return t;
  }
};

// Joining before returning makes the write to number visible to the caller without a lock. The
// text goes through "%s", so a percent sign in it is not taken as a format.
void LogOnThread(unsigned* number, int level, const char* text) {
  std::thread th([&] {
    *number = media::CurrentThreadNumber();
    av_log(nullptr, level, "%s", text);
  });
  th.join();
}

}  // namespace

TEST(Logger, LineFromAnotherThreadArrivesWithItsThreadAndLevel) {
  TQueueDispatcher disp;
  TFFLogger logger(disp);
  Recorder rec;
  rec.Bind(logger);
  unsigned worker = 0;
  LogOnThread(&worker, AV_LOG_ERROR, "disk on fire 42\n");
  ASSERT_TRUE(rec.WaitFor(disp, "disk on fire"));
  ASSERT_EQ(rec.entries.size(), 1u);
  EXPECT_EQ(rec.entries[0].text, "disk on fire 42");
  EXPECT_EQ(rec.entries[0].level, media::llError);
  EXPECT_EQ(rec.entries[0].thread, worker);
  EXPECT_NE(worker, media::CurrentThreadNumber());
  EXPECT_EQ(media::CurrentThreadNumber(), media::CurrentThreadNumber());
}

TEST(Logger, LibraryLevelsMapToOrdinals) {
  TQueueDispatcher disp;
  TFFLogger logger(disp);
  // Raised to the most detailed level in the table, or the verbose and debug rows would be
  // filtered out.
  logger.LogLevel = media::llDebug;
  Recorder rec;
  rec.Bind(logger);
  const struct {
    int av;
    int ordinal;
  } table[] = {{AV_LOG_PANIC, 1},   {AV_LOG_FATAL, 2},   {AV_LOG_ERROR, 3}, {AV_LOG_WARNING, 4},
               {AV_LOG_INFO, 5},    {AV_LOG_VERBOSE, 6}, {AV_LOG_DEBUG, 7}, {AV_LOG_TRACE, 7}};
  for (const auto& row : table) av_log(nullptr, row.av, "level %d\n", row.av);
  // AV_LOG_QUIET is numerically below AV_LOG_PANIC, so a plain "at most this level" comparison
  // would let it through. It is logged before "end", so a leaked line would show up in the count
  // below.
  av_log(nullptr, AV_LOG_QUIET, "quiet is never passed on\n");
  av_log(nullptr, AV_LOG_ERROR, "end\n");
  ASSERT_TRUE(rec.WaitFor(disp, "end"));
  ASSERT_EQ(rec.entries.size(), std::size(table) + 1);
  for (size_t i = 0; i < std::size(table); ++i) {
    EXPECT_EQ(rec.entries[i].text, "level " + std::to_string(table[i].av));
    EXPECT_EQ(static_cast<int>(rec.entries[i].level), table[i].ordinal) << rec.entries[i].text;
  }
}

TEST(Logger, PiecesOfALineArriveAsOneLine) {
  TQueueDispatcher disp;
  TFFLogger logger(disp);
  Recorder rec;
  rec.Bind(logger);
  AVCodecContext* ctx = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
  ASSERT_NE(ctx, nullptr);
  // All three pieces come from one thread because lines are gathered per thread. The newline
  // inside the second piece completes the first line, and "next" is held until the third piece
  // ends it; the trailing "\r\n" is stripped.
  std::thread th([ctx] {
    av_log(ctx, AV_LOG_WARNING, "first half, ");
    av_log(ctx, AV_LOG_WARNING, "second half %d\nnext", 2);
    av_log(ctx, AV_LOG_WARNING, " line\r\n");
  });
  th.join();
  // Freed before the dispatcher is drained, so the prefix must have been turned into text at the
  // time of logging.
  avcodec_free_context(&ctx);
  ASSERT_TRUE(rec.WaitFor(disp, "next line"));
  ASSERT_EQ(rec.entries.size(), 2u);
  // One context prefix per line, at its start.
  EXPECT_EQ(rec.entries[0].text.rfind("[h264 @ ", 0), 0u) << rec.entries[0].text;
  EXPECT_NE(rec.entries[0].text.find("] first half, second half 2"), std::string::npos) << rec.entries[0].text;
  EXPECT_EQ(rec.entries[0].text.find('[', 1), std::string::npos) << rec.entries[0].text;
  // A line begun in the middle of a piece has no prefix, as FFmpeg prints it.
  EXPECT_EQ(rec.entries[1].text, "next line");
}

TEST(Logger, LevelsBelowTheLoggersLevelAreDropped) {
  TQueueDispatcher disp;
  TFFLogger logger(disp);  // llInfo
  Recorder rec;
  rec.Bind(logger);
  av_log(nullptr, AV_LOG_VERBOSE, "verbose library line\n");
  av_log(nullptr, AV_LOG_INFO, "info library line\n");
  media::LogMessage(media::llVerbose, "own verbose line");
  media::LogMessage(media::llInfo, "own info line");
  // Nothing has been drained yet, so this shows that the level is applied when a line is logged,
  // not when it is delivered: the info line below stays dropped although the level is lowered to
  // verbose before delivery.
  logger.LogLevel = media::llWarning;
  av_log(nullptr, AV_LOG_INFO, "info after raising\n");
  av_log(nullptr, AV_LOG_WARNING, "warning after raising\n");
  logger.LogLevel = media::llVerbose;
  media::LogMessage(media::llVerbose, "own verbose at verbose");
  media::LogMessage(media::llError, "end");
  ASSERT_TRUE(rec.WaitFor(disp, "end"));
  EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"info library line", "own info line", "warning after raising",
                                                   "own verbose at verbose", "end"}));
  EXPECT_EQ(rec.entries[1].thread, media::CurrentThreadNumber());
  EXPECT_EQ(rec.entries[1].level, media::llInfo);
}

TEST(Logger, DetachedLoggerGetsNothing) {
  TQueueDispatcher disp;
  TFFLogger kept(disp);
  Recorder keptRec;
  keptRec.Bind(kept);
  auto gone = std::make_unique<TFFLogger>(disp);
  Recorder goneRec;
  goneRec.Bind(*gone);
  auto detached = std::make_unique<TFFLogger>(disp);
  Recorder detachedRec;
  detachedRec.Bind(*detached);

  // Posted while attached, delivered after: the detached and the destroyed logger are not called.
  av_log(nullptr, AV_LOG_ERROR, "before\n");
  detached->Detach();
  gone.reset();
  av_log(nullptr, AV_LOG_ERROR, "after\n");
  // Events are delivered in order, so once "after" is here, anything queued for the other two
  // loggers at "before" has had its turn, and their empty lists mean something.
  ASSERT_TRUE(keptRec.WaitFor(disp, "after"));
  EXPECT_EQ(keptRec.Texts(), (std::vector<std::string>{"before", "after"}));
  EXPECT_TRUE(goneRec.entries.empty());
  EXPECT_TRUE(detachedRec.entries.empty());
}

TEST(Logger, ManyThreadsAndLoggersComingAndGoing) {
  TQueueDispatcher disp;
  TFFLogger logger(disp);
  Recorder rec;
  rec.Bind(logger);
  constexpr int kThreads = 4, kLines = 200;
  std::atomic<bool> run{true};
  // Registers and destroys loggers while the writers are logging. It has its own dispatcher, so
  // its deliveries never mix with those being counted.
  std::thread churn([&] {
    TQueueDispatcher other;
    while (run) {
      TFFLogger l(other);
      l.OnLog = [](unsigned, TLogLevel, const std::string&) {};
      other.processPending();
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] {
      // Each line is built from three calls, such as "w2 n17 done". If pieces of different threads
      // were mixed, the sscanf pattern or the line count would fail.
      for (int i = 0; i < kLines; ++i) {
        av_log(nullptr, AV_LOG_WARNING, "w%d ", t);
        av_log(nullptr, AV_LOG_WARNING, "n%d ", i);
        av_log(nullptr, AV_LOG_WARNING, "done\n");
      }
    });
  for (auto& w : writers) w.join();
  // Stopped only after the writers are joined, so the churn can overlap their whole run.
  run = false;
  churn.join();
  av_log(nullptr, AV_LOG_ERROR, "all written\n");
  ASSERT_TRUE(rec.WaitFor(disp, "all written"));
  ASSERT_EQ(rec.entries.size(), static_cast<size_t>(kThreads * kLines + 1));
  std::vector<int> next(kThreads, 0);
  // Leaves out the final "all written" entry, the 801st after 4 * 200 lines, which does not fit
  // the pattern.
  for (size_t k = 0; k + 1 < rec.entries.size(); ++k) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(rec.entries[k].text.c_str(), "w%d n%d done", &t, &i), 2) << rec.entries[k].text;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, next[t]++) << "lines of one thread keep their order";
  }
}

TEST(Dispatcher, RunsWhatWasQueuedAndLeavesLaterPostsForTheNextRound) {
  TQueueDispatcher disp;
  std::vector<int> order;
  disp.post([&] {
    order.push_back(1);
    // Posted from inside a running round, so it waits for the next one; otherwise an event that
    // posts itself again would keep processPending from ever returning.
    disp.post([&] { order.push_back(3); });
  });
  disp.post([&] { order.push_back(2); });
  disp.processPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(disp.waitAndProcess(10000));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(disp.waitAndProcess(0));

  std::thread th([&] { disp.post([&] { order.push_back(4); }); });
  bool ran = false;
  // A single wait may time out before the thread has posted, so it is repeated until something
  // ran.
  for (int i = 0; i < 300 && !ran; ++i) ran = disp.waitAndProcess(100);
  th.join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(order.back(), 4);
}
