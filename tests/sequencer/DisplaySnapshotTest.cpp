// Seam: the display snapshot block (layout and defaults) and its filling by the recorder for
// the idle, armed, recording, playing and step-entry states.
#include <gtest/gtest.h>

#include <cstring>

#include "RecorderRig.h"

namespace vessin {
namespace {

using test::RecorderRig;
constexpr int64_t kStep = kTicksPerStep;

// Reads a field by its byte offset instead of its name, so the tests pin the memory layout. memcpy
// avoids alignment and aliasing trouble; offset plus the size of T must stay inside the block.
template <typename T>
T at(const DisplaySnapshot& s, size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&s) + offset, sizeof v);
  return v;
}

TEST(DisplaySnapshot, DefaultBlock) {
  const DisplaySnapshot s;
  EXPECT_EQ(sizeof s, 33704u);
  EXPECT_EQ(at<int32_t>(s, 0), 7);
  EXPECT_EQ(at<double>(s, 56), -1.0);
  EXPECT_EQ(at<double>(s, 96), 1.0);
  EXPECT_EQ(at<double>(s, 32928), -1.0);
  // The log entries are 24 bytes apart from byte 32936, with the position 8 bytes into each. 32936
  // + 32 * 24 = 33704, so the last entry ends exactly at the end of the block.
  for (int k = 0; k < 32; ++k) EXPECT_EQ(at<double>(s, 32936 + 24 * k + 8), -1.0);
  // Everything else is zero.
  DisplaySnapshot z = s;
  // These are the fields whose non-zero defaults were checked above. Once they are cleared the
  // scan covers all remaining bytes, so a new field with a non-zero default fails here until it is
  // listed.
  z.status_.playPositionSteps_ = 0;
  z.status_.tempoRatio_ = 0;
  z.status_.version_ = 0;
  z.followLog_.playPosition_ = 0;
  for (auto& e : z.followLog_.entries_) e.absolutePosition_ = 0;
  const auto* b = reinterpret_cast<const uint8_t*>(&z);
  EXPECT_TRUE(std::all_of(b, b + sizeof z, [](uint8_t x) { return x == 0; }));
}

TEST(DisplaySnapshot, IdleAndArmedStatus) {
  RecorderRig rig;
  rig.params_[seqRate] = 4.0;
  rig.block(1);
  TakeStatus st;
  rig.recorder_.status(st, rig.params_);
  EXPECT_EQ(st.state_, 0);
  EXPECT_EQ(st.takeValid_, 0);
  EXPECT_EQ(st.capacity_, 8192);
  EXPECT_EQ(st.playPositionSteps_, -1.0);
  EXPECT_DOUBLE_EQ(st.secondsPerStep_, 0.25);  // free display: 1 / Seq Rate
  EXPECT_EQ(st.gridDivision_, 0);

  rig.params_[seqSync] = 1;
  rig.params_[seqMode] = 2;
  Transport stopped;
  rig.block(1, {}, &stopped);
  rig.recorder_.status(st, rig.params_);
  EXPECT_EQ(st.state_, 1);
  EXPECT_EQ(st.waitingForHost_, 1);
  EXPECT_EQ(st.gridDivision_, 16);
  // Seq Rate is still 4, which would give 0.25, so this value shows that the step length now comes
  // from the tempo: half a second a beat, four steps a beat.
  EXPECT_DOUBLE_EQ(st.secondsPerStep_, 0.125);  // 1/16 at 120 while the host is stopped
  EXPECT_DOUBLE_EQ(st.stepsPerBar_, 16.0);
  EXPECT_DOUBLE_EQ(st.stepsPerBeat_, 4.0);
  EXPECT_DOUBLE_EQ(st.syncedPocketMs_, 20.0);
  Transport running;
  running.playing_ = 1;
  rig.block(1, {}, &running);
  rig.recorder_.status(st, rig.params_);
  EXPECT_EQ(st.waitingForHost_, 0);
}

TEST(DisplaySnapshot, RecordingShowsItsPositionAndWholeLoops) {
  RecorderRig rig;  // free, 4 steps per second
  rig.params_[seqRate] = 4.0;
  rig.params_[seqMode] = 2;
  rig.block(64, {{0, true, 60}});
  rig.run(20 * 12000);  // 20 steps
  TakeStatus st;
  rig.recorder_.status(st, rig.params_);
  EXPECT_EQ(st.state_, 2);
  // The key is still down, so a note counts from its note on.
  EXPECT_EQ(st.recordedCount_, 1);
  // The first block adds 64 samples to the 20 steps, which makes 20.005 and explains the
  // tolerance.
  EXPECT_NEAR(st.recordPositionSteps_, 20.0, 0.01);
  EXPECT_DOUBLE_EQ(st.loopLengthSteps_, 32.0);

  RecorderRig synced;  // 1/16 steps in 4/4, open length, 5 beats in
  synced.params_[seqMode] = 2;
  synced.params_[seqSync] = 1;
  Transport t;
  t.playing_ = 1;
  synced.block(64, {{0, true, 60}}, &t);
  // The host position jumps although only 64 samples have passed. Expecting exactly 20 steps (5
  // beats of 4) proves that a synced recording reads its position from the transport at the block
  // start and does not count samples.
  t.position_ = 5.0;
  synced.block(64, {}, &t);
  synced.recorder_.status(st, synced.params_);
  EXPECT_DOUBLE_EQ(st.recordPositionSteps_, 20.0);
  // Five beats reach into the second bar, so the length is rounded up to 8 beats, or 32 steps.
  EXPECT_DOUBLE_EQ(st.loopLengthSteps_, 32.0);  // 2 bars
  EXPECT_EQ(st.bars_, 0);
}

TEST(DisplaySnapshot, PlayingTakeAccentsAndFollowLog) {
  RecorderRig rig;
  rig.params_[seqRate] = 4.0;
  rig.params_[seqMode] = 1;
  Take t;
  t.events_ = {{0, 0, TakeEvent::noteOn, 60, 100, 0}, {kStep, 0, TakeEvent::noteOff, 60, 0, 0},
               {2 * kStep, 1, TakeEvent::noteOn, 64, 50, 0}, {3 * kStep, 1, TakeEvent::noteOff, 64, 0, 0}};
  t.count_ = 4;
  t.endTick_ = 4 * kStep;
  t.valid_ = 1;
  rig.recorder_.setTake(t);
  AccentList accents;
  rig.recorder_.accents(accents, rig.params_);
  EXPECT_EQ(accents.count_, 0u);  // not analysed yet
  // The key comes 10 samples, about 0.2 ms, after the take's first note, close enough to match it.
  // The run that follows gives the follower time to log the group.
  rig.block(64, {{10, true, 60}});
  rig.run(12000);

  TakeStatus st;
  rig.recorder_.status(st, rig.params_);
  EXPECT_EQ(st.state_, 4);
  EXPECT_EQ(st.takeValid_, 1);
  EXPECT_EQ(st.noteCount_, 2);
  EXPECT_EQ(st.eventCount_, 4);
  EXPECT_DOUBLE_EQ(st.takeLengthSteps_, 4.0);
  EXPECT_DOUBLE_EQ(st.loopLengthSteps_, 4.0);
  // The tolerance is wider than rounding needs because the follower may bend the tempo after the
  // played note.
  EXPECT_NEAR(st.playPositionSteps_, 12064.0 / 12000.0, 0.05);
  EXPECT_EQ(st.followStatus_, followFollowing);

  rig.recorder_.accents(accents, rig.params_);
  EXPECT_EQ(accents.sequence_, rig.recorder_.sequence());
  // There is one accent per event, note offs included, so the two note ons are at indexes 0 and 2.
  ASSERT_EQ(accents.count_, 4u);
  EXPECT_GT(accents.accents_[0], accents.accents_[2]);  // the louder note
  EXPECT_EQ(accents.accents_[1], 0.0f);
  FollowLog log;
  rig.recorder_.followLog(log);
  ASSERT_EQ(log.count_, 1);
  EXPECT_EQ(log.entries_[0].note_, 60);
  EXPECT_EQ(log.entries_[0].matched_, 1);
  EXPECT_NEAR(log.playPosition_, rig.recorder_.position(), 1e-9);

  rig.params_[seqMode] = 0;  // not playing: empty log, position -1
  rig.block(1);
  rig.recorder_.followLog(log);
  EXPECT_EQ(log.count_, 0);
  EXPECT_EQ(log.playPosition_, -1.0);
}

TEST(DisplaySnapshot, StepEntryShowsTheCommittedTakeAndTheSteps) {
  RecorderRig rig;
  rig.params_[seqMode] = 2;
  rig.params_[seqTiming] = 1;
  rig.block(200, {{0, true, 50}, {100, false, 50}});  // a committed take
  rig.params_[seqTiming] = 2;
  rig.block(10, {{0, true, 60}, {1, true, 62}, {5, false, 60}, {6, false, 62}});
  // A command is only queued here; the next block carries it out, so status() is read after that
  // block.
  ASSERT_TRUE(rig.recorder_.pushCommand(stepRest));
  rig.block(1);
  TakeStatus st;
  rig.recorder_.status(st, rig.params_);
  EXPECT_EQ(st.state_, 5);
  EXPECT_EQ(st.recordedCount_, 2);
  // The overlapping keys form one chord on step 0, which moves the cursor to 1, and the rest moves
  // it to 2.
  EXPECT_EQ(st.stepCursor_, 2);
  EXPECT_EQ(st.takeValid_, 1);
  // During step entry the status describes two things at once: recordedCount_ and stepCursor_
  // belong to the entry in progress, the note and event counts to the take committed before it.
  EXPECT_EQ(st.noteCount_, 1);  // the committed take's facts
  EXPECT_EQ(st.eventCount_, 2);
}

TEST(DisplaySnapshot, SyncedTakeWithoutPocket) {
  RecorderRig rig;
  rig.params_[seqMode] = 1;
  rig.params_[followPocket] = 0;
  Take t;
  t.events_ = {{0, 0, TakeEvent::noteOn, 60, 100, 0}, {kStep, 0, TakeEvent::noteOff, 60, 0, 0}};
  t.count_ = 2;
  t.endTick_ = 16 * kStep;
  t.synced_ = 1;
  t.valid_ = 1;
  rig.recorder_.setTake(t);
  Transport tr;
  tr.playing_ = 1;
  rig.run(4800, &tr);
  TakeStatus st;
  rig.recorder_.status(st, rig.params_);
  EXPECT_EQ(st.pocketOffsetMs_, 0.0);
  EXPECT_EQ(st.pocketRangeMs_, 0.0);
  EXPECT_EQ(st.followStatus_, 0);
  // The armed test reads 20 ms here with followPocket left alone, so the zero comes from the
  // parameter.
  EXPECT_EQ(st.syncedPocketMs_, 0.0);
  EXPECT_EQ(st.takeSynced_, 1);
  // Seq Sync is not set in this test, so the 1/16 grid follows from the take being synced.
  EXPECT_EQ(st.gridDivision_, 16);
}

}  // namespace
}  // namespace vessin
