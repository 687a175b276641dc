// The live take view's builders: ring and roll models from a snapshot and takes, tick marks,
// follow marks, the roll texts and the change test.
#include "ui/window/LiveViewBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "TakeFixtures.h"

using namespace vessin;
using namespace vessin::ui;
using vessin::testing::makeTake;

namespace {

TakeStatus status(TakeState state, const Take& take, double loop) {
  TakeStatus s;
  s.state_ = static_cast<uint8_t>(state);
  s.takeValid_ = take.valid_;
  s.eventCount_ = static_cast<int32_t>(take.count_);
  s.loopLengthSteps_ = loop;
  s.secondsPerStep_ = 0.125;
  return s;
}

int countKind(const std::vector<TickMark>& ticks, int kind) {
  return static_cast<int>(std::count_if(ticks.begin(), ticks.end(), [&](const TickMark& t) { return t.kind_ == kind; }));
}

}  // namespace

TEST(LiveViewTicks, ThinningByCycleLength) {
  const auto t16 = buildTicks(16, 4, 16, 0);
  ASSERT_EQ(t16.size(), 16u);
  EXPECT_EQ(t16[0].kind_, 2);
  EXPECT_EQ(t16[4].kind_, 1);
  EXPECT_EQ(t16[5].kind_, 0);
  EXPECT_FLOAT_EQ(t16[8].turn_, 0.5f);

  const auto t200 = buildTicks(200, 4, 16, 0);  // beats and bars only
  EXPECT_EQ(countKind(t200, 0), 0);
  EXPECT_EQ(countKind(t200, 2), 13);
  EXPECT_EQ(countKind(t200, 1), 50 - 13);
  const auto t600 = buildTicks(600, 4, 16, 0);  // 150 beats: bars only
  EXPECT_EQ(t600.size(), 38u);
  EXPECT_EQ(countKind(t600, 2), 38);

  EXPECT_TRUE(buildTicks(0, 4, 16, 0).empty());
  EXPECT_TRUE(buildTicks(std::numeric_limits<double>::quiet_NaN(), 4, 16, 0).empty());
}

TEST(LiveViewTicks, HugeCyclesAreBounded) {
  // A loaded take with an end far beyond any real loop: the marks stay few and the call returns.
  for (double cycle : {1e6, 1e12, 1e300, std::numeric_limits<double>::infinity()}) {
    const auto ticks = buildTicks(cycle, 4, 16, 0);
    ASSERT_EQ(ticks.size(), 1u) << cycle;
    EXPECT_EQ(ticks[0].kind_, 2);
  }
  // Bars of one step each: too many marks to draw.
  EXPECT_EQ(buildTicks(60000, 1, 1, 0).size(), 1u);
}

TEST(LiveViewRing, TakeRingNotesGapAndPlayTurn) {
  // A synced take whose first note starts 0.25 steps before the bar line, 15 steps long, loop 16.
  const Take take = makeTake({{-0.25, 1, 60}, {4, 6, 64}}, 15, true);
  TakeStatus s = status(TakeState::playing, take, 16);
  s.takeSynced_ = 1;
  s.stepsPerBar_ = 16;
  s.stepsPerBeat_ = 4;
  s.playPositionSteps_ = 20;
  s.followStatus_ = 3;
  LiveView v = buildRingView(s, take, Take{}, nullptr);
  EXPECT_EQ(v.mode_, 0);
  EXPECT_EQ(v.playing_, 1);
  EXPECT_EQ(v.iconShown_, 1);
  EXPECT_EQ(v.followStatus_, 3);
  EXPECT_FLOAT_EQ(v.gapStart_, 15.0f / 16);
  EXPECT_FLOAT_EQ(v.gapEnd_, 15.75f / 16);
  EXPECT_FLOAT_EQ(v.playTurn_, 4.0f / 16);
  ASSERT_EQ(v.ringNotes_.size(), 2u);
  EXPECT_FLOAT_EQ(v.ringNotes_[0].turn_, 15.75f / 16);  // placed where it sounds
  EXPECT_FLOAT_EQ(v.ringNotes_[0].span_, 1.25f / 16);
  EXPECT_FLOAT_EQ(v.ringNotes_[0].height_, (60 - 56) / 12.0f);
  EXPECT_EQ(v.ticks_.size(), 16u);
  EXPECT_EQ(v.pocketShown_, 0);  // no synced pocket setting

  // A single note sits in the middle of an octave; not playing: no icon, no hand.
  const Take one = makeTake({{0, 2, 67}}, 16);
  v = buildRingView(status(TakeState::off, one, 16), one, Take{}, nullptr);
  ASSERT_EQ(v.ringNotes_.size(), 1u);
  EXPECT_FLOAT_EQ(v.ringNotes_[0].height_, 0.5f);
  EXPECT_EQ(v.iconShown_, 0);
  EXPECT_LT(v.playTurn_, 0);

  // The snapshot says no take, or the take is not valid: only the 16 default ticks.
  TakeStatus none = status(TakeState::off, one, 16);
  none.takeValid_ = 0;
  v = buildRingView(none, one, Take{}, nullptr);
  EXPECT_TRUE(v.ringNotes_.empty());
  EXPECT_EQ(v.ticks_.size(), 16u);
}

TEST(LiveViewRing, AccentsApplyOnlyToTheirTake) {
  Take take = makeTake({{0, 1, 60}, {2, 3, 62}}, 4);
  take.generation_ = 7;
  AccentList accents;
  accents.sequence_ = 7;
  accents.count_ = take.count_;
  accents.accents_[0] = 0.5f;  // event 0 is the first note on
  accents.accents_[2] = -0.25f;
  const TakeStatus s = status(TakeState::playing, take, 4);
  LiveView v = buildRingView(s, take, Take{}, &accents);
  ASSERT_EQ(v.ringNotes_.size(), 2u);
  EXPECT_FLOAT_EQ(v.ringNotes_[0].accent_, 0.5f);
  EXPECT_FLOAT_EQ(v.ringNotes_[1].accent_, -0.25f);
  accents.sequence_ = 6;  // made for an earlier take
  v = buildRingView(s, take, Take{}, &accents);
  EXPECT_FLOAT_EQ(v.ringNotes_[0].accent_, 0.0f);
}

TEST(LiveViewRing, PocketMeterOfASyncedTake) {
  const Take take = makeTake({{0, 1, 60}}, 16, true);
  TakeStatus s = status(TakeState::playing, take, 16);
  s.takeSynced_ = 1;
  s.syncedPocketMs_ = 10;
  s.pocketOffsetMs_ = std::numeric_limits<double>::quiet_NaN();
  LiveView v = buildRingView(s, take, Take{}, nullptr);
  EXPECT_EQ(v.pocketShown_, 1);
  EXPECT_FLOAT_EQ(v.pocketMs_, 10);
  EXPECT_FLOAT_EQ(v.pocketOffsetMs_, 0);
}

TEST(LiveViewRing, ArmedAndRecordingRings) {
  TakeStatus s;
  s.state_ = static_cast<uint8_t>(TakeState::armed);
  LiveView v = buildRingView(s, Take{}, Take{}, nullptr);
  EXPECT_EQ(v.mode_, 1);
  EXPECT_EQ(v.ticks_.size(), 16u);
  s.stepsPerBar_ = 16;
  s.stepsPerBeat_ = 4;
  s.bars_ = 2;  // a fixed length of two bars
  v = buildRingView(s, Take{}, Take{}, nullptr);
  EXPECT_EQ(v.ticks_.size(), 32u);
  EXPECT_EQ(countKind(v.ticks_, 2), 2);

  // Recording a fixed length of 1 bar into a cycle of 2 bars, 20 steps in, one open note.
  Take rec;
  rec.events_.push_back({4 * kTicksPerStep, 0, TakeEvent::noteOn, 62, 90, 0});
  rec.count_ = 1;
  s.state_ = static_cast<uint8_t>(TakeState::recording);
  s.bars_ = 1;
  s.loopLengthSteps_ = 32;
  s.recordPositionSteps_ = 20;
  v = buildRingView(s, Take{}, rec, nullptr);
  EXPECT_EQ(v.mode_, 2);
  EXPECT_FLOAT_EQ(v.recordTurn_, 20.0f / 32);
  EXPECT_FLOAT_EQ(v.recordedBars_, 2.0f);
  ASSERT_EQ(v.ringNotes_.size(), 1u);
  EXPECT_FLOAT_EQ(v.ringNotes_[0].span_, 16.0f / 32);  // open: ends at the record position
  EXPECT_FLOAT_EQ(v.gapStart_, 0.5f);
  EXPECT_FLOAT_EQ(v.gapEnd_, 1.0f);
}

TEST(LiveViewRoll, PagesCursorAndTexts) {
  const Take take = makeTake({{0, 1, 60}, {36, 37, 62}}, 40);
  TakeStatus s = status(TakeState::off, take, 40);
  LiveView v = buildRollView(s, take, Take{}, 32, 24, 0);
  EXPECT_EQ(v.pages_, 2);
  EXPECT_EQ(rollPageText(v.firstStep_, v.columns_, v.totalSteps_), "1-32 of 40");
  ASSERT_EQ(v.rollNotes_.size(), 1u);
  v = buildRollView(s, take, Take{}, 32, 24, 1);
  EXPECT_EQ(rollPageText(v.firstStep_, v.columns_, v.totalSteps_), "33-40 of 40");
  ASSERT_EQ(v.rollNotes_.size(), 1u);
  EXPECT_FLOAT_EQ(v.rollNotes_[0].column_, 4.0f);
  v = buildRollView(s, take, Take{}, 32, 24, 5);  // a page beyond the end shows the last one
  EXPECT_EQ(v.page_, 1);

  // No valid take: the roll covers one page of 32 steps.
  v = buildRollView(TakeStatus{}, Take{}, Take{}, 32, 24, -1);
  EXPECT_EQ(rollPageText(v.firstStep_, v.columns_, v.totalSteps_), "1-32 of 32");

  // Step entry at step 35: page 1, cursor column 3.
  TakeStatus step;
  step.state_ = static_cast<uint8_t>(TakeState::stepEntry);
  step.stepCursor_ = 35;
  v = buildRollView(step, Take{}, Take{}, 32, 24, -1);
  EXPECT_EQ(v.page_, 1);
  EXPECT_EQ(v.cursorColumn_, 3);
  EXPECT_LT(v.playColumn_, 0);

  // Playing: the page follows the play position, the play column is the snapshot's.
  TakeStatus play = status(TakeState::playing, take, 40);
  play.playPositionSteps_ = 80 + 34.5;
  v = buildRollView(play, take, Take{}, 32, 24, -1);
  EXPECT_EQ(v.page_, 1);
  EXPECT_FLOAT_EQ(v.playColumn_, 2.5f);
}

TEST(LiveViewRoll, RowsAroundTheNotes) {
  const Take take = makeTake({{0, 1, 60}, {1, 2, 64}}, 16);
  LiveView v = buildRollView(status(TakeState::off, take, 16), take, Take{}, 32, 24, -1);
  EXPECT_EQ(v.rows_, 24);
  EXPECT_EQ(v.lowNote_, 51);
  EXPECT_EQ(noteName(v.lowNote_ + v.rows_ - 1), "D5");
  EXPECT_EQ(noteName(v.lowNote_), "D#3");
  EXPECT_EQ(noteName(60), "C4");
  EXPECT_EQ(noteName(54), "F#3");
  EXPECT_EQ(noteName(-1), "B-1");

  // A note before tick 0 is drawn where it sounds, at the end of the loop.
  const Take early = makeTake({{-0.5, 0.5, 60}}, 16, true);
  v = buildRollView(status(TakeState::off, early, 16), early, Take{}, 16, 13, -1);
  ASSERT_EQ(v.rollNotes_.size(), 1u);
  EXPECT_FLOAT_EQ(v.rollNotes_[0].column_, 15.5f);
  EXPECT_FLOAT_EQ(v.rollNotes_[0].length_, 1.0f);
}

TEST(LiveViewRoll, HugeTakeEndsAreClamped) {
  Take rec = makeTake({{0, 1, 60}}, 1);
  rec.endTick_ = std::numeric_limits<int64_t>::max();
  TakeStatus step;
  step.state_ = static_cast<uint8_t>(TakeState::stepEntry);
  step.stepCursor_ = std::numeric_limits<int32_t>::max();
  LiveView v = buildRollView(step, Take{}, rec, 32, 24, -1);
  EXPECT_EQ(v.totalSteps_, kMaxRollSteps);
  EXPECT_EQ(v.pages_, kMaxRollSteps / 32);
  EXPECT_EQ(v.page_, v.pages_ - 1);
  EXPECT_EQ(rollPageText(v.firstStep_, v.columns_, v.totalSteps_),
            std::to_string(kMaxRollSteps - 31) + "-" + std::to_string(kMaxRollSteps) + " of " +
                std::to_string(kMaxRollSteps));

  TakeStatus play;
  play.state_ = static_cast<uint8_t>(TakeState::playing);
  play.takeValid_ = 1;
  play.loopLengthSteps_ = 1e300;
  play.playPositionSteps_ = 1e299;
  v = buildRollView(play, rec, Take{}, 32, 24, -1);
  EXPECT_EQ(v.totalSteps_, kMaxRollSteps);
  EXPECT_GE(v.page_, 0);
  EXPECT_LT(v.page_, v.pages_);
}

TEST(LiveViewFollowMarks, LastBarOfPlayedGroups) {
  const Take take = makeTake({{0, 1, 60}, {8, 9, 72}}, 16);
  TakeStatus s = status(TakeState::playing, take, 16);
  s.stepsPerBar_ = 16;
  s.playPositionSteps_ = 4;
  LiveView v = buildRingView(s, take, Take{}, nullptr);
  FollowLog log;
  log.playPosition_ = 100.0 * kTicksPerStep;
  log.count_ = 3;
  log.entries_[0] = {2.0 * kTicksPerStep, 80.0 * kTicksPerStep, 60, 1, {}};  // 20 steps old: gone
  log.entries_[1] = {-2.0 * kTicksPerStep, 92.0 * kTicksPerStep, 66, 0, {}};
  log.entries_[2] = {4.0 * kTicksPerStep, 100.0 * kTicksPerStep, 72, 1, {}};
  addFollowMarks(v, s, log, take);
  ASSERT_EQ(v.followMarks_.size(), 2u);
  EXPECT_FLOAT_EQ(v.followMarks_[0].turn_, 14.0f / 16);
  EXPECT_FLOAT_EQ(v.followMarks_[0].height_, 0.5f);
  EXPECT_EQ(v.followMarks_[0].matched_, 0);
  EXPECT_FLOAT_EQ(v.followMarks_[0].fade_, 1.0f - 0.8f * 8 / 16);
  EXPECT_FLOAT_EQ(v.followMarks_[1].fade_, 1.0f);

  log.count_ = 1000;  // more than the log holds: only its 32 entries are read
  addFollowMarks(v, s, log, take);
  EXPECT_EQ(v.followMarks_.size(), 2u);
  s.state_ = static_cast<uint8_t>(TakeState::off);  // not playing: no marks
  v = buildRingView(s, take, Take{}, nullptr);
  addFollowMarks(v, s, log, take);
  EXPECT_TRUE(v.followMarks_.empty());
}

TEST(LiveViewModel, EqualsComparesDrawnFields) {
  LiveView a;
  LiveView b;
  EXPECT_TRUE(a.equals(b));
  b.recordedBars_ = 3;  // drawn by the painter, not compared
  b.barSteps_ = 12;
  EXPECT_TRUE(a.equals(b));
  b.ticks_.push_back({0.5f, 1});
  EXPECT_FALSE(a.equals(b));
  a.ticks_ = b.ticks_;
  EXPECT_TRUE(a.equals(b));
  a.playTurn_ = b.playTurn_ = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(a.equals(b));
}
