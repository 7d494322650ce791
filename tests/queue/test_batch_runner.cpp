// The run of a batch: at most N tasks at a time, the others waiting until a slot frees; pause holds the waiting
// ones, stop ends them unstarted; every task reports its end once and the run's end comes once, last. Real encoder
// tasks on a small fixture, checked with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "BatchRunner.h"
#include "FFOptions.h"
#include "Fixtures.h"
#include "UnitTools.h"

namespace fs = std::filesystem;

namespace {

struct TEvent {
  int Task;
  bool Finished;
  bool Error;
};

// A run of `count` conversions of the 2-second fixture into dir; task `failing` cannot be created.
struct TRun {
  media::TQueueDispatcher Dispatcher;
  queue::TBatchRunner Runner{Dispatcher};
  std::vector<TEvent> Ends;
  std::vector<int> Started;
  int MostAtOnce = 0;
  std::string Dir = fixtures::TempDir("batch_");

  bool Start(int count, int jobs, int failing = -1) {
    Runner.OnTaskStarted = [this](int t) {
      Started.push_back(t);
      MostAtOnce = std::max(MostAtOnce, Runner.ConvertingCount());
    };
    Runner.OnTerminate = [this](int t, bool finished, bool error, const std::string&) {
      Ends.push_back({t, finished, error});
    };
    return Runner.Start(count, jobs, [this, failing](int task, media::TFFEncoder& enc, std::string& reason) {
      if (task == failing) {
        reason = "no output for this one";
        return false;
      }
      media::TInputOptions io;
      profiles::TPFTools::InitInputOptions(io);
      media::TOutputOptions oo;
      profiles::TPFTools::InitOutputOptions(oo);
      oo.FileName = Dir + "/out" + std::to_string(task) + ".mp4";
      oo.VideoCodec = "libx264";
      oo.AudioCodec = "aac";
      const int index = enc.AddTask(fixtures::VideoWithSound(), io);
      if (index < 0 || !enc.SetOutputFile(index, oo.FileName, oo)) {
        reason = enc.LastErrMsg();
        return false;
      }
      return true;
    });
  }
  bool WaitForEnd(int limitSeconds = 300) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (Runner.Working() && std::chrono::steady_clock::now() < end) Dispatcher.waitAndProcess(50);
    return !Runner.Working();
  }
  // The task numbers of the ends, and where the run's end came.
  std::vector<int> EndOrder() const {
    std::vector<int> v;
    for (const TEvent& e : Ends) v.push_back(e.Task);
    return v;
  }
};

}  // namespace

TEST(BatchRunner, ConvertsEveryTaskAtMostNAtATimeAndEndsOnceLast) {
  TRun run;
  ASSERT_TRUE(run.Start(4, 2, /*failing=*/1));
  EXPECT_EQ(run.Runner.ConvertingCount(), 2);  // tasks 0 and 2: 1 could not be created
  EXPECT_EQ(run.Runner.WaitingCount(), 1);
  EXPECT_TRUE(run.Runner.IsWaiting(3));
  ASSERT_TRUE(run.WaitForEnd());
  EXPECT_EQ(run.Started, (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(run.MostAtOnce, 2);
  ASSERT_EQ(run.Ends.size(), 5u);
  EXPECT_EQ(run.Ends.back().Task, -1);  // the run's end, once, after every task's
  std::vector<int> order = run.EndOrder();
  std::sort(order.begin(), order.end() - 1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, -1}));
  for (const TEvent& e : run.Ends)
    if (e.Task >= 0) {
      EXPECT_EQ(e.Finished, e.Task != 1) << e.Task;
    }
  for (const TEvent& e : run.Ends)
    if (e.Task == 1) {
      EXPECT_TRUE(e.Error);
    }
  for (int t : {0, 2, 3})
    EXPECT_EQ(fixtures::Probe(run.Dir + "/out" + std::to_string(t) + ".mp4", "v:0", "codec_name"), "h264") << t;
  // The encoders went with their tasks: nothing converts or waits, and a new run can start.
  EXPECT_EQ(run.Runner.ConvertingCount(), 0);
  EXPECT_EQ(run.Runner.WaitingCount(), 0);
  run.Ends.clear();
  ASSERT_TRUE(run.Start(1, 1));
  ASSERT_TRUE(run.WaitForEnd());
  EXPECT_EQ(run.EndOrder(), (std::vector<int>{0, -1}));
}

TEST(BatchRunner, PauseHoldsTheWaitingAndStopEndsThemUnstarted) {
  TRun run;
  ASSERT_TRUE(run.Start(3, 1));
  run.Runner.Pause();
  // However long the pause, nothing else starts.
  for (int i = 0; i < 10; ++i) run.Dispatcher.waitAndProcess(20);
  EXPECT_EQ(run.Started, std::vector<int>{0});
  EXPECT_EQ(run.Runner.WaitingCount(), 2);
  run.Runner.Stop(true);
  EXPECT_FALSE(run.Runner.Working());
  EXPECT_EQ(run.Started, std::vector<int>{0});
  ASSERT_EQ(run.Ends.size(), 4u);
  EXPECT_EQ(run.Ends.back().Task, -1);
  for (size_t i = 0; i + 1 < run.Ends.size(); ++i) {
    EXPECT_FALSE(run.Ends[i].Finished) << run.Ends[i].Task;
    EXPECT_FALSE(run.Ends[i].Error) << run.Ends[i].Task;
  }
  // The waiting ones never got a file; the stopped one wrote nothing before it was paused.
  EXPECT_FALSE(fs::exists(run.Dir + "/out1.mp4"));
  EXPECT_FALSE(fs::exists(run.Dir + "/out2.mp4"));
}

TEST(TimeLeft, KnownOnceTheRateHasSettled) {
  struct Case {
    std::vector<std::pair<double, int64_t>> Reports;  // seconds, output time reached (µs) of a 100 s total
    int64_t Expected;
  };
  const Case cases[] = {
      {{{0, 0}}, -1},                                       // one report: no rate yet
      {{{0, 0}, {2, 10000000}}, -1},                        // not settled yet
      {{{0, 0}, {2, 10000000}, {4, 20000000}}, 16},         // 5 s of output per second: 80 s left in 16 s
      {{{10, 50000000}, {14, 60000000}}, 16},               // from its first report on: 2.5 s per second
      {{{0, 0}, {5, 0}}, -1},                               // no progress, no estimate
      {{{0, 0}, {4, 100000000}}, 0},
  };
  for (const Case& c : cases) {
    queue::TTimeLeft left;
    for (const auto& r : c.Reports) left.Report(r.first, r.second, 100000000);
    EXPECT_EQ(left.SecondsLeft(), c.Expected) << c.Reports.size() << " reports, last " << c.Reports.back().first;
  }
  // A pause is no progress: after it the rate is measured again.
  queue::TTimeLeft left;
  left.Report(0, 0, 100000000);
  left.Report(4, 20000000, 100000000);
  EXPECT_EQ(left.SecondsLeft(), 16);
  left.Restart();
  left.Report(100, 20000000, 100000000);
  EXPECT_EQ(left.SecondsLeft(), -1);
}

TEST(BatchRunner, DefaultJobsFromCoresAndMemory) {
  const int64_t GB = 1024LL * 1024 * 1024;
  struct Case {
    int Cores;
    int64_t Memory;
    int Expected;
  };
  for (const Case& c : {Case{1, 4 * GB, 2}, Case{2, 7 * GB, 2}, Case{4, 8 * GB, 3}, Case{7, 16 * GB, 4}, Case{15, 24 * GB, 8},
                        Case{16, 1 * GB, 1}, Case{64, 512 * GB, 3}}) {
    EXPECT_EQ(queue::DefaultJobs(c.Cores, c.Memory), c.Expected) << c.Cores << " cores";
    // Never more than the budget holds, but always one.
    EXPECT_TRUE(c.Expected == 1 || c.Expected * queue::TaskMemoryCost(c.Cores) <= queue::RunMemoryBudget(c.Memory))
        << c.Cores;
  }
}
