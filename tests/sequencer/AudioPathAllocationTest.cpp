// Seam: the sequencer's audio path through Engine::process never allocates. Counts global operator
// new calls while recording (free and synced), step entry with commands, playback with the
// follower and listener (and their re-analysis) and setTake run.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "tests/support/AllocationCounter.h"


namespace vessin {
namespace {

// Allocations made while it is in scope.
using Counted = test::AllocationScope;

EngineEvent event(int offset, uint8_t kind, int pitch, int32_t id = 17, double value = 0.0) {
  EngineEvent e;
  e.offset_ = offset;
  e.kind_ = kind;
  e.pitch_ = static_cast<int16_t>(pitch);
  e.velocity_ = 0.7f;
  e.paramId_ = id;
  e.value_ = value;
  return e;
}

TEST(AudioPathAllocation, SequencerThroughEngineProcessAllocatesNothing) {
  Engine engine;
  ASSERT_TRUE(engine.prepare(48000.0));
  engine.setParameter(seqSync, 0);
  engine.setParameter(seqTiming, 1);
  engine.setParameter(seqRate, 8.0);
  constexpr int kBlock = 256;
  std::vector<float> left(kBlock), right(kBlock);
  // Blocks of played notes (each block presses and releases a few keys), built before counting.
  std::vector<std::vector<EngineEvent>> played;
  for (int b = 0; b < 64; ++b)
    played.push_back({event(b % 32, 0, 60 + b % 7), event(100, 0, 67), event(150, 1, 60 + b % 7), event(200, 1, 67)});
  auto params = [](std::initializer_list<std::pair<int32_t, double>> list) {
    std::vector<EngineEvent> v;
    for (auto [id, value] : list) v.push_back(event(0, 2, 0, id, value));
    return v;
  };
  const auto record = params({{seqMode, 2}, {seqTiming, 1}});
  const auto step = params({{seqTiming, 2}});
  const auto play = params({{seqMode, 1}});
  const auto delay = params({{seqDelay, 0.3}});
  const auto syncedRecord = params({{seqMode, 2}, {seqTiming, 0}, {seqSync, 1}, {seqLength, 1}});
  Take posted;
  posted.events_ = {{0, 0, TakeEvent::noteOn, 60, 90, 0}, {kTicksPerStep, 0, TakeEvent::noteOff, 60, 0, 0}};
  posted.count_ = 2;
  posted.endTick_ = 3 * kTicksPerStep;
  posted.valid_ = 1;
  Transport transport;
  transport.playing_ = 1;
  auto run = [&](const std::vector<EngineEvent>& events, const Transport* t = nullptr) {
    engine.process(events.data(), int(events.size()), left.data(), right.data(), kBlock, t);
  };
  TakeState states[6];
  {
    Counted c;
    run(record);
    for (const auto& b : played) run(b);  // free recordings
    states[0] = engine.recorder_.state();
    run(step);
    for (const auto& b : played) run(b);  // step entry
    engine.recorder_.pushCommand(stepRest);
    engine.recorder_.pushCommand(stepTie);
    engine.recorder_.pushCommand(stepBack);
    run({});
    states[1] = engine.recorder_.state();
    run(play);  // commits the steps and plays them: analysis
    for (const auto& b : played) run(b);  // the follower and listener hear the keyboard
    states[2] = engine.recorder_.state();
    run(delay);  // a new loop length: re-analysis
    for (int b = 0; b < 200; ++b) run({});  // wraps: listener cycles
    engine.recorder_.setTake(posted);  // a new take: re-analysis
    for (int b = 0; b < 20; ++b) run({});
    states[3] = engine.recorder_.state();
    run(syncedRecord, &transport);
    const std::vector<EngineEvent> none;
    for (int b = 0; b < 400; ++b) {  // a one-bar synced take, finished and played
      run(b < 64 ? played[size_t(b)] : none, &transport);
      transport.position_ += kBlock * 2.0 / 48000.0;
    }
    states[4] = engine.recorder_.state();
    EXPECT_EQ(c.count(), 0);
  }
  EXPECT_EQ(states[0], TakeState::armed);
  EXPECT_EQ(states[1], TakeState::stepEntry);
  EXPECT_EQ(states[2], TakeState::playing);
  EXPECT_EQ(states[3], TakeState::playing);
  EXPECT_EQ(states[4], TakeState::playing);
  {
    Counted c;  // the counter itself works
    static int* volatile sink;
    sink = new int(1);
    delete sink;
    EXPECT_EQ(c.count(), 1);
  }
}

}  // namespace
}  // namespace vessin
