#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "internal/CpuBudget.h"

using media::cpu::TaskThreads;

TEST(CpuBudget, FollowsTheAffinityNotTheMachine) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const int before = media::cpu::UsableCpus();
  EXPECT_EQ(before, CPU_COUNT(&all));
  if (before < 2) GTEST_SKIP() << "one CPU only";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int i = 0, n = 0; i < CPU_SETSIZE && n < 2; ++i)
    if (CPU_ISSET(i, &all)) CPU_SET(i, &two), ++n;
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const int pinned = media::cpu::UsableCpus();
  // A thread started now inherits the narrowed set, as the codecs' threads do.
  int inThread = 0;
  std::thread([&] { inThread = media::cpu::UsableCpus(); }).join();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(pinned, 2);
  EXPECT_EQ(inThread, 2);
  EXPECT_LE(TaskThreads(pinned, 0, 1920 * 1080).filter, 2);
  EXPECT_EQ(media::cpu::UsableCpus(), before);
}

TEST(CpuBudget, ThreadsPerPart) {
  struct Case {
    int cpus, encoderThreads;
    int64_t pixels;
    int decoder, filter;
  } cases[] = {
      // Alone: the decoder a thread per core up to 8, the scaler one thread per 1080p of source picture up to 3.
      {2, 0, 1280 * 720, 2, 1},   {7, 0, 1280 * 720, 7, 1},  {7, 0, 3840 * 2160, 7, 3},
      {15, 0, 1920 * 1080, 8, 1}, {15, 0, 3840 * 2160, 8, 3}, {1, 0, 3840 * 2160, 1, 1},
      // Together: from the encoder's share.
      {15, 6, 1280 * 720, 3, 1},  {15, 6, 3840 * 2160, 3, 6}, {2, 4, 1920 * 1080, 2, 2},
  };
  for (const Case& c : cases) {
    const auto t = TaskThreads(c.cpus, c.encoderThreads, c.pixels);
    EXPECT_EQ(t.decoder, c.decoder) << c.cpus << " cpus, " << c.encoderThreads << " encoder threads";
    EXPECT_EQ(t.filter, c.filter) << c.cpus << " cpus, " << c.encoderThreads << " encoder threads";
  }
  EXPECT_EQ(media::cpu::ProbeThreads(2, 100), 4);
  EXPECT_EQ(media::cpu::ProbeThreads(15, 3), 3);
  EXPECT_EQ(media::cpu::PlayerDecoderThreads(2), 2);
  EXPECT_EQ(media::cpu::PlayerDecoderThreads(15), 4);
}
