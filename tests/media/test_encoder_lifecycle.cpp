// The encoder's task life cycle: start, progress, end reports, pause, resume, stop, refusals and failures.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "FFDecoder.h"
#include "Fixtures.h"
#include "support_encoder.h"

namespace fs = std::filesystem;
using enctest::EncoderRun;

namespace {

// A conversion slow enough to be caught while it runs: a 10 s clip scaled up to 1280x720.
media::TOutputOptions SlowJob(const std::string& file) { return enctest::IpadH264(file, "1280x720"); }

// Reads the codec name and the length back from the file, so a file with headers but no duration
// fails. The codec check is fixed to H.264, which makes this helper unfit for outputs of other
// codecs.
bool Playable(const std::string& file) {
  return fixtures::Probe(file, "v:0", "codec_name") == "h264" && enctest::DurationOf(file) > 0;
}

}  // namespace

// Runs both tasks side by side and checks each one's own list of progress reports, then the order
// of the end reports: one per task and one for the run, three in all.
TEST(EncoderLifecycle, TwoTasksAtOnceReportRisingProgressAndFinish) {
  std::string dir = fixtures::TempDir("enc_life_");
  EncoderRun r;
  r.encoder.ProgressInterval = 50;
  int a = r.Add(enctest::Clip2s(), enctest::IpadH264(dir + "/a.mp4"));
  int b = r.Add(enctest::Clip2s(), enctest::IpadH264(dir + "/b.mp4"));
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  ASSERT_TRUE(r.RunAll());

  for (int i : {a, b}) {
    const enctest::End* e = r.EndOf(i);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->finished);
    EXPECT_FALSE(e->error) << e->message;
    const auto& p = r.progress[i];
    ASSERT_FALSE(p.empty());
    // Equal neighbours pass, because two reports may fall on the same position; only a step
    // backwards fails. With a single report there is nothing to compare.
    for (size_t k = 1; k < p.size(); ++k) EXPECT_GE(p[k].first, p[k - 1].first);
    // Each report is a pair: the position reached and the total length, both in microseconds. A
    // two-second clip must therefore give a total between 1900000 and 2100000.
    EXPECT_NEAR(p.back().second, 2000000, 100000);  // the input's length
    // The last report need not sit exactly at the end, so three quarters of the two seconds is
    // enough.
    EXPECT_GT(p.back().first, 1500000);
  }
  // The run's own end comes last, once.
  ASSERT_EQ(r.ends.size(), 3u);
  EXPECT_EQ(r.ends.back().index, -1);
  EXPECT_TRUE(r.ends.back().finished);
  EXPECT_FALSE(r.ends.back().error);
  EXPECT_FALSE(r.endAfterRun);
  // The encoder still counts as working after the run's end was reported. ClearTasks is what
  // returns it to idle, so a caller has to clear before it adds tasks again.
  EXPECT_TRUE(r.encoder.Working());
  EXPECT_TRUE(r.encoder.ClearTasks());
  EXPECT_FALSE(r.encoder.Working());
  EXPECT_EQ(fixtures::Probe(dir + "/a.mp4", "a:0", "codec_name"), "aac");
  EXPECT_EQ(fixtures::Probe(dir + "/b.mp4", "v:0", "codec_name"), "h264");
}

// StartTask(1) allows one task at a time, so the second must wait for the first. The test logs
// progress as "p" plus the task's index and ends as "t" plus the index, in the order of arrival,
// and compares positions in that log.
TEST(EncoderLifecycle, OneAtATimeStartsTheNextWhenOneEnds) {
  std::string dir = fixtures::TempDir("enc_seq_");
  EncoderRun r;
  r.encoder.ProgressInterval = 20;
  std::vector<std::string> order;
  r.encoder.OnProgress = [&](int i, int64_t, int64_t) { order.push_back("p" + std::to_string(i)); };
  // The handler already installed is kept and called from the new one. Without that call the end
  // reports would bypass EncoderRun, and the wait on runEnded and the EndOf lookup below rely on
  // them.
  auto base = r.encoder.OnTerminate;
  r.encoder.OnTerminate = [&](int i, bool f, bool e, const std::string& m) {
    order.push_back("t" + std::to_string(i));
    base(i, f, e, m);
  };
  ASSERT_EQ(r.Add(enctest::Clip2s(), enctest::IpadH264(dir + "/a.mp4")), 0);
  ASSERT_EQ(r.Add(enctest::Clip2s(), enctest::IpadH264(dir + "/b.mp4")), 1);
  ASSERT_TRUE(r.encoder.StartTask(1));
  ASSERT_TRUE(r.WaitFor([&] { return r.runEnded; }));
  // std::find gives the first match. In a log such as p0, p0, t0, p1, t1, t-1 the end of task 0 is
  // at 2 and the first progress of task 1 at 3, which passes; tasks running together would put a
  // p1 before t0.
  auto end0 = std::find(order.begin(), order.end(), "t0");
  auto first1 = std::find(order.begin(), order.end(), "p1");
  ASSERT_NE(end0, order.end());
  ASSERT_NE(first1, order.end());
  EXPECT_LT(end0 - order.begin(), first1 - order.begin());
  EXPECT_TRUE(r.EndOf(1)->finished);
}

TEST(EncoderLifecycle, PauseHoldsProgressAndResumeGoesOn) {
  std::string dir = fixtures::TempDir("enc_pause_");
  EncoderRun r;
  r.encoder.ProgressInterval = 50;
  ASSERT_EQ(r.Add(enctest::Clip10s(), SlowJob(dir + "/p.mp4")), 0);
  ASSERT_TRUE(r.encoder.StartTask(1));
  // Waits for real progress first, so that the pause hits a conversion under way and not one that
  // has yet to begin.
  ASSERT_TRUE(r.WaitFor([&] { return r.LastReached(0) > 0; }));
  r.encoder.Pause();
  EXPECT_TRUE(r.encoder.Paused());
  // Reports already on their way may still arrive; after that, nothing moves while paused.
  r.WaitFor([] { return false; }, 400);
  ASSERT_FALSE(r.runEnded) << "the clip converted before it could be paused";
  // Both the number of reports and the last position are noted after the grace period. The count
  // catches a new report even if it repeats the same position.
  size_t held = r.progress[0].size();
  int64_t at = r.LastReached(0);
  // Here the wait is meant to run out: a true result would mean that a report arrived during the
  // pause.
  EXPECT_FALSE(r.WaitFor([&] { return r.progress[0].size() > held; }, 1500));
  EXPECT_EQ(r.LastReached(0), at);

  r.encoder.Resume();
  EXPECT_FALSE(r.encoder.Paused());
  // The end of the run counts as well as a higher position, since either proves that the task
  // moved on after the pause.
  EXPECT_TRUE(r.WaitFor([&] { return r.LastReached(0) > at || r.runEnded; }));

  // A stop while paused still ends the task with a valid file.
  r.encoder.Pause();
  r.encoder.Stop(true);
  ASSERT_TRUE(r.runEnded);
  ASSERT_NE(r.EndOf(0), nullptr);
  EXPECT_FALSE(r.EndOf(0)->error) << r.EndOf(0)->message;
  // An unfinished file keeps its temporary name; the final name stays free.
  EXPECT_TRUE(Playable(media::TemporaryOutputName(dir + "/p.mp4")));
  EXPECT_FALSE(fs::exists(dir + "/p.mp4"));
  EXPECT_TRUE(r.encoder.ClearTasks());
}

TEST(EncoderLifecycle, StopEndsEveryTaskUnfinishedWithPlayableFiles) {
  std::string dir = fixtures::TempDir("enc_stop_");
  EncoderRun r;
  r.encoder.ProgressInterval = 50;
  ASSERT_EQ(r.Add(enctest::Clip10s(), SlowJob(dir + "/a.mp4")), 0);
  ASSERT_EQ(r.Add(enctest::Clip10s(), SlowJob(dir + "/b.mp4")), 1);
  ASSERT_TRUE(r.encoder.StartTask(2));
  // Both tasks must have made progress, so that each has something to leave behind. The check of
  // runEnded ends the wait early if the clips finish first, and the next line then fails with a
  // clear reason.
  ASSERT_TRUE(r.WaitFor([&] { return (r.LastReached(0) > 0 && r.LastReached(1) > 0) || r.runEnded; }));
  ASSERT_FALSE(r.runEnded) << "the clips converted before they could be stopped";
  r.encoder.Stop(true);
  // Stop(true) delivered the end reports while it waited.
  ASSERT_TRUE(r.runEnded);
  for (int i : {0, 1}) {
    const enctest::End* e = r.EndOf(i);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->finished);
    EXPECT_FALSE(e->error) << e->message;
    const std::string name = dir + (i ? "/b.mp4" : "/a.mp4");
    EXPECT_FALSE(fs::exists(name));
    EXPECT_TRUE(Playable(media::TemporaryOutputName(name)));
    // A length below the source's ten seconds shows that the file really was cut short and is not
    // a complete conversion under the temporary name.
    EXPECT_LT(enctest::DurationOf(media::TemporaryOutputName(name)), 10.0);
  }
  EXPECT_EQ(r.ends.back().index, -1);
  EXPECT_TRUE(r.encoder.ClearTasks());
}

TEST(EncoderLifecycle, AStopAtOnceLeavesAPlayableFileOrNone) {
  // Stopped before the task runs, and as soon as it has started writing.
  for (bool waitForStart : {false, true}) {
    std::string dir = fixtures::TempDir("enc_stop0_");
    EncoderRun r;
    ASSERT_EQ(r.Add(enctest::Clip10s(), SlowJob(dir + "/a.mp4")), 0);
    ASSERT_TRUE(r.encoder.StartTask(1));
    if (waitForStart) {
      ASSERT_TRUE(r.WaitFor([&] { return !r.progress[0].empty() || r.runEnded; }));
      // Pictures written, not only the headers: what is left then has something to play.
      std::error_code ec;
      ASSERT_TRUE(r.WaitFor([&] {
        return std::filesystem::file_size(media::TemporaryOutputName(dir + "/a.mp4"), ec) > 4096 || r.runEnded;
      }));
    }
    r.encoder.Stop(true);
    ASSERT_TRUE(r.runEnded);
    ASSERT_NE(r.EndOf(0), nullptr);
    EXPECT_FALSE(r.EndOf(0)->error) << r.EndOf(0)->message;
    // A file of headers only would not play: whatever is left must.
    EXPECT_FALSE(std::filesystem::exists(dir + "/a.mp4"));
    const std::string part = media::TemporaryOutputName(dir + "/a.mp4");
    // A stop right after StartTask may leave a file or none, and both are accepted. Only the case
    // that waited for output insists on a file.
    const bool left = std::filesystem::exists(part);
    if (waitForStart) {
      ASSERT_TRUE(left) << "the task that had written pictures left no file";
    }
    if (left) {
      EXPECT_TRUE(Playable(part)) << waitForStart;
    }
  }
}

TEST(EncoderLifecycle, RefusesChangesWhileWorking) {
  std::string dir = fixtures::TempDir("enc_busy_");
  EncoderRun r;
  ASSERT_EQ(r.Add(enctest::Clip10s(), SlowJob(dir + "/w.mp4")), 0);
  ASSERT_TRUE(r.encoder.StartTask(1));
  r.encoder.Pause();  // keeps the task running for the checks below
  EXPECT_TRUE(r.encoder.Working());
  media::TInputOptions io;
  // The input is a good one, so the refusal can only come from the encoder's state. Each message
  // is read straight after its call, because the next refusal replaces it.
  EXPECT_LT(r.encoder.AddTask(enctest::Clip2s(), io), 0);
  EXPECT_EQ(r.encoder.LastErrMsg(), "Cannot AddTask while working.");
  EXPECT_FALSE(r.encoder.SetOutputFile(0, dir + "/x.mp4", enctest::Out(dir + "/x.mp4")));
  EXPECT_EQ(r.encoder.LastErrMsg(), "Cannot SetOutputFile while working.");
  EXPECT_FALSE(r.encoder.RemoveTask(0));
  EXPECT_EQ(r.encoder.LastErrMsg(), "Cannot RemoveTask while working.");
  EXPECT_FALSE(r.encoder.StartTask(1));
  EXPECT_EQ(r.encoder.LastErrMsg(), "Cannot StartTask while working.");
  EXPECT_FALSE(r.encoder.ClearTasks());
  EXPECT_EQ(r.encoder.LastErrMsg(), "Cannot ClearTasks while working.");
  r.encoder.Stop(true);
  // Still working until the tasks are cleared.
  EXPECT_TRUE(r.encoder.Working());
  // Stop ends the tasks but does not lift the refusal; the same call succeeds only after
  // ClearTasks, and then returns index 0 although a task 0 existed before.
  EXPECT_LT(r.encoder.AddTask(enctest::Clip2s(), io), 0);
  EXPECT_TRUE(r.encoder.ClearTasks());
  EXPECT_FALSE(r.encoder.Working());
  EXPECT_EQ(r.encoder.AddTask(enctest::Clip2s(), io), 0);  // numbering starts again
}

TEST(EncoderLifecycle, StartWithoutTasksStillReportsTheEndOfTheRun) {
  EncoderRun r;
  ASSERT_TRUE(r.encoder.StartTask(4));
  ASSERT_TRUE(r.WaitFor([&] { return r.runEnded; }, 10000));
  // With no tasks there are no task ends, so the single report is the run's own, with index -1.
  // Code that waits for that report does not hang on an empty list.
  ASSERT_EQ(r.ends.size(), 1u);
  EXPECT_EQ(r.ends[0].index, -1);
  EXPECT_TRUE(r.encoder.ClearTasks());
}

TEST(EncoderLifecycle, UnopenableInputFailsAddTask) {
  std::string dir = fixtures::TempDir("enc_badin_");
  std::string junk = dir + "/junk.mp4";
  std::ofstream(junk) << "this is not a media file at all";
  EncoderRun r;
  media::TInputOptions io;
  for (const std::string& f : {junk, dir + "/missing.mp4"}) {
    EXPECT_LT(r.encoder.AddTask(f, io), 0);
    EXPECT_NE(r.encoder.LastErrMsg().find(f), std::string::npos) << r.encoder.LastErrMsg();
  }
  // The loop tries the missing file last, so the message still held here is that one's and not the
  // junk file's.
  EXPECT_NE(r.encoder.LastErrMsg().find("File not found"), std::string::npos);
  // A failed AddTask leaves no half-made entry in the list.
  EXPECT_EQ(r.encoder.TaskCount(), 0);
}

// A task may take over the file a probe has open; a probe that already read a picture is opened anew. Either way
// the output is the same as from a task that opens the file by its name.
TEST(EncoderLifecycle, ATaskTakesOverAProbesOpenFile) {
  const std::string dir = fixtures::TempDir("enc_handover_");
  const std::string src = enctest::Clip2s();
  EncoderRun r;
  media::TInputOptions io;
  // The AddTask overload for a decoder has no path argument, so the name travels in the options.
  io.FileName = src;
  media::TFFDecoder fresh, used;
  ASSERT_TRUE(fresh.LoadFile(src));
  ASSERT_TRUE(used.LoadFile(src));
  // Decoding one picture moves this probe past the start of the file, which is the difference
  // between it and the fresh one.
  ASSERT_TRUE(used.Decode());
  const int byName = r.Add(src, enctest::IpadH264(dir + "/name.mp4"));
  const int taken = r.encoder.AddTask(fresh, io);
  const int reopened = r.encoder.AddTask(used, io);
  ASSERT_EQ(byName, 0);
  ASSERT_EQ(taken, 1);
  ASSERT_EQ(reopened, 2);
  // The state of the probes shows which way was taken: the fresh one has given its file away and
  // is closed, while the used one keeps its own file and the task reads through another.
  EXPECT_FALSE(fresh.IsOpen());
  EXPECT_TRUE(used.IsOpen());
  ASSERT_TRUE(r.encoder.SetOutputFile(taken, dir + "/taken.mp4", enctest::IpadH264(dir + "/taken.mp4")));
  ASSERT_TRUE(r.encoder.SetOutputFile(reopened, dir + "/reopened.mp4", enctest::IpadH264(dir + "/reopened.mp4")));
  ASSERT_TRUE(r.RunAll());
  // Hashes one kind of stream with "-c copy", that is, the encoded packets without decoding them.
  // Equal hashes therefore mean identical encoder output, not just pictures that look alike.
  auto md5 = [](const std::string& f, const char* stream) {
    return fixtures::Output("ffmpeg -v error -i " + fixtures::Quote(f) + " -map 0:" + stream + " -c copy -f md5 -");
  };
  for (const char* name : {"/taken.mp4", "/reopened.mp4"}) {
    const enctest::End* e = r.EndOf(std::string(name) == "/taken.mp4" ? taken : reopened);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->finished) << e->message;
    EXPECT_EQ(md5(dir + name, "v"), md5(dir + "/name.mp4", "v")) << name;
    EXPECT_EQ(md5(dir + name, "a"), md5(dir + "/name.mp4", "a")) << name;
  }
  EXPECT_GT(enctest::CountFrames(dir + "/taken.mp4"), 40);  // 2 s of pictures, not two empty streams alike
}

TEST(EncoderLifecycle, SetOutputFileFailsWithTheReason) {
  std::string dir = fixtures::TempDir("enc_badout_");
  struct Case {
    const char* name;
    // Each case starts from options that work and changes only what should break them, so the
    // reason found in the message belongs to that change.
    std::function<void(media::TOutputOptions&)> change;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"missing folder", [&](media::TOutputOptions& o) { o.FileName = dir + "/no/such/dir/x.mp4"; },
       "No such file or directory"},
      {"h263 at 320x240",
       [&](media::TOutputOptions& o) {
         o.FileName = dir + "/h.3gp";
         // H.263 knows a few fixed picture sizes, such as 176x144 and 352x288, and 320x240 is not
         // one of them.
         o.VideoCodec = "h263";
         o.VideoPreset.clear();
         o.AudioCodec = "aac";
       },
       "320x240 is not valid for the H.263 codec"},
      {"mp2 at 100 kbit/s",
       [&](media::TOutputOptions& o) {
         o.FileName = dir + "/m.mpg";
         o.VideoCodec = "mpeg1video";
         o.VideoPreset.clear();
         o.AudioCodec = "mp2";
         // Layer II has a fixed table of bitrates. 100000 bit/s is 100 kbit/s, which falls between
         // its entries 96 and 112.
         o.AudioBitrate = 100000;
       },
       "bitrate 100 is not allowed in mp2"},
      {"unknown codec", [&](media::TOutputOptions& o) { o.VideoCodec = "no-such-codec"; o.FileName = dir + "/u.mp4"; },
       "Unknown encoder 'no-such-codec'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderRun r;
    media::TInputOptions io;
    int idx = r.encoder.AddTask(enctest::Clip2s(), io);
    ASSERT_EQ(idx, 0);
    media::TOutputOptions oo = enctest::IpadH264(dir + "/ok.mp4");
    c.change(oo);
    EXPECT_FALSE(r.encoder.SetOutputFile(idx, oo.FileName, oo));
    EXPECT_NE(r.encoder.LastErrMsg().find(c.reason), std::string::npos) << r.encoder.LastErrMsg();
    EXPECT_FALSE(fs::exists(oo.FileName));
    // The task itself outlives the failed SetOutputFile and keeps its index, so it can still be
    // removed.
    EXPECT_TRUE(r.encoder.RemoveTask(idx));
  }
}

TEST(EncoderLifecycle, DestroyingARunningEncoderStopsQuietly) {
  std::string dir = fixtures::TempDir("enc_dtor_");
  // Declared outside the block, as is the flag, so that both outlive the encoder: calls it had
  // queued can then still be delivered after its end, and the handlers' reference to the flag
  // stays valid.
  media::TQueueDispatcher dispatcher;
  bool called = false;
  {
    media::TFFEncoder e(dispatcher);
    e.OnProgress = [&](int, int64_t, int64_t) { called = true; };
    e.OnTerminate = [&](int, bool, bool, const std::string&) { called = true; };
    media::TInputOptions io;
    ASSERT_EQ(e.AddTask(enctest::Clip10s(), io), 0);
    auto oo = SlowJob(dir + "/d.mp4");
    ASSERT_TRUE(e.SetOutputFile(0, oo.FileName, oo)) << e.LastErrMsg();
    ASSERT_TRUE(e.StartTask(1));
  }
  // Whatever was posted before the end must not reach the destroyed encoder.
  dispatcher.processPending();
  EXPECT_FALSE(called);
}

TEST(EncoderLifecycle, AFailingTaskReportsTheErrorAndDeletesItsOutput) {
  std::string dir = fixtures::TempDir("enc_fail_");
  EncoderRun r;
  // The handler ignores the task index and throws at picture 10 of whichever task calls it. The
  // exception has to come back as that task's error, with its text in the message.
  r.encoder.OnVideoOutputHook = [](int, media::THookPicture&, int64_t frame) {
    if (frame == 10) throw std::runtime_error("the watermark could not be drawn");
  };
  auto bad = enctest::IpadH264(dir + "/bad.mp4");
  // The handler belongs to the encoder, but a task calls it only with this option set. The good
  // task leaves it unset and so never meets the exception.
  bad.VideoOutputHook = true;
  auto good = enctest::IpadH264(dir + "/good.mp4");  // the other task is not affected
  ASSERT_EQ(r.Add(enctest::Clip2s(), bad), 0);
  ASSERT_EQ(r.Add(enctest::Clip2s(), good), 1);
  ASSERT_TRUE(r.RunAll());
  const enctest::End* e = r.EndOf(0);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->error);
  EXPECT_FALSE(e->finished);
  EXPECT_NE(e->message.find("the watermark could not be drawn"), std::string::npos) << e->message;
  EXPECT_FALSE(fs::exists(bad.FileName));
  EXPECT_TRUE(r.EndOf(1)->finished);
  EXPECT_TRUE(Playable(good.FileName));
}

TEST(EncoderLifecycle, SoundThatCannotBeConvertedFailsTheTaskWithItsOwnReason) {
  // 64 channels of no known layout cannot be mixed to stereo; the sound is encoded beside the pictures, which are
  // under way by then.
  const std::string dir = fixtures::TempDir("enc_sound_fail_");
  const std::string source = dir + "/ch64.mkv";
  std::string channels = "sin(440*2*PI*t)";
  // One expression before the loop and 63 in it make 64, and aevalsrc creates one channel for each
  // expression between the bars.
  for (int i = 1; i < 64; ++i) channels += "|sin(440*2*PI*t)";
  ASSERT_EQ(fixtures::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 "
                          "-f lavfi -i 'aevalsrc=" + channels + ":s=48000:d=2' -c:v mpeg4 -c:a pcm_s16le " +
                          fixtures::Quote(source)),
            0);
  EncoderRun r;
  const auto oo = enctest::IpadH264(dir + "/out.mp4");
  ASSERT_EQ(r.Add(source, oo), 0);
  ASSERT_TRUE(r.RunAll());
  const enctest::End* e = r.EndOf(0);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->error);
  EXPECT_FALSE(e->finished);
  EXPECT_NE(e->message.find("has 64 channels, which cannot be mixed to the output's 2"), std::string::npos)
      << e->message;
  EXPECT_FALSE(fs::exists(oo.FileName));
  // The temporary file must be gone too, not just the final name unused, unlike after a stop,
  // where it is kept.
  EXPECT_FALSE(fs::exists(oo.FileName + ".part"));
}

TEST(EncoderLifecycle, AWriteErrorEndsTheTaskWithTheReason) {
  // Outputs are new regular files only (never /dev/full), so the process's file size limit makes the write fail.
  const std::string source = enctest::Clip2s();  // made before the limit
  const std::string dir = fixtures::TempDir("enc_write_error_");
  EncoderRun r;
  auto oo = enctest::IpadH264(dir + "/out.ts");
  oo.FileFormat = "mpegts";
  ASSERT_EQ(r.Add(source, oo), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered, to 16384 bytes. The hard limit stays as it was, which lets an
  // ordinary process raise the soft one again afterwards.
  small.rlim_cur = 16 * 1024;
  void (*savedSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of a kill
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and asserted later, because a failing ASSERT returns from the test at once
  // and would leave the whole process with the small limit and the ignored signal.
  const bool ended = r.RunAll();
  // The limit goes back before the signal handler does; the other way round, a write past the
  // limit in between could kill the process.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);
  ASSERT_TRUE(ended);
  const enctest::End* e = r.EndOf(0);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->error);
  EXPECT_FALSE(e->finished);
  // This is the system's text for EFBIG, so the cause of the failed write reached the report
  // unchanged.
  EXPECT_NE(e->message.find("File too large"), std::string::npos) << e->message;
}

TEST(EncoderLifecycle, TasksThatNeverRunLeaveNoFiles) {
  std::string dir = fixtures::TempDir("enc_norun_");
  EncoderRun r;
  ASSERT_EQ(r.Add(enctest::Clip2s(), enctest::IpadH264(dir + "/a.mp4")), 0);
  ASSERT_EQ(r.Add(enctest::Clip2s(), enctest::IpadH264(dir + "/b.mp4")), 1);
  // Opened for writing by SetOutputFile, under the temporary name.
  EXPECT_TRUE(fs::exists(media::TemporaryOutputName(dir + "/a.mp4")));
  EXPECT_FALSE(fs::exists(dir + "/a.mp4"));
  // Removing a task that never ran also deletes the file opened for it, and the other task stays
  // in the list. ClearTasks below must do the same for what remains, without a start or a stop
  // before it.
  EXPECT_TRUE(r.encoder.RemoveTask(0));
  EXPECT_FALSE(fs::exists(media::TemporaryOutputName(dir + "/a.mp4")));
  EXPECT_EQ(r.encoder.TaskCount(), 1);
  EXPECT_TRUE(r.encoder.ClearTasks());
  EXPECT_FALSE(fs::exists(dir + "/b.mp4"));
  EXPECT_FALSE(fs::exists(media::TemporaryOutputName(dir + "/b.mp4")));
}
