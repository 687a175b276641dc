// The processor with its two threads at once: the audio thread runs blocks of notes and parameter
// changes while the main thread loads and saves states, sends edited takes, step commands and
// undo, and runs the host's timers (or, for a host without a run loop, polls in their place). Every
// saved state must read back; run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "engine/TakeBlob.h"
#include "params/ParamTable.h"
#include "tests/vst3/FakeHost.h"

namespace vessin::vst3::test {
namespace {

void runBothThreads(IPtr<FakeHostApp> host) {
  Instance plugin(host);
  ASSERT_EQ(plugin.activate(48000.0, 256), kResultOk);
  std::atomic<bool> done{false};
  std::atomic<long> blocks{0};

  std::thread audio([&] {
    uint32_t k = 0;
    while (!done.load()) {
      Block block(256);
      block.events_->noteOn(static_cast<int32_t>(k % 256), static_cast<int16_t>(48 + k % 24), 0.8f);
      block.events_->noteOff(static_cast<int32_t>((k + 100) % 256), static_cast<int16_t>(48 + (k + 23) % 24));
      block.in_->add(seqMode, 0, (k / 16) % 3 / 2.0);  // Off, Play, Record in turn
      block.in_->add(seqSync, 0, 0.0);
      block.in_->add(seqTiming, 0, (k / 48) % 3 / 2.0);
      block.in_->add(osc1Gain, static_cast<int32_t>(k % 256), (k % 10) / 9.0);
      if (block.run(plugin.processor_.get()) != kResultOk) ADD_FAILURE() << "process";
      ++k;
      ++blocks;
    }
  });

  Take take;
  for (uint32_t n = 0; n < 6; ++n) {
    take.events_.push_back({kTicksPerStep * n, n, TakeEvent::noteOn, static_cast<uint8_t>(60 + n), 100, 0});
    take.events_.push_back({kTicksPerStep * n + 200, n, TakeEvent::noteOff, static_cast<uint8_t>(60 + n), 0, 0});
  }
  take.count_ = 12;
  take.endTick_ = kTicksPerStep * 8;
  take.valid_ = 1;
  const std::vector<uint8_t> blob = writeTakeBlob(take);
  auto point = IPtr<IConnectionPoint>::query(plugin.component_.get());
  const char* commands[] = {"VessinStepRest", "VessinStepTie", "VessinStepBack", "VessinUndo"};
  for (int round = 0; round < 300 || blocks.load() < 200; ++round) {
    auto pairs = defaultPairs();
    pairs[osc2Gain].second = (round % 7) / 6.0;
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(makeState(5, pairs, round % 2 ? &blob : nullptr)));
    if (round % 2 == 0) stream->data_.resize(stream->data_.size() - 1);  // unreadable: refused, nothing changes
    plugin.component_->setState(stream.get());
    const std::vector<uint8_t> saved = componentState(plugin.component_.get());
    ASSERT_GE(saved.size(), 660u);
    auto check = IPtr<MemoryStream>::adopt(new MemoryStream(saved));
    Instance reader(IPtr<FakeHostApp>::adopt(new FakeHostApp), false);
    ASSERT_EQ(reader.component_->setState(check.get()), kResultOk) << "a saved state reads back";
    auto edit = HostMessage::make("VessinEdit");
    edit->attributes().setBinary("take", blob.data(), static_cast<uint32_t>(blob.size()));
    point->notify(edit.get());
    point->notify(HostMessage::make(commands[round % 4]).get());
    host->runLoop_->fire();
    if (!host->offerRunLoop_) point->notify(HostMessage::make("VessinPoll").get());
  }
  done = true;
  audio.join();
  EXPECT_GT(blocks.load(), 0);
}

TEST(Vst3Threads, MainAndAudioThreadsWithTheHostsDataExchange) {
  auto host = IPtr<FakeHostApp>::adopt(new FakeHostApp);
  host->dataExchange_->keepSent_ = false;
  runBothThreads(host);
}

TEST(Vst3Threads, MainAndAudioThreadsOnTheMessagePath) {
  auto host = IPtr<FakeHostApp>::adopt(new FakeHostApp);
  host->offerDataExchange_ = false;
  runBothThreads(host);
}

TEST(Vst3Threads, MainAndAudioThreadsWithPollsInPlaceOfTheTimers) {
  auto host = IPtr<FakeHostApp>::adopt(new FakeHostApp);
  host->offerRunLoop_ = false;
  host->offerDataExchange_ = false;
  runBothThreads(host);
}

}  // namespace
}  // namespace vessin::vst3::test
