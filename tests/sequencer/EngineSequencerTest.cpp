// Seam: the take sequencer end to end through Engine::process: keyboard notes recorded into takes,
// the take heard as the sequence part (voices of part 1), fixed-length takes forcing Play with the
// report flags, step entry with commands, undo, and the recorder's status after each block.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Engine.h"

namespace vessin {
namespace {

constexpr int64_t kStep = kTicksPerStep;

EngineEvent note(int offset, bool on, int pitch, float velocity = 0.8f) {
  EngineEvent e;
  e.offset_ = offset;
  e.kind_ = on ? EngineEvent::noteOn : EngineEvent::noteOff;
  e.pitch_ = static_cast<int16_t>(pitch);
  e.velocity_ = velocity;
  return e;
}

EngineEvent param(int offset, int32_t id, double value) {
  EngineEvent e;
  e.offset_ = offset;
  e.paramId_ = id;
  e.value_ = value;
  return e;
}

// Drives the engine block by block. The transport moves on after each block, so the engine sees
// the position of the block's first sample. The report flags are cleared every time, and the saw
// fields remember whether one was ever set.
struct EngineRig {
  Engine engine;
  std::vector<float> left, right;
  Transport transport;
  bool withTransport = false;
  bool sawSeqModeReport = false;
  bool sawIntervalReport = false;

  EngineRig() {
    engine.prepare(48000.0);
    engine.setParameter(seqSync, 0);
    engine.setParameter(seqTiming, 1);  // Played
    engine.setParameter(seqRate, 4.0);  // 12,000 samples a step
  }
  void process(int n, std::vector<EngineEvent> events = {}) {
    left.assign(size_t(n), 0.0f);
    right.assign(size_t(n), 0.0f);
    engine.process(events.data(), int(events.size()), left.data(), right.data(), n,
                   withTransport ? &transport : nullptr);
    if (withTransport && transport.playing_) transport.position_ += n * transport.tempo_ / 60.0 / 48000.0;
    // As a wrapper does: read and clear the report flags.
    sawSeqModeReport |= engine.reportSeqMode_ != 0;
    sawIntervalReport |= engine.reportIntervals_ != 0;
    engine.reportSeqMode_ = 0;
    engine.reportIntervals_ = 0;
  }
  // Looks only at held voices of part 1, so keys played live on another part cannot satisfy a
  // check.
  bool sequenceHolds(int pitch) const {
    for (const Voice& v : engine.voiceBank().voices_)
      if (v.part_ == 1 && v.held() && v.note_ == pitch) return true;
    return false;
  }
  TakeStatus status() const {
    TakeStatus s;
    engine.recorder_.status(s, engine.params_);
    return s;
  }
};

TEST(EngineSequencer, FreeTakeFromTwoNotesLoopsAtItsLoopLength) {
  EngineRig rig;
  // At 12,000 samples a step, 60 lasts from step 0 to 2 and 64 from step 1 to 3. The take ends
  // where the last key is lifted, at 36,000 samples or step 3.
  rig.process(48000, {param(0, seqMode, 2), note(0, true, 60), note(12000, true, 64), note(24000, false, 60),
                      note(36000, false, 64)});
  const Take& take = rig.engine.recorder_.currentTake();
  ASSERT_EQ(take.valid_, 1);
  ASSERT_EQ(take.count_, 4u);
  EXPECT_EQ(take.events_[1].time_, kStep);
  EXPECT_EQ(take.endTick_, 3 * kStep);
  // Seq Mode is still 2, so after the commit the recorder waits for the next take.
  EXPECT_EQ(rig.engine.recorder_.state(), TakeState::armed);

  rig.process(1, {param(0, seqMode, 1)});
  TakeStatus st = rig.status();
  EXPECT_EQ(st.state_, 4);
  EXPECT_DOUBLE_EQ(st.loopLengthSteps_, 3.0);  // 36,000 samples
  // The sequence part sounds the take: 60 over steps 0..2, 64 over steps 1..3, then again.
  struct Probe { int at; bool c; bool e; };
  // The loop is 36,000 samples long, so the last three probes repeat the first three one loop
  // later: 37,000 - 36,000 = 1,000.
  const Probe probes[] = {{1000, true, false}, {13000, true, true}, {25000, false, true},
                          {37000, true, false}, {49000, true, true}, {61000, false, true}};
  // The one-sample block that switched to Play already used sample 0 of the loop, so probe times
  // count from the start of playback.
  int done = 1;
  for (const Probe& p : probes) {
    rig.process(p.at - done);
    done = p.at;
    EXPECT_EQ(rig.sequenceHolds(60), p.c) << p.at;
    EXPECT_EQ(rig.sequenceHolds(64), p.e) << p.at;
  }
  EXPECT_EQ(rig.engine.recorder_.loops(), 1);
  EXPECT_NEAR(rig.status().playPositionSteps_, (61000 - 36000) / 12000.0, 0.01);
}

TEST(EngineSequencer, SyncedTwoBarTakeFinishesAtBeatEightAndForcesPlay) {
  EngineRig rig;
  rig.withTransport = true;
  rig.transport.playing_ = 1;
  rig.engine.setParameter(seqSync, 1);
  rig.engine.setParameter(seqLength, 2);  // 2 bars
  rig.engine.setParameter(osc2Interval, 5);
  rig.engine.setParameter(osc3Interval, -7);
  rig.process(512, {param(0, seqMode, 2), note(0, true, 60), note(12000, false, 60)});
  // Starting the recording copies the oscillator intervals to the sequence's own parameters and
  // reports them. They must be set before Seq Mode changes, as above.
  EXPECT_TRUE(rig.sawIntervalReport);
  EXPECT_EQ(rig.engine.reportedOsc2Interval_, 5);
  EXPECT_EQ(rig.engine.reportedOsc3Interval_, -7);
  EXPECT_EQ(rig.engine.params_[seqOsc2Interval], 5);
  EXPECT_EQ(rig.status().state_, 2);
  rig.process(12000, {note(11488, false, 60)});
  EXPECT_EQ(rig.status().recordedCount_, 1);
  // Beat 8 at 120 bpm is sample 192,000.
  while (rig.transport.position_ + 512 * 2.0 / 48000.0 < 8.0) rig.process(512);
  // The loop stops at sample 191,712, still 288 samples short of beat 8. The take must be open
  // here, and the single block after these checks must close it.
  EXPECT_FALSE(rig.sawSeqModeReport);
  EXPECT_EQ(rig.engine.recorder_.state(), TakeState::recording);
  rig.process(512);
  EXPECT_TRUE(rig.sawSeqModeReport);
  // No event asked for this change: the engine sets the parameter itself, and the flag lets the
  // wrapper pass it on to the host.
  EXPECT_EQ(rig.engine.params_[seqMode], 1);
  EXPECT_EQ(rig.engine.recorder_.state(), TakeState::playing);
  const Take& take = rig.engine.recorder_.currentTake();
  // The length comes from the 2 bars of 16 steps, however early the last note ended.
  EXPECT_EQ(take.endTick_, 32 * kStep);
  EXPECT_EQ(take.synced_, 1);
  EXPECT_EQ(take.startBeat_, 0.0);
  // Beat 8 falls at offset 288 of the block, so playback has to begin within the same block, in
  // its remaining 224 samples.
  EXPECT_TRUE(rig.sequenceHolds(60));  // bar 3 begins with the take's first note
  TakeStatus st = rig.status();
  EXPECT_EQ(st.takeSynced_, 1);
  EXPECT_DOUBLE_EQ(st.loopLengthSteps_, 32.0);
}

TEST(EngineSequencer, StepEntryThroughCommandsCommitsWhenTimingLeavesStep) {
  EngineRig rig;
  rig.process(64, {param(0, seqMode, 2), param(0, seqTiming, 2)});
  ASSERT_EQ(rig.engine.recorder_.state(), TakeState::stepEntry);
  rig.process(64, {note(0, true, 60), note(1, true, 64), note(30, false, 60), note(31, false, 64)});  // chord at 0
  ASSERT_TRUE(rig.engine.recorder_.pushCommand(stepRest));
  rig.process(64, {note(10, true, 67, 1.0f), note(20, false, 67)});  // rest, then 67 at step 2
  ASSERT_TRUE(rig.engine.recorder_.pushCommand(stepTie));             // 67 lasts 2 steps
  ASSERT_TRUE(rig.engine.recorder_.pushCommand(stepTie));             // 3 steps
  ASSERT_TRUE(rig.engine.recorder_.pushCommand(stepBack));            // back to 2 steps, cursor 4
  // This block has no notes; it only carries out the three queued commands, in the order they were
  // pushed.
  rig.process(64);
  TakeStatus st = rig.status();
  EXPECT_EQ(st.state_, 5);
  // Stepping back after a tie shortens the note by one step and does not delete it, so all three
  // notes remain.
  EXPECT_EQ(st.recordedCount_, 3);
  // The cursor goes to 1 after the chord, 2 after the rest, 3 after 67, then 4 and 5 with the
  // ties, and back to 4.
  EXPECT_EQ(st.stepCursor_, 4);
  Take live;
  ASSERT_TRUE(rig.engine.recorder_.copyRecording(live));
  // Three notes give six events, because each entered note already has its note off.
  EXPECT_EQ(live.count_, 6u);

  rig.process(64, {param(10, seqTiming, 1)});
  // Leaving step entry commits the take, and since Seq Mode is still 2 the recorder is armed
  // again.
  EXPECT_EQ(rig.engine.recorder_.state(), TakeState::armed);
  const Take& take = rig.engine.recorder_.currentTake();
  ASSERT_EQ(take.valid_, 1);
  // Velocity 0.8 is stored as 102 (0.8 * 127 = 101.6, rounded) and note offs as 0. The second
  // field is the ordinal that pairs a note off with its note on.
  const std::vector<TakeEvent> expected = {
      {0, 0, TakeEvent::noteOn, 60, 102, 0},        {0, 1, TakeEvent::noteOn, 64, 102, 0},
      {kStep, 0, TakeEvent::noteOff, 60, 0, 0},     {kStep, 1, TakeEvent::noteOff, 64, 0, 0},
      {2 * kStep, 2, TakeEvent::noteOn, 67, 127, 0}, {4 * kStep, 2, TakeEvent::noteOff, 67, 0, 0}};
  // Only the first count_ events belong to the take, so the comparison stops there.
  EXPECT_EQ(std::vector<TakeEvent>(take.events_.begin(), take.events_.begin() + take.count_), expected);
  EXPECT_EQ(take.endTick_, 4 * kStep);
  EXPECT_EQ(take.noteCount_, 3);
  // The commit ended the entry, so there is no recording left to copy.
  EXPECT_FALSE(rig.engine.recorder_.copyRecording(live));
}

TEST(EngineSequencer, UndoSwapsTheTakesBackAndForthWhilePlaying) {
  EngineRig rig;
  rig.process(24000, {param(0, seqMode, 2), note(0, true, 60), note(6000, false, 60)});
  // Seq Mode stays at 2, so this note starts a second take, and the take with 60 becomes the
  // previous one.
  rig.process(24000, {note(0, true, 72), note(6000, false, 72)});
  rig.process(100, {param(0, seqMode, 1)});
  EXPECT_TRUE(rig.sequenceHolds(72));
  rig.engine.recorder_.undoRequest_ = 1;  // as the wrapper's undo does
  // The request is only a flag; the swap happens in the next block, which must also release the
  // old take's note and start the other's.
  rig.process(100);
  EXPECT_TRUE(rig.sequenceHolds(60));
  EXPECT_FALSE(rig.sequenceHolds(72));
  rig.engine.recorder_.undoRequest_ = 1;
  rig.process(100);
  EXPECT_TRUE(rig.sequenceHolds(72));
  EXPECT_FALSE(rig.sequenceHolds(60));
  // Undo exchanges the current and previous takes instead of discarding one, so after two undos 60
  // is the previous take again.
  EXPECT_EQ(rig.engine.recorder_.previousTake().events_[0].note_, 60);
}

}  // namespace
}  // namespace vessin
