// The plug-in under two threads as a host runs it: the audio thread processes blocks while the
// main thread edits from the panel, loads and saves states and reads the published snapshot
// (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "clap/Plugin.h"
#include "engine/TakeBlob.h"
#include "tests/clap/FakeHost.h"

namespace vessin::clapplugin::test {
namespace {

TEST(ClapThreads, MainThreadWorkWhileTheAudioThreadProcesses) {
  FakeHost host;
  PluginInstance instance(host);
  ASSERT_TRUE(instance.activate(48000.0));
  // A state with a take, to load again and again while blocks run.
  Take take;
  take.events_ = {{0, 0, TakeEvent::noteOn, 60, 100, 0}, {kTicksPerStep, 0, TakeEvent::noteOff, 60, 0, 0}};
  take.count_ = 2;
  take.endTick_ = 2 * kTicksPerStep;
  take.noteCount_ = 1;
  take.valid_ = 1;
  std::vector<uint8_t> state = instance.save();
  {
    const std::vector<uint8_t> blob = writeTakeBlob(take);
    std::vector<uint8_t> withTake(state.begin(), state.begin() + 656);
    const uint32_t n = static_cast<uint32_t>(blob.size());
    for (int k = 0; k < 4; ++k) withTake.push_back(static_cast<uint8_t>(n >> (8 * k)));
    withTake.insert(withTake.end(), blob.begin(), blob.end());
    withTake.insert(withTake.end(), state.begin() + 660, state.end());
    state = withTake;
  }

  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int k = 0; k < 400; ++k) {
      AudioBlock block(128);
      if (k % 8 == 0) block.in_.noteOn(0, 60 + k % 12, 0.9);
      if (k % 8 == 4) block.in_.noteOff(0, 60 + (k - 4) % 12);
      block.in_.param(3, osc1Gain, (k % 10) / 10.0);
      if (k == 100) block.in_.param(0, seqMode, 1.0);
      instance.process(block);
    }
    done.store(true);
  });
  auto snapshot = std::make_unique<DisplaySnapshot>();
  int round = 0;
  while (!done.load()) {
    Plugin& plugin = instance.object();
    plugin.editParam(outputLevel, 0.0, 0);
    plugin.editParam(outputLevel, (round % 7) / 7.0, 1);
    plugin.editParam(outputLevel, 0.0, 2);
    if (round % 5 == 0) {
      EXPECT_TRUE(instance.load(state));
    }
    EXPECT_GE(instance.save().size(), 703u);
    uint32_t seq = 0;
    if (plugin.liveSnapshot().tryRead(*snapshot, seq)) {
      EXPECT_EQ(snapshot->status_.version_, 7);
    }
    (void)instance.value(osc1Gain);
    ++round;
  }
  audio.join();
  EXPECT_GT(round, 0);
}

}  // namespace
}  // namespace vessin::clapplugin::test
