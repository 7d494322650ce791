// The item's probe on files whose title or name imitates lines of the information text, and on a pipe: the job's
// source fields come from the streams and the real lines, and a conversion that keeps the size keeps the true one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ConvertRunner.h"
#include "Fixtures.h"
#include "ItemProbe.h"

namespace fs = std::filesystem;

namespace {

const char* const kFakeLine = "x: Video: h264, yuv420p, 7680x4320, 1 fps";

// 1 s of 320x240 at 25 fps, h264 in mp4; extra goes before the output name.
std::string Clip(const std::string& name, const std::string& extra = "") {
  return fixtures::Make(name, "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -c:v libx264 -preset ultrafast "
                              "-pix_fmt yuv420p " + extra);
}

struct Case {
  const char* what;
  std::string file;
};

std::vector<Case> Cases(const std::string& dir) {
  const std::string plain = Clip("hostile_probe_plain.mp4");
  const std::string named = dir + "/" + kFakeLine + " Format Name: fake File Size: 1 bytes.mp4";
  const std::string broken = dir + "/a\r\nFormat Name: fake\r\nFile Size: 1 bytes\r\nStream #0:0: " + kFakeLine + ".mp4";
  fs::copy_file(plain, named);
  fs::copy_file(plain, broken);
  return {{"title", Clip("hostile_probe_titled.mp4", std::string("-metadata title=\"") + kFakeLine + "\"")},
          {"name", named},
          {"name with line breaks", broken}};
}

}  // namespace

TEST(HostileProbe, TheStreamDecidesTheSizeNotATitleOrAName) {
  const std::string dir = fixtures::TempDir("hostile_probe_");
  for (const Case& c : Cases(dir)) {
    SCOPED_TRACE(c.what);
    const queue::TItemProbe p = queue::ProbeFile(c.file, 62, 41);
    ASSERT_TRUE(p.Opened) << p.Detail;
    EXPECT_EQ(p.Job.SourceSize, "320x240");
    EXPECT_EQ(p.Job.FormatName, " mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_EQ(p.Job.FileSizeText.rfind(" " + std::to_string(fs::file_size(c.file)) + " bytes (", 0), 0u)
        << p.Job.FileSizeText;
    EXPECT_EQ(p.Job.SourceName, queue::NamePart(c.file));
    EXPECT_EQ(p.ThumbnailPlace.Width, 54);  // 320x240 fitted into 62x41
    EXPECT_EQ(p.ThumbnailPlace.Height, 41);
  }
}

// "原始尺寸": the frame size as the source has it, which must be the stream's own.
TEST(HostileProbe, KeepingTheSizeKeepsTheStreamsSize) {
  const std::string dir = fixtures::TempDir("hostile_keep_");
  const std::string out = fixtures::TempDir("hostile_keep_out_");
  for (const Case& c : Cases(dir)) {
    SCOPED_TRACE(c.what);
    profiles::TProfile profile;
    profile.Name = "MP4";
    profile.VCodecs.push_back(std::make_unique<profiles::TVideoCodc>());
    profiles::TMediaInfo job;
    job.Profile = &profile;
    ASSERT_TRUE(convert::ProbeInto(job, c.file));
    job.OutExt = "mp4";
    job.VCodec = "libx264";
    job.FrameSize = "ignore_me";
    job.Aspect = "ignore_me";
    job.FrameRate = "ignore_me";
    job.VBitrate = "300K";
    job.ACodec = "aac";
    job.ABitrate = "64K";
    job.Volume = 100;
    const convert::Result r = convert::Run(job, out);
    ASSERT_TRUE(r.ended && r.finished && !r.failed) << r.createError << r.message;
    EXPECT_EQ(fixtures::Probe(r.output, "v:0", "codec_name"), "h264");
    EXPECT_EQ(fixtures::Probe(r.output, "v:0", "pix_fmt"), "yuv420p");
    EXPECT_EQ(fixtures::Probe(r.output, "v:0", "width"), "320");
    EXPECT_EQ(fixtures::Probe(r.output, "v:0", "height"), "240");
    EXPECT_EQ(fixtures::Probe(r.output, "v:0", "display_aspect_ratio"), "4:3");
    EXPECT_DOUBLE_EQ(convert::Ratio(fixtures::Probe(r.output, "v:0", "avg_frame_rate")), 25.0);
    EXPECT_NEAR(std::atof(fixtures::Probe(r.output, "format", "duration").c_str()), 1.0, 0.1);
    fs::remove(r.output);
  }
}

// A pipe named like a video is not added, and saying why never waits for a writer.
TEST(HostileProbe, APipeIsRefusedWithItsReason) {
  const std::string dir = fixtures::TempDir("hostile_probe_fifo_");
  const std::string fifo = dir + "/clip.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::packaged_task<queue::TItemProbe()> task([&] { return queue::ProbeFile(fifo, 62, 41); });
  std::future<queue::TItemProbe> result = task.get_future();
  std::thread worker(std::move(task));
  const bool atOnce = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // Had it blocked after all, a writer that comes and goes lets it end, and the test fails instead of hanging.
  while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  worker.join();
  EXPECT_TRUE(atOnce);
  const queue::TItemProbe p = result.get();
  EXPECT_FALSE(p.Opened);
  EXPECT_EQ(p.Failure, "不是普通文件");
  EXPECT_NE(p.Detail.find("not a regular file"), std::string::npos) << p.Detail;
}
