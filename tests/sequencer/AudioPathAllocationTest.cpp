// Seam: the recorder's audio-thread entry points never allocate. Counts global operator new
// calls while recording, step entry, playback with re-analysis and setTake run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "RecorderRig.h"

// The replaced operators pair malloc with free; g++ cannot see that through inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vessin {
namespace {

struct Counted {
  Counted() { allocations = 0, counting = true; }
  ~Counted() { counting = false; }
};

TEST(AudioPathAllocation, RecordingStepEntryPlaybackAndSetTakeAllocateNothing) {
  test::RecorderRig rig;
  rig.keepEmitted_ = false;
  rig.params_[seqRate] = 8.0;
  rig.params_[seqMode] = 2;
  rig.params_[seqTiming] = 1;
  std::vector<std::vector<test::RigNote>> blocks;
  for (int b = 0; b < 200; ++b)
    blocks.push_back({{b % 64, b % 2 == 0, 60 + b % 5}, {100, b % 2 == 1, 60 + b % 5}, {120, true, 72}, {127, false, 72}});
  const std::vector<test::RigNote> none;
  Take posted;
  posted.events_ = {{0, 0, TakeEvent::noteOn, 60, 90, 0}, {kTicksPerStep, 0, TakeEvent::noteOff, 60, 0, 0}};
  posted.count_ = 2;
  posted.endTick_ = 2 * kTicksPerStep;
  posted.valid_ = 1;
  Transport t;
  t.playing_ = 1;

  {
    Counted c;
    for (const auto& notes : blocks) rig.block(128, notes);  // recordings
    rig.params_[seqTiming] = 2;                               // step entry
    for (const auto& notes : blocks) rig.block(128, notes);
    rig.recorder_.pushCommand(stepTie);
    rig.recorder_.pushCommand(stepBack);
    rig.block(64, none);
    rig.params_[seqMode] = 1;  // commits the steps and plays them, analysing the take
    for (const auto& notes : blocks) rig.block(128, notes);
    const TakeState playing = rig.recorder_.state();
    rig.params_[seqDelay] = 0.25;  // a new loop length: re-analysis
    rig.block(128, none);
    rig.recorder_.setTake(posted);  // a new take: re-analysis
    for (int b = 0; b < 50; ++b) rig.block(128, none);
    rig.params_[seqSync] = 1;  // synced recording and playback
    rig.params_[seqMode] = 2;
    rig.params_[seqTiming] = 1;
    rig.params_[seqLength] = 1;
    for (const auto& notes : blocks) {
      rig.block(128, notes, &t);
      t.position_ += 128 * 2.0 / 48000.0;
    }
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(playing, TakeState::playing);
  }
  {
    Counted c;  // the counter itself works
    static int* volatile sink;
    sink = new int(1);
    delete sink;
    EXPECT_EQ(allocations.load(), 1);
  }
  EXPECT_TRUE(rig.recorder_.currentTake().valid_);
}

}  // namespace
}  // namespace vessin
