// The sequence-locked display snapshot: a reader copies only whole publications, never a block
// half written, while the audio thread publishes as fast as it can (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "clap/SnapshotBuffer.h"

namespace vessin::clapplugin {
namespace {

bool uniform(const DisplaySnapshot& s, unsigned char& value) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&s);
  value = bytes[0];
  for (size_t k = 1; k < sizeof(s); ++k) {
    if (bytes[k] != value) return false;
  }
  return true;
}

TEST(SnapshotBuffer, StartsAsTheDefaultSnapshotWithNothingPublished) {
  auto buffer = std::make_unique<SnapshotBuffer>();
  EXPECT_EQ(buffer->sequence(), 0u);
  auto copy = std::make_unique<DisplaySnapshot>();
  std::memset(static_cast<void*>(copy.get()), 0xAB, sizeof(*copy));
  uint32_t seq = 99;
  ASSERT_TRUE(buffer->tryRead(*copy, seq));
  EXPECT_EQ(seq, 0u);
  const DisplaySnapshot defaults;
  EXPECT_EQ(std::memcmp(copy.get(), &defaults, sizeof(defaults)), 0);

  buffer->draft().status_.state_ = 4;
  buffer->publish();
  EXPECT_EQ(buffer->sequence(), 2u);
  ASSERT_TRUE(buffer->tryRead(*copy, seq));
  EXPECT_EQ(seq, 2u);
  EXPECT_EQ(copy->status_.state_, 4);
}

TEST(SnapshotBuffer, ReadersNeverKeepATornBlock) {
  auto buffer = std::make_unique<SnapshotBuffer>();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int k = 0; k < 3000; ++k) {
      std::memset(static_cast<void*>(&buffer->draft()), k & 0xFF, sizeof(DisplaySnapshot));
      buffer->publish();
      // The audio thread publishes between blocks, not back to back: leave the reader some gaps.
      if (k % 8 == 7) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    done.store(true);
  });
  auto copy = std::make_unique<DisplaySnapshot>();
  int whole = 0;
  uint32_t last = 0;
  while (!done.load()) {
    uint32_t seq = 0;
    if (!buffer->tryRead(*copy, seq) || seq == 0) continue;  // 0: the default block, not yet published
    unsigned char value = 0;
    ASSERT_TRUE(uniform(*copy, value)) << "torn copy at sequence " << seq;
    ASSERT_EQ(seq % 2, 0u);
    ASSERT_GE(seq, last);
    // Publication n (sequence 2n) carried the pattern (n - 1) & 0xFF.
    ASSERT_EQ(value, static_cast<unsigned char>((seq / 2 - 1) & 0xFF));
    last = seq;
    ++whole;
  }
  writer.join();
  EXPECT_EQ(buffer->sequence(), 6000u);
  EXPECT_GT(whole, 0);
  uint32_t seq = 0;
  ASSERT_TRUE(buffer->tryRead(*copy, seq));
  unsigned char value = 0;
  EXPECT_TRUE(uniform(*copy, value));
  EXPECT_EQ(value, static_cast<unsigned char>(2999 & 0xFF));
}

}  // namespace
}  // namespace vessin::clapplugin
