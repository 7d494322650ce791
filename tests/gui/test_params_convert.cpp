// From the quick panel to the file: a frame size and the high video quality chosen for one job come out of a real
// conversion, checked with ffprobe.
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "Fixtures.h"
#include "FFDecoder.h"
#include "FFEncoder.h"
#include "MediaTypes.h"
#include "OptionBuilder.h"
#include "test_params_common.h"

namespace {

using namespace paramtest;

// 2 s of a busy 800x600 picture, so that the bitrate asked for is the bitrate spent; larger than the frame size
// chosen, which is a ceiling.
std::string BusySource() {
  return fixtures::Make("params_busy_800x600.mp4",
                        "-f lavfi -i testsrc2=size=800x600:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                        "-vf noise=alls=5:allf=t -c:v libx264 -preset ultrafast -crf 10 -c:a aac -shortest");
}

// The row's probe: what the option builder and the estimate read from the source.
void Probe(TMediaInfo& job, const std::string& file) {
  media::TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(file)) << dec.LastErrMsg();
  job.FileName = dec.FileName();
  job.SourceName = file.substr(file.find_last_of('/') + 1);
  job.SourceDuration = dec.Duration();
  job.SourceSize = "800x600";
}

TEST(ParamsConvert, QuickChoicesReachTheOutput) {
  profiles::TPfDataAdapter adapter;
  TProfile profile;
  profile.Name = "MP4";
  profile.FullName = "H.264 MP4";
  profile.FillExtList("mp4");
  profile.DefaultExt = "mp4";
  profile.VCodecs.push_back(Video("H.264", "libx264", "320x240,640x480,1280x720", "300K,600K,1500K", "600K"));
  profile.DefaultVCodec = "H.264";
  profile.ACodecs.push_back(Audio("AAC", "aac", "64K,128K", "128K"));
  profile.DefaultACodec = "AAC";

  TItemList list(adapter, 1);
  TPanels panels(adapter, list);
  TMediaInfo& job = list.Job(0);
  Probe(job, BusySource());
  if (HasFatalFailure()) return;
  list.Select({0});
  adapter.SetCurrentProfile(&profile);
  ASSERT_EQ(job.Profile, &profile);

  ASSERT_TRUE(Choose(panels.Quick.cbbFrmSize, "VGA"));
  ASSERT_TRUE(Choose(panels.Quick.cbbVQuality, QStringLiteral("高(输出文件大)")));
  EXPECT_EQ(job.FrameSize, "640x480");
  EXPECT_EQ(job.VBitrate, "1500K");
  EXPECT_EQ(panels.All.VideoFrm()->cbbFrmSize->currentText(), "VGA");
  EXPECT_EQ(panels.All.VideoFrm()->cbbBitrate->currentText(), "1500K");

  // The item list's start of a conversion.
  const std::string outDir = fixtures::TempDir("params_convert");
  media::TQueueDispatcher dispatcher;
  media::TFFEncoder encoder(dispatcher);
  if (!encoder.AVLibLoaded()) {
    ASSERT_TRUE(encoder.LoadAVLib(adapter.AppDir + adapter.LibDirName)) << encoder.LastErrMsg();
  }
  media::TInputOptions io;
  media::TOutputOptions oo;
  queue::BuildOutputOptions(job, outDir, oo);
  queue::BuildInputOptions(job, io);
  int task = -1;
  std::string error;
  ASSERT_EQ(queue::CreateTask(encoder, io, oo, task, &error), queue::TCreateTaskResult::Created) << error;
  bool ended = false, finished = false;
  std::string message;
  encoder.OnProgress = [&](int, int64_t, int64_t) { job.Converting = true; };
  encoder.OnTerminate = [&](int index, bool done, bool, const std::string& text) {
    if (index < 0) {
      ended = true;
      return;
    }
    finished = done;
    message = text;
    job.Converting = false;
  };
  ASSERT_TRUE(encoder.StartTask(1)) << encoder.LastErrMsg();
  list.OnStartConversion();
  EXPECT_FALSE(panels.Quick.cbbVQuality->isEnabled());
  EXPECT_FALSE(panels.All.VideoFrm()->cbbBitrate->isEnabled());
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!ended && std::chrono::steady_clock::now() < limit) dispatcher.waitAndProcess(200);
  ASSERT_TRUE(ended) << "the conversion did not end";
  EXPECT_TRUE(finished) << message;
  encoder.ClearTasks();

  EXPECT_EQ(fixtures::Probe(oo.FileName, "v:0", "width"), "640");
  EXPECT_EQ(fixtures::Probe(oo.FileName, "v:0", "height"), "480");
  const double bitrate = std::atof(fixtures::Probe(oo.FileName, "v:0", "bit_rate").c_str());
  EXPECT_GT(bitrate, 1500e3 * 0.7) << oo.FileName;
  EXPECT_LT(bitrate, 1500e3 * 1.3) << oo.FileName;

  // Finished: the lists come back once the item is current again.
  list.Select({0});
  EXPECT_TRUE(panels.Quick.cbbVQuality->isEnabled());
  EXPECT_TRUE(panels.All.VideoFrm()->cbbBitrate->isEnabled());
  std::error_code ec;
  std::filesystem::remove_all(outDir, ec);
}

}  // namespace
