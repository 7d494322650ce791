// The queue between the reading and the encoding stage, weighed in bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "encoder/TaskControl.h"

using media::enc::BoundedQueue;

TEST(FrameQueue, KeepsOrderAndTakesAnItemHeavierThanItsCapacity) {
  BoundedQueue<int> q(100);
  // A picture bigger than the whole budget must still pass, or a huge frame would stall the task for good.
  ASSERT_TRUE(q.Push(1, 500));
  int v = 0;
  ASSERT_TRUE(q.Pop(v));
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(q.Push(2, 60));
  ASSERT_TRUE(q.Push(3, 60));  // 60 held is below 100: admitted
  ASSERT_TRUE(q.Pop(v));
  EXPECT_EQ(v, 2);
  ASSERT_TRUE(q.Pop(v));
  EXPECT_EQ(v, 3);
}

TEST(FrameQueue, AFullQueueHoldsTheProducerUntilAnItemIsTaken) {
  for (const bool byCount : {false, true}) {
    SCOPED_TRACE(byCount ? "item limit" : "weight limit");
    BoundedQueue<int> q(byCount ? 1000 : 20, byCount ? 2 : 1000);
    ASSERT_TRUE(q.Push(1, 10));
    ASSERT_TRUE(q.Push(2, 10));  // full now: 20 bytes, or 2 items
    std::atomic<bool> popping{false};
    std::thread producer([&] {
      EXPECT_TRUE(q.Push(3, 10));
      // Only a place freed by the Pop below can have let the push through.
      EXPECT_TRUE(popping.load());
    });
    int v = 0;
    popping = true;
    ASSERT_TRUE(q.Pop(v));
    EXPECT_EQ(v, 1);
    producer.join();
    ASSERT_TRUE(q.Pop(v));
    EXPECT_EQ(v, 2);
    ASSERT_TRUE(q.Pop(v));
    EXPECT_EQ(v, 3);
  }
}

TEST(FrameQueue, CloseReleasesABlockedProducerAndConsumer) {
  BoundedQueue<int> full(10);
  ASSERT_TRUE(full.Push(1, 10));
  BoundedQueue<int> empty(10);
  std::thread producer([&] { EXPECT_FALSE(full.Push(2, 10)); });
  std::thread consumer([&] {
    int v = 0;
    EXPECT_FALSE(empty.Pop(v));
  });
  full.Close();
  empty.Close();
  producer.join();
  consumer.join();
}
