// The processor's audio thread allocates nothing: blocks full of notes and parameter changes, with a
// parameter list and a take arriving from a state load, reports, a recording in progress and a
// snapshot sent in every block, over the host's data exchange and over the message path.
#include <gtest/gtest.h>

#include "engine/TakeBlob.h"
#include "tests/vst3/FakeHost.h"
#include "tests/vst3/Inspect.h"
#include "tests/support/AllocationCounter.h"


namespace vessin::vst3::test {
namespace {

// Runs blocks on the instance and counts the allocations made inside process only.
long allocationsInBlocks(Instance& plugin, int blocks, bool loadBetween) {
  ProcessorInspector in(plugin.processor_.get());
  Take take;
  for (int k = 0; k < 8; ++k) {
    take.events_.push_back({kTicksPerStep * k, static_cast<uint32_t>(k), TakeEvent::noteOn, 60, 90, 0});
    take.events_.push_back({kTicksPerStep * k + 100, static_cast<uint32_t>(k), TakeEvent::noteOff, 60, 0, 0});
  }
  take.count_ = 16;
  take.endTick_ = kTicksPerStep * 16;
  take.valid_ = 1;
  const std::vector<uint8_t> blob = writeTakeBlob(take);
  long during = 0;
  for (int b = 0; b < blocks; ++b) {
    if (loadBetween && b % 3 == 1) {
      auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(makeState(5, defaultPairs(), &blob)));
      EXPECT_EQ(plugin.component_->setState(stream.get()), kResultOk);
    }
    Block block(512);
    for (int k = 0; k < 300; ++k) {
      if (k % 2 == 0) block.events_->noteOn(k % 512, static_cast<int16_t>(36 + k % 48), 0.7f, k);
      else block.events_->noteOff(k % 512, static_cast<int16_t>(36 + (k - 1) % 48), k - 1);
    }
    for (int id = 0; id < kParamCount; ++id) block.in_->add(static_cast<ParamID>(id), (id * 9) % 512, (id % 5) / 4.0);
    block.in_->add(seqMode, 0, b % 4 == 0 ? 1.0 : 0.5);  // Record and Play in turn: the state changes
    block.in_->add(seqSync, 0, 0.0);
    for (ParamID id : {ParamID(seqOsc2Interval), ParamID(seqOsc3Interval), ParamID(seqMode)}) {
      block.out_->add(id, 0, 0.0);
      block.out_->queues_.back()->points_.clear();
      block.out_->queues_.back()->points_.reserve(4);
    }
    in.engine().reportIntervals_ = 1;
    in.engine().reportSeqMode_ = 1;
    block.data();
    const long before = vessin::test::allocationCount();
    plugin.processor_->process(block.data_);
    during += vessin::test::allocationCount() - before;
  }
  return during;
}

TEST(Vst3Realtime, ProcessAllocatesNothingWithTheHostsDataExchange) {
  Instance plugin;
  plugin.host_->dataExchange_->keepSent_ = false;
  plugin.activate(48000.0, 512);
  EXPECT_EQ(allocationsInBlocks(plugin, 24, true), 0);
  EXPECT_GT(plugin.host_->dataExchange_->sentCount_, 5);
}

TEST(Vst3Realtime, ProcessAllocatesNothingOnTheMessagePath) {
  for (const bool runLoop : {true, false}) {
    SCOPED_TRACE(runLoop ? "sent from the timer" : "sent when polled");
    auto host = IPtr<FakeHostApp>::adopt(new FakeHostApp);
    host->offerDataExchange_ = false;
    host->offerRunLoop_ = runLoop;
    Instance plugin(host);
    plugin.activate(48000.0, 512);
    EXPECT_EQ(allocationsInBlocks(plugin, 12, false), 0);
    // The main thread sends what the blocks queued.
    host->runLoop_->fire(16);
    IPtr<IConnectionPoint>::query(plugin.component_.get())->notify(HostMessage::make("VessinPoll").get());
    EXPECT_EQ(allocationsInBlocks(plugin, 12, true), 0);
  }
}

}  // namespace
}  // namespace vessin::vst3::test
