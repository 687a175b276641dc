// Seam: step entry inside the TakeRecorder: chords at the cursor, rest, tie and back through
// pushCommand, the rebuilt write slot, and the commit when Seq Timing leaves Step.
#include <gtest/gtest.h>

#include "RecorderRig.h"

namespace vessin {
namespace {

using test::RecorderRig;
constexpr int64_t kStep = kTicksPerStep;

struct StepRig : RecorderRig {
  StepRig() {
    params_[seqMode] = 2;
    params_[seqTiming] = 2;
    block(1);
  }
  void key(int pitch, float velocity = 0.5f) { block(10, {{0, true, pitch, velocity}, {5, false, pitch}}); }
  void command(uint8_t code) {
    EXPECT_TRUE(recorder_.pushCommand(code));
    block(1);
  }
  const Take& slot() const { return recorder_.writeTake(); }
  // (time in steps, type, note) of every event in the write slot.
  std::vector<std::tuple<int64_t, int, int>> events() const {
    std::vector<std::tuple<int64_t, int, int>> v;
    for (uint32_t k = 0; k < slot().count_; ++k)
      v.emplace_back(slot().events_[k].time_ / kStep, slot().events_[k].type_, slot().events_[k].note_);
    return v;
  }
};

TEST(StepEntry, AHeldChordLandsOnOneStepAndTheCursorMovesOnRelease) {
  StepRig rig;
  ASSERT_EQ(rig.recorder_.state(), TakeState::stepEntry);
  rig.block(10, {{0, true, 60}, {1, true, 64}, {2, true, 67}, {3, false, 64}, {4, true, 64}});  // 64 twice: one step
  rig.run(48000);
  EXPECT_EQ(rig.recorder_.cursor(), 0);
  EXPECT_TRUE(rig.recorder_.pushCommand(stepRest));  // discarded: a chord is open
  rig.block(1);
  EXPECT_EQ(rig.recorder_.cursor(), 0);
  rig.block(10, {{0, false, 60}, {1, false, 64}, {2, false, 67}});
  EXPECT_EQ(rig.recorder_.stepCount(), 3u);
  EXPECT_EQ(rig.recorder_.cursor(), 1);
  using E = std::tuple<int64_t, int, int>;
  EXPECT_EQ(rig.events(), (std::vector<E>{{0, 0, 60}, {0, 0, 64}, {0, 0, 67}, {1, 1, 60}, {1, 1, 64}, {1, 1, 67}}));
  EXPECT_EQ(rig.slot().endTick_, kStep);
  EXPECT_EQ(rig.slot().noteCount_, 3);
  EXPECT_TRUE(rig.intervals_);  // the first step posts the intervals
}

TEST(StepEntry, RestTieAndBack) {
  StepRig rig;
  rig.command(stepRest);
  EXPECT_EQ(rig.slot().count_, 0u);
  EXPECT_EQ(rig.slot().endTick_, kStep);  // no steps: end at the cursor, nothing valid
  EXPECT_EQ(rig.slot().valid_, 0);
  rig.command(stepRest);
  rig.key(60);
  using E = std::tuple<int64_t, int, int>;
  EXPECT_EQ(rig.events(), (std::vector<E>{{2, 0, 60}, {3, 1, 60}}));
  EXPECT_EQ(rig.slot().endTick_, 3 * kStep);

  rig.command(stepTie);
  rig.command(stepTie);
  EXPECT_EQ(rig.events(), (std::vector<E>{{2, 0, 60}, {5, 1, 60}}));  // three steps long
  EXPECT_EQ(rig.recorder_.cursor(), 5);
  rig.command(stepBack);
  EXPECT_EQ(rig.recorder_.cursor(), 4);
  EXPECT_EQ(rig.events(), (std::vector<E>{{2, 0, 60}, {4, 1, 60}}));  // shortened to the cursor
  rig.command(stepBack);
  rig.command(stepBack);  // onto step 2, where the note starts: removed
  EXPECT_EQ(rig.recorder_.cursor(), 2);
  EXPECT_TRUE(rig.events().empty());
  EXPECT_EQ(rig.recorder_.stepCount(), 0u);
  rig.command(stepBack);
  rig.command(stepBack);
  rig.command(stepBack);  // at 0: nothing
  EXPECT_EQ(rig.recorder_.cursor(), 0);
  rig.command(9);  // unknown: rebuild only
  EXPECT_EQ(rig.recorder_.cursor(), 0);
}

TEST(StepEntry, VelocityRangeAndNoteOffsBeforeOnsAtEqualTimes) {
  StepRig rig;
  rig.key(60, 0.0f);
  rig.key(62, 1.0f);
  const Take& s = rig.slot();
  ASSERT_EQ(s.count_, 4u);
  EXPECT_EQ(s.events_[0].velocity_, 1);
  EXPECT_EQ(s.events_[1].type_, TakeEvent::noteOff);  // 60 off at step 1 before 62 on at step 1
  EXPECT_EQ(s.events_[2].velocity_, 127);
}

TEST(StepEntry, LeavingStepCommitsStepsAndArms) {
  StepRig rig;
  rig.command(stepRest);  // a cursor move alone is no step
  rig.params_[seqTiming] = 1;
  rig.block(1);
  EXPECT_EQ(rig.recorder_.state(), TakeState::armed);
  EXPECT_FALSE(rig.recorder_.currentTake().valid_);  // no steps: nothing committed

  rig.block(200, {{0, true, 50}, {100, false, 50}});  // an ordinary recording becomes current
  rig.params_[seqTiming] = 2;
  rig.block(1);
  ASSERT_EQ(rig.recorder_.state(), TakeState::stepEntry);
  rig.key(60);
  rig.key(62);
  Take live;
  ASSERT_TRUE(rig.recorder_.copyRecording(live));
  EXPECT_EQ(live.count_, 4u);
  rig.params_[seqTiming] = 0;
  rig.block(1);
  EXPECT_EQ(rig.recorder_.state(), TakeState::armed);
  const Take& c = rig.recorder_.currentTake();
  ASSERT_EQ(c.valid_, 1);
  EXPECT_EQ(c.events_[0].note_, 60);
  EXPECT_EQ(c.endTick_, 2 * kStep);
  EXPECT_EQ(rig.recorder_.previousTake().events_[0].note_, 50);
  EXPECT_FALSE(rig.recorder_.copyRecording(live));
}

TEST(StepEntry, ChangingSeqModeCommitsAndTheNewModeDecides) {
  StepRig rig;
  rig.key(60);
  rig.params_[seqMode] = 1;
  rig.block(10);
  EXPECT_EQ(rig.recorder_.state(), TakeState::playing);
  EXPECT_EQ(rig.noteOnSamples(60).size(), 1u);
}

TEST(StepEntry, SetTakeAbandonsTheSteps) {
  StepRig rig;
  rig.key(60);
  Take t;
  t.events_ = {{0, 0, TakeEvent::noteOn, 70, 90, 0}, {kStep, 0, TakeEvent::noteOff, 70, 0, 0}};
  t.count_ = 2;
  t.endTick_ = kStep;
  t.valid_ = 1;
  rig.recorder_.setTake(t);
  EXPECT_EQ(rig.recorder_.currentTake().events_[0].note_, 70);
  EXPECT_EQ(rig.recorder_.stepCount(), 0u);
  rig.block(1);  // armed again, and Seq Timing is still Step: a fresh step entry
  EXPECT_EQ(rig.recorder_.state(), TakeState::stepEntry);
  EXPECT_EQ(rig.slot().count_, 0u);
}

}  // namespace
}  // namespace vessin
