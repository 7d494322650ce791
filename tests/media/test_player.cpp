// The preview player, played headless: a recording surface stands for the panel, a queue dispatcher drained in
// the wait loops stands for the UI thread, and SDL plays into its dummy device (set by ctest) or no device.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "FFPlayer.h"
#include "Fixtures.h"
#include "MediaTypes.h"
#include "player/DisplayRect.h"

using namespace media;
using player::ComputeDisplayRect;
using player::TDisplayRect;

namespace {

constexpr int kScreenW = 220;
constexpr int kScreenH = 157;
constexpr int64_t kFrameUs = 40000;  // the fixtures run at 25 fps
constexpr int kWaitMs = 30000;

class TRecordingSurface : public IVideoSurface {
 public:
  struct Shot {
    int width, height, left, top;
  };
  void Present(const TBitmap& picture, int left, int top) override {
    std::lock_guard<std::mutex> lock(mutex_);
    shots_.push_back({picture.Width, picture.Height, left, top});
    if (picture.Pixels.size() < static_cast<size_t>(picture.Stride) * picture.Height) badPictures_++;
  }
  void Clear() override {
    std::lock_guard<std::mutex> lock(mutex_);
    clears_++;
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(shots_.size());
  }
  int Clears() {
    std::lock_guard<std::mutex> lock(mutex_);
    return clears_;
  }
  int BadPictures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return badPictures_;
  }
  Shot Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shots_.empty() ? Shot{0, 0, 0, 0} : shots_.back();
  }

 private:
  std::mutex mutex_;
  std::vector<Shot> shots_;
  int clears_ = 0;
  int badPictures_ = 0;
};

int ThreadCount() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') n++;
    closedir(dir);
  }
  return n;
}

// A copy of the first half of a file: what a broken download leaves.
std::string TruncatedCopy(const std::string& source, const std::string& name) {
  namespace fs = std::filesystem;
  fs::path target = fs::path(source).parent_path() / name;
  if (fs::exists(target)) return target.string();
  std::ifstream in(source, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::path tmp = target;
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
  }
  fs::rename(tmp, target);
  return target.string();
}

std::string VideoMkv() {
  return fixtures::Make("av_320x240_25.mkv",
                        "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                        "-ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(player.LoadAVLib(std::string(TEST_APP_DIR) + "LibAV")) << player.LastErrMsg();
    player.OnFileOpen = [this](int64_t duration, int w, int h, int& sw, int& sh) {
      opens++;
      openThread = std::this_thread::get_id();
      openDuration = duration;
      openWidth = w;
      openHeight = h;
      sw = kScreenW;
      sh = kScreenH;
    };
    player.OnPosition = [this](int64_t pos) {
      positionThread = std::this_thread::get_id();
      positions.push_back(pos);
    };
    player.OnEnd = [this] {
      ends++;
      positionsAtEnd = positions.size();
    };
  }
  void TearDown() override { player.Stop(true); }

  template <class Pred>
  bool WaitFor(Pred done, int timeoutMs = kWaitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      dispatcher.waitAndProcess(20);
    }
    return true;
  }
  // Lets the player run for a while with events delivered: for checking that something does NOT happen.
  void RunFor(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) dispatcher.waitAndProcess(20);
  }
  int64_t LastPosition() const { return positions.empty() ? -1 : positions.back(); }
  bool Monotonic() const { return std::is_sorted(positions.begin(), positions.end()); }

  TQueueDispatcher dispatcher;
  TFFPlayer player{dispatcher};
  TRecordingSurface surface;
  int opens = 0;
  std::thread::id openThread;
  std::thread::id positionThread;
  int64_t openDuration = -2;
  int openWidth = -2, openHeight = -2;
  std::vector<int64_t> positions;
  int ends = 0;
  size_t positionsAtEnd = 0;
};

TEST(DisplayRect, LargestRectangleOfTheAspectCentredWithEvenSides) {
  struct Case {
    float aspect;
    int frameW, frameH, sarNum, sarDen, screenW, screenH;
    TDisplayRect expected;
  };
  const Case cases[] = {
      // own aspect, square pixels
      {0.0f, 320, 240, 1, 1, 220, 157, {6, 0, 208, 156}},
      {0.0f, 1280, 720, 1, 1, 220, 157, {0, 16, 220, 124}},
      // own aspect from a non-square SAR: 720x576 at 16:15 is 4:3; 64:45 is 16:9
      {0.0f, 720, 576, 16, 15, 220, 157, {6, 0, 208, 156}},
      {0.0f, 720, 576, 64, 45, 220, 157, {0, 16, 220, 124}},
      // unknown SAR counts as square
      {0.0f, 320, 240, 0, 1, 220, 157, {6, 0, 208, 156}},
      // the display area's aspect fills it (odd height made even)
      {-1.0f, 320, 240, 1, 1, 220, 157, {0, 0, 220, 156}},
      {-1.0f, 1280, 720, 1, 1, 345, 260, {0, 0, 344, 260}},
      // forced aspects
      {4.0f / 3.0f, 1280, 720, 1, 1, 220, 157, {6, 0, 208, 156}},
      {16.0f / 9.0f, 320, 240, 1, 1, 220, 157, {0, 16, 220, 124}},
      {2.35f, 320, 240, 1, 1, 220, 157, {0, 31, 220, 94}},
      {1.85f, 320, 240, 1, 1, 345, 260, {0, 37, 344, 186}},
      // a tall picture in a wide area
      {0.0f, 240, 320, 1, 1, 220, 157, {52, 0, 116, 156}},
      // no display area set: the frame's own size
      {0.0f, 320, 240, 1, 1, 0, 0, {0, 0, 320, 240}},
  };
  for (const Case& c : cases) {
    TDisplayRect r = ComputeDisplayRect(c.aspect, c.frameW, c.frameH, c.sarNum, c.sarDen, c.screenW, c.screenH);
    SCOPED_TRACE(testing::Message() << "aspect " << c.aspect << " frame " << c.frameW << "x" << c.frameH << " sar "
                                    << c.sarNum << ":" << c.sarDen << " screen " << c.screenW << "x" << c.screenH);
    EXPECT_EQ(r.Left, c.expected.Left);
    EXPECT_EQ(r.Top, c.expected.Top);
    EXPECT_EQ(r.Width, c.expected.Width);
    EXPECT_EQ(r.Height, c.expected.Height);
    EXPECT_EQ(r.Width % 2, 0);
    EXPECT_EQ(r.Height % 2, 0);
  }
}

TEST_F(PlayerTest, OpenRaisesFileOpenFirstThenPlaysToTheEnd) {
  ASSERT_TRUE(player.Open(fixtures::VideoWithSound(), &surface)) << player.LastErrMsg();
  // Raised before Open returned, on this (the UI) thread.
  ASSERT_EQ(opens, 1);
  EXPECT_EQ(openThread, std::this_thread::get_id());
  EXPECT_NEAR(static_cast<double>(openDuration), 2000000.0, 100000.0);
  EXPECT_EQ(openWidth, 320);
  EXPECT_EQ(openHeight, 240);
  EXPECT_EQ(player.Duration(), openDuration);
  EXPECT_EQ(player.ScreenWidth.load(), kScreenW);
  EXPECT_NE(player.FileInfoText().find("Video"), std::string::npos);

  ASSERT_TRUE(WaitFor([&] { return ends == 1; })) << "last position " << LastPosition();
  EXPECT_EQ(player.State(), psEnd);
  EXPECT_EQ(positionsAtEnd, positions.size());  // the end comes after the last position
  EXPECT_EQ(positionThread, std::this_thread::get_id());
  EXPECT_GE(positions.size(), 20u);  // about one per picture
  EXPECT_TRUE(Monotonic());
  EXPECT_GE(LastPosition(), openDuration - kFrameUs);
  // Own aspect (4:3) in the 220x157 area.
  TRecordingSurface::Shot last = surface.Last();
  EXPECT_EQ(last.width, 208);
  EXPECT_EQ(last.height, 156);
  EXPECT_EQ(last.left, 6);
  EXPECT_EQ(last.top, 0);
  EXPECT_EQ(surface.BadPictures(), 0);
  // The last picture stays on display at the end.
  TBitmap frame;
  EXPECT_TRUE(player.CurrentFrame(frame));
}

TEST_F(PlayerTest, PauseHoldsThePositionAndResumeMovesOn) {
  ASSERT_TRUE(player.Open(fixtures::VideoWithSound(), &surface)) << player.LastErrMsg();
  ASSERT_TRUE(WaitFor([&] { return LastPosition() >= 300000; }));
  player.TogglePause();
  EXPECT_EQ(player.State(), psPause);
  RunFor(100);  // a picture already due may still arrive
  const int64_t held = player.Position();
  const int pictures = surface.Count();
  RunFor(700);
  EXPECT_LE(player.Position(), held + kFrameUs);
  EXPECT_LE(surface.Count(), pictures + 1);

  player.TogglePause();
  EXPECT_EQ(player.State(), psResume);
  ASSERT_TRUE(WaitFor([&] { return LastPosition() >= held + 300000; }));
  EXPECT_TRUE(Monotonic());
}

TEST_F(PlayerTest, SeekLandsOnThePictureOfTheTarget) {
  const std::string file = fixtures::VideoWithSound();
  struct Case {
    bool paused;
    int64_t target;
  };
  // The fixture has a single key frame at 0, so only decoding up to the target lands near it.
  for (Case c : {Case{true, 520000}, Case{true, 1250000}, Case{false, 1200000}}) {
    SCOPED_TRACE(testing::Message() << (c.paused ? "paused" : "playing") << " seek to " << c.target);
    positions.clear();
    ASSERT_TRUE(player.Open(file, &surface, c.paused)) << player.LastErrMsg();
    if (c.paused) {
      ASSERT_TRUE(WaitFor([&] { return surface.Count() > 0 && !positions.empty(); }));
      EXPECT_EQ(player.State(), psPause);
      player.Seek(c.target);
      // The picture on display at the target time is shown even while paused, and the target is reported.
      ASSERT_TRUE(WaitFor([&] { return LastPosition() >= c.target - kFrameUs; }));
      RunFor(200);
      EXPECT_EQ(LastPosition(), c.target);
    } else {
      ASSERT_TRUE(WaitFor([&] { return LastPosition() >= 100000; }));
      player.Seek(c.target);
      const size_t before = positions.size();
      ASSERT_TRUE(WaitFor([&] { return LastPosition() >= c.target - 200000; }));
      auto landed = std::find_if(positions.begin() + static_cast<long>(before), positions.end(),
                                 [&](int64_t p) { return p >= c.target - 200000; });
      ASSERT_NE(landed, positions.end());
      EXPECT_EQ(*landed, c.target);
      // Nothing of the place before the seek is reported once the seek was asked for.
      EXPECT_EQ(landed, positions.begin() + static_cast<long>(before));
    }
    TBitmap frame;
    EXPECT_TRUE(player.CurrentFrame(frame));
  }
}

TEST_F(PlayerTest, SeekBeyondTheDurationGoesToTheEnd) {
  ASSERT_TRUE(player.Open(fixtures::VideoWithSound(), &surface)) << player.LastErrMsg();
  ASSERT_TRUE(WaitFor([&] { return !positions.empty(); }));
  player.Seek(openDuration + 5000000);
  ASSERT_TRUE(WaitFor([&] { return player.State() == psEnd; }));
  EXPECT_GE(LastPosition(), openDuration - kFrameUs);
  EXPECT_LE(LastPosition(), openDuration);
  // A seek back plays again.
  player.Seek(1000000);
  ASSERT_TRUE(WaitFor([&] { return player.State() == psPlay && LastPosition() >= 1000000 - kFrameUs &&
                                   LastPosition() < openDuration - kFrameUs; }));
}

TEST_F(PlayerTest, StopEndsEveryThreadAndClearsTheSurface) {
  const int baseline = ThreadCount();
  player.Stop(true);  // nothing open: harmless
  EXPECT_EQ(surface.Clears(), 0);
  ASSERT_TRUE(player.Open(fixtures::VideoWithSound(), &surface)) << player.LastErrMsg();
  ASSERT_TRUE(WaitFor([&] { return LastPosition() >= 200000; }));
  EXPECT_GT(ThreadCount(), baseline);
  player.Stop(true);
  EXPECT_EQ(ThreadCount(), baseline);
  EXPECT_EQ(player.State(), psStop);
  EXPECT_EQ(surface.Clears(), 1);
  TBitmap frame;
  EXPECT_FALSE(player.CurrentFrame(frame));
  EXPECT_EQ(frame.Width, 0);
  // Nothing of the stopped file arrives afterwards.
  const size_t reported = positions.size();
  const int pictures = surface.Count();
  RunFor(300);
  EXPECT_EQ(positions.size(), reported);
  EXPECT_EQ(surface.Count(), pictures);

  // Without waiting the threads end on their own; the next waiting stop has joined them.
  ASSERT_TRUE(player.Open(fixtures::VideoWithSound(), &surface)) << player.LastErrMsg();
  ASSERT_TRUE(WaitFor([&] { return surface.Count() > pictures; }));
  player.Stop(false);
  EXPECT_EQ(player.State(), psStop);
  player.Stop(true);
  EXPECT_EQ(ThreadCount(), baseline);
}

TEST_F(PlayerTest, OpenWhilePlayingStopsTheFirstFile) {
  ASSERT_TRUE(player.Open(fixtures::VideoWithSound(), &surface)) << player.LastErrMsg();
  ASSERT_TRUE(WaitFor([&] { return LastPosition() >= 500000; }));
  const int clearsBefore = surface.Clears();
  ASSERT_TRUE(player.Open(fixtures::AudioOnly(), &surface)) << player.LastErrMsg();
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(openWidth, -1);
  const int pictures = surface.Count();
  EXPECT_GT(surface.Clears(), clearsBefore);
  positions.clear();
  ASSERT_TRUE(WaitFor([&] { return LastPosition() >= 600000; }));
  EXPECT_LT(positions.front(), 500000);  // the new file's own time, from its start
  EXPECT_EQ(surface.Count(), pictures);  // no picture of the first file after the second opened
}

TEST_F(PlayerTest, AudioOnlyFileReportsNoVideoAndPositions) {
  ASSERT_TRUE(player.Open(fixtures::AudioOnly(), &surface)) << player.LastErrMsg();
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(openWidth, -1);
  EXPECT_EQ(openHeight, -1);
  EXPECT_NEAR(static_cast<double>(openDuration), 2000000.0, 100000.0);
  ASSERT_TRUE(WaitFor([&] { return player.State() == psEnd; }));
  EXPECT_GE(positions.size(), 8u);  // a few per second
  EXPECT_TRUE(Monotonic());
  EXPECT_GE(LastPosition(), openDuration - 100000);
  EXPECT_EQ(surface.Count(), 0);
  TBitmap frame;
  EXPECT_FALSE(player.CurrentFrame(frame));
  EXPECT_EQ(frame.Width, 0);
}

TEST_F(PlayerTest, AspectChangesTakeEffectOnTheNextPicture) {
  ASSERT_TRUE(player.Open(fixtures::VideoWithSound(), &surface, true)) << player.LastErrMsg();
  ASSERT_TRUE(WaitFor([&] { return surface.Count() > 0; }));
  struct Case {
    float aspect;
    TRecordingSurface::Shot expected;
  };
  for (Case c : {Case{-1.0f, {220, 156, 0, 0}}, Case{16.0f / 9.0f, {220, 124, 0, 16}}, Case{0.0f, {208, 156, 6, 0}}}) {
    SCOPED_TRACE(testing::Message() << "aspect " << c.aspect);
    player.AspectRatio = c.aspect;
    player.Seek(500000);  // paused: shows just the picture at the target
    EXPECT_TRUE(WaitFor([&] {
      auto s = surface.Last();
      return s.width == c.expected.width && s.height == c.expected.height && s.left == c.expected.left &&
             s.top == c.expected.top;
    }, 5000));
  }
}

TEST_F(PlayerTest, CurrentFrameHasTheVideoSize) {
  TBitmap frame;
  EXPECT_FALSE(player.CurrentFrame(frame));
  ASSERT_TRUE(player.Open(fixtures::VideoWithSound(), &surface, true)) << player.LastErrMsg();
  ASSERT_TRUE(WaitFor([&] { return surface.Count() > 0; }));
  ASSERT_TRUE(player.CurrentFrame(frame));
  EXPECT_EQ(frame.Width, 320);
  EXPECT_EQ(frame.Height, 240);
  ASSERT_EQ(frame.Pixels.size(), static_cast<size_t>(320 * 240 * 3));
  EXPECT_TRUE(std::any_of(frame.Pixels.begin(), frame.Pixels.end(), [](uint8_t b) { return b > 32; }));
}

TEST_F(PlayerTest, MissingFileFailsWithoutEvent) {
  EXPECT_FALSE(player.Open(fixtures::TempDir("player") + "/missing.mp4", &surface));
  EXPECT_FALSE(player.LastErrMsg().empty());
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(player.State(), psStop);
  RunFor(100);
  EXPECT_TRUE(positions.empty());
}

TEST_F(PlayerTest, TruncatedFilePlaysWhatDecodesThenEnds) {
  const std::string broken = TruncatedCopy(VideoMkv(), "av_320x240_25_half.mkv");
  ASSERT_TRUE(player.Open(broken, &surface)) << player.LastErrMsg();
  ASSERT_TRUE(WaitFor([&] { return ends == 1; }));
  EXPECT_EQ(player.State(), psEnd);
  EXPECT_GT(surface.Count(), 5);
  EXPECT_TRUE(Monotonic());
  EXPECT_LT(LastPosition(), openDuration - 500000);  // the header promised more than the data held
}

TEST_F(PlayerTest, AReportBeforeASeekNeverArrivesAfterIt) {
  ASSERT_TRUE(player.Open(fixtures::VideoWithSound(), &surface)) << player.LastErrMsg();
  ASSERT_TRUE(WaitFor([&] { return LastPosition() >= 200000; }));
  // Back and forth without waiting: only the last place and what plays on from it are reported.
  for (int64_t t : {1500000LL, 400000LL, 1000000LL}) player.Seek(t);
  const size_t before = positions.size();
  ASSERT_TRUE(WaitFor([&] { return positions.size() > before + 3; }));
  EXPECT_EQ(positions[before], 1000000);
  EXPECT_TRUE(std::is_sorted(positions.begin() + static_cast<long>(before), positions.end()));
  // A seek past the end ends once; a seek back plays again and may end again.
  player.Seek(openDuration);
  ASSERT_TRUE(WaitFor([&] { return ends == 1; }));
  player.Seek(1500000);
  ASSERT_TRUE(WaitFor([&] { return ends == 2; }));
  EXPECT_EQ(LastPosition(), openDuration);
}

TEST_F(PlayerTest, EventsNeverReachADestroyedPlayer) {
  bool called = false;
  {
    TFFPlayer doomed(dispatcher);
    doomed.OnPosition = [&](int64_t) { called = true; };
    ASSERT_TRUE(doomed.Open(fixtures::VideoWithSound(), &surface));
    // The dispatcher is not drained here: the posted events outlive the player.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (surface.Count() < 5 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(surface.Count(), 5);
  }
  RunFor(100);
  EXPECT_FALSE(called);
}

}  // namespace
