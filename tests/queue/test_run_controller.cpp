// The run of the item list without widgets: items wait for a free slot, start, pause, resume and stop; each task's
// end sets its item's state, the run reports once at its end, and what an unfinished task wrote is removed. Real
// encoder tasks on the 2-second fixture, outputs checked with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ConvertRunner.h"
#include "Fixtures.h"
#include "RunController.h"

namespace fs = std::filesystem;
using queue::TRunController;

namespace {

// Counts the pictures a task's hook is given.
struct TCountingHook : queue::ITaskHook {
  explicit TCountingHook(std::atomic<int>& frames) : Frames(frames) {}
  void Draw(media::THookPicture&, int64_t frameNumber) override {
    if (frameNumber == Frames + 1) ++Frames;  // one call at a time per task, numbered from 1
  }
  std::atomic<int>& Frames;
};

// What the item list would show, recorded.
struct TView : queue::IRunView {
  std::map<std::string, TItemState> State;
  std::map<std::string, int> Percent;
  std::vector<std::string> Converted, Logs;
  std::vector<int> RunPercents;
  std::vector<TRunReport> Reports;
  std::map<std::string, int> Positions;  // the rows as they stand; missing: gone
  std::string Dir = fixtures::TempDir("runctl_");
  std::map<std::string, std::atomic<int>> Frames;
  int EndsBeforeReport = 0;

  void ShowState(const std::string& item, TItemState state, int percent) override {
    State[item] = state;
    Percent[item] = percent;
  }
  void ShowTimeLeft(const std::string&, int64_t) override {}
  void ItemConverted(const std::string& item) override { Converted.push_back(item); }
  void Log(const std::string& line) override { Logs.push_back(line); }
  std::string OutputDir() const override { return Dir; }
  std::unique_ptr<queue::ITaskHook> MakeHook(const profiles::TMediaInfo& job) override {
    return std::make_unique<TCountingHook>(Frames[job.ItemName]);
  }
  int Position(const std::string& item) const override {
    auto it = Positions.find(item);
    return it == Positions.end() ? -1 : it->second;
  }
  void ShowRunProgress(int percent) override { RunPercents.push_back(percent); }
  void RunEnded(const TRunReport& report) override { Reports.push_back(report); }

  bool Logged(const std::string& text) const {
    return std::any_of(Logs.begin(), Logs.end(), [&](const std::string& l) { return l == text; });
  }
};

// A job on the 2 s 320x240@25 fixture with the MP4 profile's MPEG-4 video and AAC sound.
struct TJob {
  profiles::TProfile Profile;
  profiles::TMediaInfo Job;
  TJob(const std::string& name, const std::string& source) {
    Profile.Name = "MP4";
    Profile.VCodecs.push_back(std::make_unique<profiles::TVideoCodc>());
    Job.ItemName = name;
    if (fs::exists(source)) EXPECT_TRUE(convert::ProbeInto(Job, source));
    else Job.FileName = Job.SourceName = source;
    Job.Profile = &Profile;
    Job.OutExt = "mp4";
    Job.VCodec = "mpeg4";
    Job.FrameSize = "320x240";
    Job.VBitrate = "768K";
    Job.FrameRate = "25";
    Job.Aspect = "ignore_me";
    Job.ACodec = "aac";
    Job.ABitrate = "128K";
    Job.SampleRate = "44100";
    Job.Channels = "2";
    Job.Volume = 100;
  }
  queue::TRunItem Item() { return {Job.ItemName, &Job}; }
};

bool WaitForEnd(media::TQueueDispatcher& dispatcher, TRunController& run) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (run.Converting() && std::chrono::steady_clock::now() < limit) dispatcher.waitAndProcess(50);
  return !run.Converting();
}

}  // namespace

TEST(RunController, ItemsWaitTheirTurnEachEndSetsItsStateAndTheRunReportsOnceInRowOrder) {
  media::TQueueDispatcher dispatcher;
  TView view;
  TRunController run(dispatcher, view);
  run.MaxJobs = 1;
  TJob a("a", fixtures::VideoWithSound()), bad("bad", view.Dir + "/missing.mp4"), c("c", fixtures::AviPal());
  view.Positions = {{"c", 0}, {"bad", 1}, {"a", 2}};  // the user moved the rows since the start
  EXPECT_FALSE(run.Start({}));
  ASSERT_TRUE(run.Start({a.Item(), bad.Item(), c.Item()}));
  EXPECT_TRUE(run.Converting());
  EXPECT_EQ(view.State["a"], TItemState::Converting);
  EXPECT_EQ(view.State["bad"], TItemState::Waiting);
  EXPECT_EQ(view.State["c"], TItemState::Waiting);
  EXPECT_EQ(run.RunningTaskCount(), 3);
  EXPECT_TRUE(run.IsRunning("c"));
  EXPECT_FALSE(run.Start({a.Item()}));  // one run at a time

  ASSERT_TRUE(WaitForEnd(dispatcher, run));
  EXPECT_EQ(view.State["a"], TItemState::Finished);
  EXPECT_EQ(view.State["bad"], TItemState::Failed);
  EXPECT_EQ(view.State["c"], TItemState::Finished);
  EXPECT_EQ(view.Converted, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(run.RunningTaskCount(), 0);
  EXPECT_FALSE(run.Working());
  // The task that could not open its input logs the three lines, and no conversion failure of its own.
  const auto opened = std::find_if(view.Logs.begin(), view.Logs.end(),
                                   [](const std::string& l) { return l.rfind("***文件打开失败: ", 0) == 0; });
  ASSERT_NE(opened, view.Logs.end());
  ASSERT_TRUE(opened != view.Logs.begin() && opened + 1 != view.Logs.end());
  EXPECT_EQ(*(opened - 1), "");
  EXPECT_EQ(*(opened + 1), "");
  EXPECT_FALSE(view.Logged("***转换失败: " + bad.Job.FileName));
  // The whole run climbs to 100.
  ASSERT_FALSE(view.RunPercents.empty());
  EXPECT_TRUE(std::is_sorted(view.RunPercents.begin(), view.RunPercents.end()));
  EXPECT_EQ(view.RunPercents.back(), 100);

  ASSERT_EQ(view.Reports.size(), 1u);
  const TRunReport& report = view.Reports[0];
  EXPECT_EQ(report.OutputDir, view.Dir);
  ASSERT_EQ(report.Items.size(), 3u);
  EXPECT_EQ(report.Items[0].SourceFile, c.Job.FileName);
  EXPECT_EQ(report.Items[1].SourceFile, bad.Job.FileName);
  EXPECT_EQ(report.Items[2].SourceFile, a.Job.FileName);
  EXPECT_EQ(report.Items[1].Outcome, TRunOutcome::Failed);
  EXPECT_FALSE(report.Items[1].Reason.empty());
  EXPECT_TRUE(report.Items[1].OutputFile.empty());
  for (size_t i : {0u, 2u}) {
    const TRunItemResult& r = report.Items[i];
    EXPECT_EQ(r.Outcome, TRunOutcome::Converted);
    EXPECT_EQ(fs::path(r.OutputFile).parent_path(), fs::path(view.Dir));
    EXPECT_EQ(fixtures::Probe(r.OutputFile, "v:0", "codec_name"), "mpeg4") << r.OutputFile;
    EXPECT_EQ(fixtures::Probe(r.OutputFile, "v:0", "width") + "x" + fixtures::Probe(r.OutputFile, "v:0", "height"),
              "320x240");
    EXPECT_EQ(fixtures::Probe(r.OutputFile, "v:0", "avg_frame_rate"), "25/1");
    EXPECT_EQ(fixtures::Probe(r.OutputFile, "a:0", "codec_name"), "aac");
    EXPECT_NEAR(std::stod(fixtures::Probe(r.OutputFile, "format", "duration")), 2.0, 0.15);
  }
  // Every picture of both conversions went through its own task's hook.
  EXPECT_EQ(view.Frames["a"], std::stoi(fixtures::Probe(report.Items[2].OutputFile, "v:0", "nb_frames")));
  EXPECT_EQ(view.Frames["c"], std::stoi(fixtures::Probe(report.Items[0].OutputFile, "v:0", "nb_frames")));
  EXPECT_GE(view.Frames["a"], 50);
  EXPECT_EQ(view.Frames.count("bad"), 0u);
  for (const TRunItemResult& r : report.Items)
    if (!r.OutputFile.empty()) fs::remove(r.OutputFile);
}

TEST(RunController, PauseHoldsTheRunAndStopEndsEveryItemAndRemovesWhatItWrote) {
  media::TQueueDispatcher dispatcher;
  TView view;
  TRunController run(dispatcher, view);
  run.MaxJobs = 1;
  TJob a("a", fixtures::VideoWithSound()), b("b", fixtures::VideoWithSound());
  view.Positions = {{"a", 0}, {"b", 1}};
  // Paused at its first report of pictures written, so that its output holds more than headers.
  run.Batch().ProgressInterval = 20;
  const auto progress = run.Batch().OnProgress;
  run.Batch().OnProgress = [&](int task, int64_t reached, int64_t total) {
    progress(task, reached, total);
    if (reached > 0 && !run.Paused()) run.Pause();
  };
  ASSERT_TRUE(run.Start({a.Item(), b.Item()}));
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!run.Paused() && run.Converting() && std::chrono::steady_clock::now() < limit) dispatcher.waitAndProcess(50);
  ASSERT_TRUE(run.Paused());
  run.Batch().OnProgress = progress;
  EXPECT_EQ(view.State["a"], TItemState::Paused);
  EXPECT_EQ(view.State["b"], TItemState::Waiting);  // a waiting item stays waiting
  // A report that was queued before the pause arrives after it: the item stays paused.
  run.Progress(0, 30000000, 120000000);
  EXPECT_EQ(view.State["a"], TItemState::Paused);
  run.Resume();
  EXPECT_EQ(view.State["a"], TItemState::Resumed);
  run.Progress(0, 30000000, 120000000);
  EXPECT_EQ(view.State["a"], TItemState::Converting);
  EXPECT_EQ(view.Percent["a"], 25);
  run.Progress(0, 60000000, 0);  // no total: nothing changes
  EXPECT_EQ(view.Percent["a"], 25);
  run.Progress(1, 30000000, 120000000);  // a waiting task has no progress to show
  EXPECT_EQ(view.State["b"], TItemState::Waiting);
  run.Pause();

  std::vector<fs::path> written;
  for (const auto& e : fs::directory_iterator(view.Dir)) written.push_back(e.path());
  ASSERT_EQ(written.size(), 1u);  // the converting task's output is open; the waiting one has none yet
  run.Stop();
  EXPECT_FALSE(run.Converting());
  EXPECT_FALSE(run.StopUnderWay());
  EXPECT_EQ(view.State["a"], TItemState::Ended);
  EXPECT_EQ(view.State["b"], TItemState::Ended);
  EXPECT_TRUE(a.Job.Stopping);  // cleared by the row when it shows the end
  EXPECT_TRUE(view.Converted.empty());
  EXPECT_FALSE(fs::exists(written[0]));
  EXPECT_TRUE(view.Logged("已删除未完成的输出文件: " + written[0].string()));
  ASSERT_EQ(view.Reports.size(), 1u);
  ASSERT_EQ(view.Reports[0].Items.size(), 2u);
  for (const TRunItemResult& r : view.Reports[0].Items) {
    EXPECT_EQ(r.Outcome, TRunOutcome::Stopped);
    EXPECT_TRUE(r.OutputFile.empty());
  }
  EXPECT_EQ(run.RunningTaskCount(), 0);
  // A new run starts as the first did.
  ASSERT_TRUE(run.Start({b.Item()}));
  ASSERT_TRUE(WaitForEnd(dispatcher, run));
  EXPECT_EQ(view.State["b"], TItemState::Finished);
  ASSERT_EQ(view.Reports.size(), 2u);
  EXPECT_EQ(fixtures::Probe(view.Reports[1].Items[0].OutputFile, "v:0", "codec_name"), "mpeg4");
  fs::remove(view.Reports[1].Items[0].OutputFile);
}

// A controller that goes while its run converts stops the tasks and leaves no unfinished file behind.
TEST(RunController, GoingDuringARunRemovesTheUnfinishedOutputs) {
  media::TQueueDispatcher dispatcher;
  TView view;
  TJob a("a", fixtures::VideoWithSound());
  {
    TRunController run(dispatcher, view);
    ASSERT_TRUE(run.Start({a.Item()}));
    ASSERT_EQ(std::distance(fs::directory_iterator(view.Dir), fs::directory_iterator()), 1);
  }
  EXPECT_TRUE(fs::is_empty(view.Dir));
  EXPECT_TRUE(view.Reports.empty());  // no event after it went
}

// A source cut short ends as partial, with its fact in the log and the report and its file kept; the temporary file
// a killed run left in the output folder goes when the run starts.
TEST(RunController, ASourceCutShortEndsPartialAndStaleTemporaryFilesGo) {
  media::TQueueDispatcher dispatcher;
  TView view;
  const std::string whole = fixtures::Make("results_faststart_20s.mp4",
                                           "-f lavfi -i testsrc=size=320x240:rate=25:duration=20 -f lavfi -i "
                                           "sine=duration=20 -c:v libx264 -preset ultrafast -g 25 -c:a aac "
                                           "-movflags +faststart");
  const std::string half = fixtures::TempDir("runctl_src_") + "/half.mp4";
  fs::copy_file(whole, half);
  fs::resize_file(half, fs::file_size(half) / 2);
  const std::string stale = view.Dir + "/old.mp4_(new)_abcd.mp4.part";
  fixtures::Run("touch -d '1 hour ago' " + fixtures::Quote(stale));
  ASSERT_TRUE(fs::exists(stale));

  TRunController run(dispatcher, view);
  TJob a("a", half);
  ASSERT_TRUE(run.Start({a.Item()}));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(view.Logged("已删除上次未完成的输出文件: " + stale));
  ASSERT_TRUE(WaitForEnd(dispatcher, run));
  EXPECT_EQ(view.State["a"], TItemState::Partial);
  EXPECT_EQ(view.Converted, std::vector<std::string>{"a"});
  ASSERT_EQ(view.Reports.size(), 1u);
  const TRunItemResult& r = view.Reports[0].Items.at(0);
  EXPECT_EQ(r.Outcome, TRunOutcome::Partial);
  EXPECT_EQ(r.Fact.rfind("源文件不完整：只转换了 ", 0), 0u) << r.Fact;
  EXPECT_NE(r.Fact.find("（共 20 秒）"), std::string::npos) << r.Fact;
  EXPECT_TRUE(view.Logged("***部分完成: " + half + ": " + r.Fact));
  EXPECT_EQ(fixtures::Probe(r.OutputFile, "v:0", "codec_name"), "mpeg4");
  const double seconds = std::stod(fixtures::Probe(r.OutputFile, "format", "duration"));
  EXPECT_GT(seconds, 6);
  EXPECT_LT(seconds, 13);
  EXPECT_FALSE(fs::exists(media::TemporaryOutputName(r.OutputFile)));
  fs::remove(r.OutputFile);
}
