// Seam: looped playback inside the TakeRecorder (player step output): loop lengths, synced
// placement, negative ticks, the 64-event limit, releases at wraps, restarts and host stops.
#include <gtest/gtest.h>

#include "RecorderRig.h"

namespace vessin {
namespace {

using test::RecorderRig;
constexpr int64_t kStep = kTicksPerStep;

Take makeTake(std::vector<TakeEvent> events, int64_t endTick, bool synced = false, int32_t bars = 0) {
  Take t;
  t.events_ = std::move(events);
  t.count_ = static_cast<uint32_t>(t.events_.size());
  t.endTick_ = endTick;
  t.synced_ = synced ? 1 : 0;
  t.bars_ = bars;
  t.valid_ = 1;
  return t;
}

Take oneNote(int64_t on, int64_t off, int64_t endTick, bool synced = false, int32_t bars = 0) {
  return makeTake({{on, 0, TakeEvent::noteOn, 60, 100, 0}, {off, 0, TakeEvent::noteOff, 60, 0, 0}}, endTick,
                  synced, bars);
}

// Free playback at 4 steps per second: 12,000 samples a step.
void playFree(RecorderRig& rig, const Take& take) {
  rig.params_[seqMode] = 1;
  rig.params_[seqRate] = 4.0;
  rig.recorder_.setTake(take);
}

void expectSpacing(const std::vector<int64_t>& onsets, int64_t first, int64_t period, size_t count) {
  ASSERT_GE(onsets.size(), count);
  for (size_t k = 0; k < count; ++k) EXPECT_NEAR(double(onsets[k]), double(first + int64_t(k) * period), 1.0) << k;
}

TEST(Playback, FreeLoopLengthFollowsTheTakeAndSeqDelay) {
  struct Case { int64_t endTick; double delaySeconds; int64_t period; };
  const Case cases[] = {
      {4 * kStep, 0.0, 48000},   // 4 steps
      {4 * kStep, 0.5, 72000},   // + 0.5 s x 4 steps/s = 6 steps
      {kStep / 2, 0.0, 12000},   // shorter than a step: one step
  };
  for (const Case& c : cases) {
    RecorderRig rig;
    rig.params_[seqDelay] = c.delaySeconds;
    playFree(rig, oneNote(0, std::min<int64_t>(c.endTick, kStep / 4), c.endTick));
    rig.run(3 * c.period + 100);
    expectSpacing(rig.noteOnSamples(60), 0, c.period, 4);
  }
}

TEST(Playback, SyncedTakesLoopInWholeBarsAtTheHostPosition) {
  struct Case { int64_t endTick; int32_t bars; double delayBeats; int64_t period; };
  const Case cases[] = {
      {16 * kStep, 0, 1.0, 192000},  // a bar of sixteenths + 1 beat of delay: 2 bars (8 beats at 120)
      {16 * kStep, 0, 0.0, 96000},   // exactly 4 beats: one bar
      {3 * kStep, 1, 0.0, 96000},    // fixed one bar
  };
  for (const Case& c : cases) {
    RecorderRig rig;
    rig.params_[seqMode] = 1;
    rig.params_[seqDelaySync] = c.delayBeats;
    rig.recorder_.setTake(oneNote(0, kStep, c.endTick, true, c.bars));
    Transport t;
    t.playing_ = 1;
    rig.run(3 * c.period + 100, &t);
    expectSpacing(rig.noteOnSamples(60), 0, c.period, 4);
  }
}

TEST(Playback, ANoteBeforeTheBarLineSoundsBeforeTheLoopEndAndKeepsItsNoteOff) {
  RecorderRig rig;
  rig.params_[seqMode] = 1;
  rig.params_[followPull] = 0;
  rig.recorder_.setTake(oneNote(-kStep / 2, kStep / 2, 16 * kStep, true, 1));  // one bar: 16 steps of 6,000 samples
  Transport t;
  t.playing_ = 1;
  rig.run(200000, &t);
  expectSpacing(rig.noteOnSamples(60), 93000, 96000, 2);  // step 15.5
  // Its note off comes half a step after the wrap, not at the wrap.
  std::vector<int64_t> offs;
  for (const auto& e : rig.emitted_)
    if (e.event_.type_ == PlayerEvent::noteOff && e.sample_ > 93000) offs.push_back(e.sample_);
  ASSERT_GE(offs.size(), 1u);
  EXPECT_NEAR(double(offs[0]), 99000.0, 1.0);
}

TEST(Playback, ALoopShortenedWithinACycleSoundsItsNoteBeforeTheLoopEndAtTheNewEnd) {
  RecorderRig rig;
  rig.params_[followPull] = 0;
  rig.params_[seqDelay] = 1.0;  // 4 steps more: 12 steps
  playFree(rig, oneNote(-kStep / 2, kStep / 4, 8 * kStep));
  rig.run(40000);
  rig.params_[seqDelay] = 0.0;  // from step 3.3 on, 8 steps: the note is due at step 7.5, not 11.5
  rig.run(100000);
  const std::vector<int64_t> ons = rig.noteOnSamples(60);
  ASSERT_EQ(ons.size(), 1u);
  EXPECT_NEAR(double(ons[0]), 90000.0, 1.0);
}

TEST(Playback, ANoteOffBeyondTheLoopEndIsReleasedAtTheWrap) {
  RecorderRig rig;
  playFree(rig, oneNote(0, 6 * kStep, 4 * kStep));  // the note off lies beyond the 4-step loop
  rig.run(50000);
  int ons = 0, offs = 0;
  for (const auto& e : rig.emitted_) {
    if (e.event_.type_ == PlayerEvent::noteOn) ++ons;
    if (e.event_.type_ == PlayerEvent::noteOff) {
      ++offs;
      EXPECT_EQ(e.event_.noteId_, 0x40000000u);
      EXPECT_NEAR(double(e.sample_), 48000.0, 1.0);
    }
  }
  EXPECT_EQ(ons, 2);
  EXPECT_EQ(offs, 1);
}

TEST(Playback, AtMostSixtyFourEventsASample) {
  std::vector<TakeEvent> events;
  for (int k = 0; k < 70; ++k) events.push_back({0, uint32_t(k), TakeEvent::noteOn, uint8_t(k), 100, 0});
  for (int k = 0; k < 70; ++k) events.push_back({kStep, uint32_t(k), TakeEvent::noteOff, uint8_t(k), 0, 0});
  RecorderRig rig;
  playFree(rig, makeTake(events, 2 * kStep));
  rig.block(1);
  EXPECT_EQ(rig.lastCount_, 64);
  EXPECT_EQ(rig.emitted_[0].event_.type_, PlayerEvent::toPoly);  // the keyboard-mode state comes first
  EXPECT_EQ(rig.emitted_[1].event_.noteId_, 0x40000000u);
}

TEST(Playback, KeyboardModeStateAtRestartAndModeEventsInTheTake) {
  Take t = makeTake({{0, 0, TakeEvent::noteOn, 60, 100, 0},
                     {kStep, kModeEventIndex, TakeEvent::toPoly, 0, 0, 0},
                     {2 * kStep, 0, TakeEvent::noteOff, 60, 0, 0}},
                    3 * kStep);
  t.mono_ = 1;
  RecorderRig rig;
  playFree(rig, t);
  rig.run(12000 * 3 + 10);
  std::vector<int> types;
  for (const auto& e : rig.emitted_) types.push_back(e.event_.type_);
  // restart: mono state, note on; then the take's poly event, note off; at the wrap mono again, note on.
  EXPECT_EQ(types, (std::vector<int>{2, 0, 3, 1, 2, 0}));
}

TEST(Playback, HostStopReleasesAndARestartFindsTheHostPosition) {
  RecorderRig rig;
  rig.params_[seqMode] = 1;
  rig.recorder_.setTake(oneNote(0, 8 * kStep, 16 * kStep, true));
  Transport t;
  t.playing_ = 1;
  rig.run(6000, &t);
  t.position_ = 6000 * 2.0 / 48000.0;
  t.playing_ = 0;
  const size_t before = rig.emitted_.size();
  rig.block(64, {}, &t);
  ASSERT_EQ(rig.emitted_.size(), before + 1);
  EXPECT_EQ(rig.emitted_.back().event_.type_, PlayerEvent::releaseAll);
  rig.run(48000, &t);  // stopped: nothing
  EXPECT_EQ(rig.emitted_.size(), before + 1);
  t.playing_ = 1;
  t.position_ = 4.0;  // the next bar: the note at tick 0 sounds again
  rig.block(64, {}, &t);
  EXPECT_EQ(rig.noteOnSamples(60).size(), 2u);
}

TEST(Playback, LeavingPlayReleasesTheSequencePart) {
  RecorderRig rig;
  playFree(rig, oneNote(0, 3 * kStep, 4 * kStep));
  rig.run(1000);
  rig.params_[seqMode] = 0;
  rig.block(10);
  EXPECT_EQ(rig.emitted_.back().event_.type_, PlayerEvent::releaseAll);
  EXPECT_EQ(rig.recorder_.state(), TakeState::off);
}

}  // namespace
}  // namespace vessin

namespace vessin {
namespace {

TEST(Playback, ExtremeTimesFromABlobPlayWithoutOverflow) {
  // Times a blob may carry: far before tick 0 and far beyond any loop; the ordinal beyond the
  // follower's per-note map.
  const int64_t far = int64_t{1} << 62;
  for (bool synced : {false, true}) {
    test::RecorderRig rig;
    rig.keepEmitted_ = false;
    rig.params_[seqMode] = 1;
    Take t = makeTake({{-far, 0xFFFFFFF0u, TakeEvent::noteOn, 60, 100, 0},
                       {0, 0xFFFFFFF0u, TakeEvent::noteOff, 60, 0, 0},
                       {far, 1, TakeEvent::noteOn, 61, 100, 0}},
                      far, synced);
    rig.recorder_.setTake(t);
    Transport tr;
    tr.playing_ = 1;
    rig.block(256, {{10, true, 60}}, &tr);
    rig.run(4800, &tr);
    TakeStatus st;
    rig.recorder_.status(st, rig.params_);
    EXPECT_EQ(st.state_, 4) << synced;
    EXPECT_TRUE(std::isfinite(st.loopLengthSteps_) && st.loopLengthSteps_ > 0.0) << synced;
    EXPECT_TRUE(std::isfinite(st.takeLengthSteps_)) << synced;
    AccentList accents;
    rig.recorder_.accents(accents, rig.params_);
    for (uint32_t k = 0; k < accents.count_; ++k) EXPECT_TRUE(std::isfinite(accents.accents_[k]));
  }
}

}  // namespace
}  // namespace vessin
