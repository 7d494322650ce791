// Inputs made to hang or mislead the media layer: names and tags that imitate lines of the information text, pipes
// and devices in place of files, and values that once reached undefined behaviour (run these under UBSan too).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "FFDecoder.h"
#include "FFPlayer.h"
#include "Fixtures.h"
#include "MediaTypes.h"
#include "PictureGeometry.h"
#include "support_encoder.h"

namespace fs = std::filesystem;

namespace {

// A 64x48 clip, small and quick to probe.
std::string Small(const std::string& name, const std::string& extra = "") {
  return fixtures::Make(name, "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v libx264 -preset ultrafast "
                              "-pix_fmt yuv420p " + extra);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

int CountStarting(const std::vector<std::string>& lines, const std::string& head) {
  int n = 0;
  for (const std::string& l : lines) n += l.compare(0, head.size(), head) == 0;
  return n;
}

// Runs call on a thread of its own. Should it hang on the pipe after all, the pipe's other end is opened and closed
// until the call gives up, so the test fails instead of hanging. openFlags: how to open the other end.
bool EndsAtOnce(const std::string& fifo, int openFlags, const std::function<void()>& call) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  bool atOnce = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    const int fd = ::open(fifo.c_str(), openFlags | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  worker.join();
  return atOnce;
}

std::string Fifo(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
  return path;
}

class NullSurface : public media::IVideoSurface {
 public:
  void Present(const media::TBitmap&, int, int) override {}
  void Clear() override {}
};

}  // namespace

// The true size is in the stream; a title, a file name or a line break in the name must not pass for its lines.
TEST(HostileInputs, NamesAndTagsThatImitateLinesStayOnTheirOwnLine) {
  const std::string dir = fixtures::TempDir("hostile_names_");
  struct Case {
    const char* what;
    std::string file;
    std::string nameInText;  // the name as the "File Name: " line shows it
  };
  const std::string titled = Small("hostile_titled.mp4", "-metadata title=\"x: Video: h264, yuv420p, 7680x4320, 1 fps\"");
  const std::string fakeName = dir + "/x: Video: h264, yuv420p, 7680x4320, 1 fps Format Name: fake.mp4";
  const std::string brokenName = dir + "/a\r\nFormat Name: fake\r\nFile Size: 1 bytes\nStream #0:0: Video: h264.mp4";
  fs::copy_file(Small("hostile_plain.mp4"), fakeName);
  fs::copy_file(Small("hostile_plain.mp4"), brokenName);
  const std::vector<Case> cases = {
      {"title", titled, titled},
      {"name", fakeName, fakeName},
      {"name with line breaks", brokenName,
       dir + "/a\\r\\nFormat Name: fake\\r\\nFile Size: 1 bytes\\nStream #0:0: Video: h264.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    media::TFFDecoder dec;
    ASSERT_TRUE(dec.LoadFile(c.file)) << dec.LastErrMsg();
    const media::TStreamFacts& facts = dec.StreamFacts();
    EXPECT_TRUE(facts.HasVideo);
    EXPECT_EQ(facts.Width, 64);
    EXPECT_EQ(facts.Height, 48);
    EXPECT_EQ(facts.RateNum * 1.0 / facts.RateDen, 10.0);
    EXPECT_FALSE(facts.HasAudio);
    const std::string info = dec.FileInfoText();
    for (size_t i = 0; i < info.size(); ++i)
      if (info[i] == '\n') {
        ASSERT_TRUE(i > 0 && info[i - 1] == '\r') << info;
      }
    const std::vector<std::string> lines = Lines(info);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "File Name: " + c.nameInText);
    EXPECT_EQ(lines[1], "Format Name: mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_EQ(CountStarting(lines, "Format Name: "), 1) << info;
    EXPECT_EQ(CountStarting(lines, "File Size: "), 1) << info;
    EXPECT_EQ(lines[3].rfind("File Size: " + std::to_string(fs::file_size(c.file)) + " bytes (", 0), 0u) << lines[3];
    EXPECT_EQ(CountStarting(lines, "Stream #"), 1) << info;
  }
}

// A pipe named like a video blocks whoever opens it until a writer comes: refused before the open, with the reason.
TEST(HostileInputs, APipeAsInputIsRefusedAtOnce) {
  const std::string dir = fixtures::TempDir("hostile_fifo_in_");
  const std::string fifo = Fifo(dir, "clip.mp4");

  media::TFFDecoder dec;
  bool loaded = true;
  EXPECT_TRUE(EndsAtOnce(fifo, O_WRONLY, [&] { loaded = dec.LoadFile(fifo); }));
  EXPECT_FALSE(loaded);
  EXPECT_NE(dec.LastErrMsg().find("not a regular file"), std::string::npos) << dec.LastErrMsg();
  EXPECT_EQ(dec.LastInputProblem(), media::TInputProblem::Unreadable);

  enctest::EncoderRun run;
  int added = 0;
  EXPECT_TRUE(EndsAtOnce(fifo, O_WRONLY, [&] {
    media::TInputOptions io;
    io.FileName = fifo;
    added = run.encoder.AddTask(fifo, io);
  }));
  EXPECT_LT(added, 0);
  EXPECT_NE(run.encoder.LastErrMsg().find("not a regular file"), std::string::npos) << run.encoder.LastErrMsg();

  media::TQueueDispatcher dispatcher;
  media::TFFPlayer player(dispatcher);
  NullSurface surface;
  bool opened = true;
  EXPECT_TRUE(EndsAtOnce(fifo, O_WRONLY, [&] { opened = player.Open(fifo, &surface); }));
  EXPECT_FALSE(opened);
  EXPECT_NE(player.LastErrMsg().find("not a regular file"), std::string::npos) << player.LastErrMsg();
  player.Stop(true);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// Outputs are new regular files only: a pipe at the output name would block the task, a device would be written to.
TEST(HostileInputs, APipeOrADeviceAtTheOutputNameIsRefused) {
  const std::string dir = fixtures::TempDir("hostile_fifo_out_");
  struct Case {
    std::string output;
    bool (*still)(const fs::path&);
  };
  std::vector<Case> cases = {{Fifo(dir, "out.mp4"), [](const fs::path& p) { return fs::is_fifo(p); }}};
  if (fs::exists("/dev/full")) cases.push_back({"/dev/full", [](const fs::path& p) { return fs::is_character_file(p); }});
  const std::string source = enctest::Clip2s();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    enctest::EncoderRun run;
    media::TInputOptions io;
    io.FileName = source;
    const int task = run.encoder.AddTask(source, io);
    ASSERT_GE(task, 0) << run.encoder.LastErrMsg();
    media::TOutputOptions oo = enctest::IpadH264(c.output);
    oo.FileFormat = "mpegts";  // a device's name says no format
    bool set = true;
    EXPECT_TRUE(EndsAtOnce(c.output, O_RDONLY, [&] { set = run.encoder.SetOutputFile(task, c.output, oo); }));
    EXPECT_FALSE(set);
    EXPECT_NE(run.encoder.LastErrMsg().find("already exists"), std::string::npos) << run.encoder.LastErrMsg();
    EXPECT_TRUE(c.still(c.output));
  }
}

// Sides and aspects from a damaged header: every result is a valid picture inside a bounded frame.
TEST(HostileInputs, GeometryOfHugeSidesAndAspectsStaysInRange) {
  struct Case {
    int w, h, sarNum, sarDen, frameW, frameH, maxW, maxH;
    double aspect;
    media::TZoom zoom;
  };
  const Case cases[] = {
      {4, 4, 1073741799, 1, 0, INT_MAX, 1280, 720, 0, media::TZoom::Stretch},  // 4 x sar is just under 2^32
      {16384, 16, INT_MAX, 1, 0, 0, 1280, 720, 0, media::TZoom::Stretch},
      {16, 16384, 1, INT_MAX, 0, 0, 1280, 720, 0, media::TZoom::Keep},
      {INT_MAX, INT_MAX, INT_MAX, 1, 0, 0, 0, 0, 0, media::TZoom::Stretch},
      {INT_MAX, 2, INT_MAX, 1, 0, 0, 0, 0, 1e300, media::TZoom::Keep},
      {320, 240, 1, 1, INT_MAX, INT_MAX, 1280, 720, 1e-300, media::TZoom::Keep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " sar " + std::to_string(c.sarNum) + ":" +
                 std::to_string(c.sarDen));
    media::TGeometryIn in;
    in.Width = c.w;
    in.Height = c.h;
    in.SarNum = c.sarNum;
    in.SarDen = c.sarDen;
    in.FrameWidth = c.frameW;
    in.FrameHeight = c.frameH;
    in.MaxWidth = c.maxW;
    in.MaxHeight = c.maxH;
    in.Aspect = c.aspect;
    in.Zoom = c.zoom;
    const media::TGeometry g = media::ComputeGeometry(in);
    ASSERT_TRUE(g.Valid);
    EXPECT_GT(g.FrameW, 0);
    EXPECT_GT(g.FrameH, 0);
    EXPECT_LE(g.FrameW, 1 << 16);
    EXPECT_LE(g.FrameH, 1 << 16);
    if (c.maxW > 0) {
      EXPECT_LE(std::max(g.FrameW, g.FrameH), std::max(c.maxW, c.maxH));
    }
    EXPECT_LE(g.PadX + g.ScaleW, g.FrameW);
    EXPECT_LE(g.PadY + g.ScaleH, g.FrameH);
    EXPECT_GT(g.SarNum, 0);
    EXPECT_GT(g.SarDen, 0);
    int dw = -1, dh = -1;
    media::DisplaySize(c.w, c.h, c.sarNum, c.sarDen, 0, &dw, &dh);
    EXPECT_GE(dw, 0);
    EXPECT_GT(dh, 0);
  }
}

// An MPEG-2 sequence may state any 8-bit colour matrix (here 200); the thumbnail takes the default one.
TEST(HostileInputs, AnUnknownColourMatrixGivesAThumbnail) {
  const std::string file = fixtures::Make(
      "hostile_matrix200.m2v",
      "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -c:v mpeg2video -colorspace 200 -color_primaries 1 "
      "-f mpeg2video");
  ASSERT_EQ(fixtures::Probe(file, "v:0", "color_space"), "unknown");  // not a matrix the libraries know
  media::TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(file)) << dec.LastErrMsg();
  ASSERT_TRUE(dec.Decode()) << dec.LastErrMsg();
  media::TBitmap bmp;
  ASSERT_TRUE(dec.CopyToBitmap(bmp)) << dec.LastErrMsg();
  ASSERT_EQ(bmp.Width, 64);
  ASSERT_EQ(bmp.Height, 48);
  // testsrc's colour bars: the picture was converted, not left black.
  EXPECT_GT(*std::max_element(bmp.Pixels.begin(), bmp.Pixels.end()), 128);
}
