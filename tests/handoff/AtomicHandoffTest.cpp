// The atomic handoff seam: which objects reach the audio side, which are freed and when, and a
// two-thread run (producer posting, consumer taking and retiring) checked on every object taken.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "common/AtomicHandoff.h"

namespace vessin {
namespace {

std::atomic<int> gLive{0};

// A posted object whose contents the consumer can check: every word equals the post number.
struct Probe {
  explicit Probe(uint64_t number, size_t words = 16) : number_(number), words_(words, number) { ++gLive; }
  ~Probe() {
    // Poison on free so that a reader of a freed object would see a broken pattern.
    for (uint64_t& w : words_) w = ~uint64_t{0};
    --gLive;
  }
  bool intact() const {
    for (uint64_t w : words_)
      if (w != number_) return false;
    return true;
  }
  uint64_t number_;
  std::vector<uint64_t> words_;
};

class AtomicHandoffTest : public ::testing::Test {
 protected:
  void SetUp() override { gLive = 0; }
  void TearDown() override { EXPECT_EQ(gLive, 0) << "objects leaked or freed twice"; }
};

TEST_F(AtomicHandoffTest, OnlyTheNewestPostReachesTheAudioSide) {
  AtomicHandoff<Probe> handoff;
  handoff.post(std::make_unique<Probe>(1));
  handoff.post(std::make_unique<Probe>(2));
  EXPECT_EQ(gLive, 1) << "the second post frees the first, untaken object";
  Probe* got = handoff.take();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->number_, 2u);
  EXPECT_EQ(handoff.take(), nullptr) << "an object is taken once";
  handoff.retire(got);
  EXPECT_EQ(handoff.peekRetired(0), got);
}

TEST_F(AtomicHandoffTest, EmptyHandoffTakesNothingAndClearsNothing) {
  AtomicHandoff<Probe> handoff;
  EXPECT_EQ(handoff.take(), nullptr);
  handoff.clear();
  handoff.retire(nullptr);
  EXPECT_EQ(handoff.peekPending(), nullptr);
  EXPECT_EQ(handoff.peekRetired(0), nullptr);
  EXPECT_EQ(handoff.peekRetired(1), nullptr);
  handoff.post(nullptr);
  EXPECT_EQ(handoff.peekPending(), nullptr);
}

TEST_F(AtomicHandoffTest, ObjectHeldDuringAPostSurvivesAndBothRetireTogether) {
  AtomicHandoff<Probe> handoff;
  handoff.post(std::make_unique<Probe>(1));
  Probe* first = handoff.take();
  handoff.post(std::make_unique<Probe>(2));  // the audio side still uses the first object
  ASSERT_TRUE(first->intact());
  handoff.retire(first);
  Probe* second = handoff.take();
  ASSERT_NE(second, nullptr);
  handoff.retire(second);
  EXPECT_EQ(handoff.peekRetired(0), second);
  EXPECT_EQ(handoff.peekRetired(1), first);
  EXPECT_EQ(gLive, 2);
  handoff.post(std::make_unique<Probe>(3));
  EXPECT_EQ(gLive, 1) << "the next post frees both retired objects";
}

TEST_F(AtomicHandoffTest, ClearFreesAllThreeSlots) {
  AtomicHandoff<Probe> handoff;
  handoff.post(std::make_unique<Probe>(1));
  Probe* a = handoff.take();
  handoff.post(std::make_unique<Probe>(2));
  Probe* b = handoff.take();
  handoff.post(std::make_unique<Probe>(3));
  handoff.retire(a);
  handoff.retire(b);
  ASSERT_NE(handoff.peekPending(), nullptr);
  ASSERT_NE(handoff.peekRetired(0), nullptr);
  ASSERT_NE(handoff.peekRetired(1), nullptr);
  EXPECT_EQ(gLive, 3);
  handoff.clear();
  EXPECT_EQ(gLive, 0);
  // A cleared handoff works as new.
  handoff.post(std::make_unique<Probe>(4));
  Probe* d = handoff.take();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->number_, 4u);
  handoff.retire(d);
}

// Producer and consumer run at once; the consumer checks every object it holds, sees post numbers
// only grow, and the handoff ends with every object freed exactly once.
TEST_F(AtomicHandoffTest, TwoThreadsNeverShareAFreedObject) {
  constexpr uint64_t kPosts = 20000;
  AtomicHandoff<Probe> handoff;
  std::atomic<bool> done{false};
  std::atomic<uint64_t> taken{0};
  std::atomic<bool> broken{false};

  std::thread consumer([&] {
    uint64_t last = 0;
    uint64_t blocks = 0;
    while (!done.load()) {
      Probe* p = handoff.take();
      if (p == nullptr) continue;
      if (!p->intact() || p->number_ <= last) broken = true;
      last = p->number_;
      // Hold the object for a while, as a block would, so that posts land while it is in use.
      for (int spin = 0; spin < int(blocks % 7) * 50; ++spin)
        if (!p->intact()) broken = true;
      ++blocks;
      handoff.retire(p);
      ++taken;
    }
  });

  for (uint64_t n = 1; n <= kPosts; ++n) {
    handoff.post(std::make_unique<Probe>(n, 8 + n % 24));
    if (n % 64 == 0) handoff.clear();
    if (n % 3 == 0) std::this_thread::yield();
  }
  done = true;
  consumer.join();
  handoff.clear();
  EXPECT_FALSE(broken.load()) << "the consumer saw a broken or out-of-order object";
  EXPECT_GT(taken.load(), 0u);
}

}  // namespace
}  // namespace vessin
