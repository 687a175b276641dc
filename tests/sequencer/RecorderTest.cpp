// Seam: TakeRecorder driven directly through the engine's call order (RecorderRig): recording,
// synced takes, fixed length, undo, Seq Mode changes, transport hygiene, copies and the command ring.
#include <gtest/gtest.h>

#include <cmath>

#include "RecorderRig.h"
#include "engine/TakeSlot.h"

namespace vessin {
namespace {

using test::RecorderRig;
// Takes store event times in ticks, so the expectations below are written as multiples of this.
constexpr int64_t kStep = kTicksPerStep;

// Free Played timing at 4 steps per second: one step = 12,000 samples at 48 kHz.
void makeFree(RecorderRig& rig) {
  // Mode 2 arms the recorder, while the rig writes 1 when the recorder forces Play. Timing 1 keeps
  // the played times, where 0 would snap them to whole steps.
  rig.params_[seqMode] = 2;
  rig.params_[seqTiming] = 1;
  rig.params_[seqRate] = 4.0;
}

// Positions are in beats. At 120 bpm and 48 kHz a block of 64 samples covers 64 * 2 / 48000 beats,
// which is what the tests add to position_ between blocks.
Transport running(double position, double tempo = 120.0) {
  Transport t;
  t.playing_ = 1;
  t.position_ = position;
  t.tempo_ = tempo;
  return t;
}

// The four events fall at samples 0, 12,000, 24,000 and 36,000, which are steps 0 to 3. The take
// ends at the last release, so endTick_ is 3 steps although the block runs on for another 12,000
// samples.
TEST(Recorder, FreeRecordingCommitsOnLastReleaseAndRearms) {
  RecorderRig rig;
  makeFree(rig);
  // Set before the block so that the recording picks them up. They are checked twice: in the take
  // itself, and through takePendingIntervals, which the rig polls after its sample loop.
  rig.params_[osc2Interval] = 7;
  rig.params_[osc3Interval] = -5;
  rig.block(48000, {{0, true, 60}, {12000, true, 64}, {24000, false, 60}, {36000, false, 64}});
  const Take& t = rig.recorder_.currentTake();
  ASSERT_EQ(t.valid_, 1);
  ASSERT_EQ(t.count_, 4u);
  EXPECT_EQ(t.events_[0], (TakeEvent{0, 0, TakeEvent::noteOn, 60, 102, 0}));  // 0.8 x 127 = 101.6
  EXPECT_EQ(t.events_[1].time_, kStep);
  // The second field is the note's ordinal, which ties a note off to its note on: key 60 started
  // first and has 0, key 64 has 1.
  EXPECT_EQ(t.events_[2], (TakeEvent{2 * kStep, 0, TakeEvent::noteOff, 60, 0, 0}));
  EXPECT_EQ(t.events_[3], (TakeEvent{3 * kStep, 1, TakeEvent::noteOff, 64, 0, 0}));
  EXPECT_EQ(t.endTick_, 3 * kStep);
  EXPECT_EQ(t.noteCount_, 2);
  EXPECT_EQ(t.osc2Interval_, 7);
  EXPECT_EQ(t.osc3Interval_, -5);
  EXPECT_EQ(rig.recorder_.state(), TakeState::armed);
  EXPECT_TRUE(rig.intervals_);
  EXPECT_EQ(rig.osc2_, 7);

  // The next key starts another recording; the first take becomes the undo target.
  rig.block(24000, {{0, true, 50}, {12000, false, 50}});
  // Committing the second take moved the first one to previousTake, which undo swaps back in.
  EXPECT_EQ(rig.recorder_.currentTake().events_[0].note_, 50);
  EXPECT_EQ(rig.recorder_.previousTake().events_[0].note_, 60);
}

// The release at 17,000 samples lies 1.41667 steps in. Timing 0 must give exactly 1 step, and
// timing 1 the nearest tick, with one tick of tolerance for rounding.
TEST(Recorder, RateTimingSnapsToWholeStepsAndPlayedToTheNearestTick) {
  for (double timing : {0.0, 1.0}) {
    RecorderRig rig;
    makeFree(rig);
    rig.params_[seqTiming] = timing;
    rig.block(30000, {{0, true, 60}, {17000, false, 60}});  // 17,000 samples = 1.41667 steps
    const Take& t = rig.recorder_.currentTake();
    ASSERT_EQ(t.count_, 2u);
    const int64_t expected = timing == 0.0 ? kStep : std::llround(17000.0 * kStep * 4.0 / 48000.0);
    EXPECT_NEAR(double(t.events_[1].time_), double(expected), timing == 0.0 ? 0.0 : 1.0) << timing;
  }
}

TEST(Recorder, PitchesOutsideTheKeyboardAndNonFiniteVelocitiesAreSafe) {
  RecorderRig rig;
  makeFree(rig);
  // Valid pitches are 0 to 127, so these three sit just below, just above and far above the range.
  rig.block(100, {{0, true, -1}, {1, true, 128}, {2, true, 1000}});
  EXPECT_EQ(rig.recorder_.state(), TakeState::armed);  // nothing started a recording
  // A NaN velocity is stored as 0 and 7.0 is limited to 127. Both keys still record their on and
  // off, hence four events.
  rig.block(100, {{0, true, 60, std::nanf("")}, {10, true, 62, 7.0f}, {20, false, 60}, {30, false, 62}});
  const Take& t = rig.recorder_.currentTake();
  ASSERT_EQ(t.count_, 4u);
  EXPECT_EQ(t.events_[0].velocity_, 0);
  EXPECT_EQ(t.events_[1].velocity_, 127);
}

TEST(Recorder, SyncedRecordingWaitsForTheHostAndStartsAtTheNearestBarLine) {
  RecorderRig rig;
  makeFree(rig);
  rig.params_[seqSync] = 1;
  Transport stopped;
  // With sync on, a key pressed while the host is stopped must not start a take. The key is
  // released in the next block, again without a recording.
  rig.block(64, {{0, true, 60}}, &stopped);
  EXPECT_EQ(rig.recorder_.state(), TakeState::armed);
  rig.block(64, {{0, false, 60}}, &stopped);

  // 2.1 beats into a bar: the take starts at the next bar line, the first note has a negative tick.
  const double stepBeats = 0.25;
  // Half a bar is 2 beats, so 2.1 rounds up to the bar line at beat 4 and 1.9 down to beat 0. In
  // steps of 0.25 beats the first note then lies at (2.1 - 4) / 0.25 = -7.6 steps, or at 1.9 /
  // 0.25 = 7.6 steps.
  for (double into : {2.1, 1.9}) {
    RecorderRig r;
    makeFree(r);
    r.params_[seqSync] = 1;
    Transport t = running(into);
    r.block(64, {{0, true, 60}}, &t);
    ASSERT_EQ(r.recorder_.state(), TakeState::recording);
    // The recording is still open, so its events are read from the write slot; currentTake holds
    // committed takes.
    const Take& w = r.recorder_.writeTake();
    const double start = into > 2.0 ? 4.0 : 0.0;
    EXPECT_EQ(w.startBeat_, start);
    EXPECT_EQ(w.events_[0].time_, std::llround((into - start) / stepBeats * kStep));
  }
}

TEST(Recorder, HostStopCommitsASyncedRecordingThatShowsRecordedForOneSample) {
  RecorderRig rig;
  makeFree(rig);
  rig.params_[seqSync] = 1;
  Transport t = running(0.0);
  rig.block(64, {{0, true, 60}}, &t);
  ASSERT_EQ(rig.recorder_.state(), TakeState::recording);

  // The player step of the stop's first sample commits; the next player step re-arms.
  Transport stopped = running(64 * 2.0 / 48000.0);
  stopped.playing_ = 0;
  // Blocks of a single sample make the recorded state visible: a longer block would already have
  // re-armed by the time the test looks.
  rig.block(1, {}, &stopped);
  EXPECT_EQ(rig.recorder_.state(), TakeState::recorded);
  const Take& c = rig.recorder_.currentTake();
  ASSERT_EQ(c.valid_, 1);
  EXPECT_EQ(c.count_, 2u);  // the held key's note off at the stop
  rig.block(1, {}, &stopped);
  EXPECT_EQ(rig.recorder_.state(), TakeState::armed);
}

// The key is down for just 32 samples, so the take's end has to come from the fixed length and not
// from the release.
TEST(Recorder, FixedLengthTakeFinishesAtItsLengthAndForcesPlay) {
  RecorderRig rig;
  makeFree(rig);
  rig.params_[seqSync] = 1;
  rig.params_[seqLength] = 2;  // 2 bars
  Transport t = running(0.0);
  rig.block(64, {{0, true, 60}, {32, false, 60}}, &t);
  t.position_ += 64 * 2.0 / 48000.0;
  EXPECT_EQ(rig.recorder_.state(), TakeState::recording);  // a synced take does not end on release
  // 8 beats at 120 bpm = 4 s = 192,000 samples.
  for (int64_t s = 64; s < 192000 - 64; s += 64) {
    rig.block(64, {}, &t);
    t.position_ += 64 * 2.0 / 48000.0;
  }
  EXPECT_FALSE(rig.forcedSeen_);
  rig.block(128, {}, &t);
  EXPECT_TRUE(rig.forcedSeen_);
  EXPECT_EQ(rig.params_[seqMode], 1);
  EXPECT_EQ(rig.recorder_.state(), TakeState::playing);
  const Take& c = rig.recorder_.currentTake();
  EXPECT_EQ(c.endTick_, 32 * kStep);  // 2 bars of 16 sixteenths
  EXPECT_EQ(c.bars_, 2);
  EXPECT_EQ(rig.recorder_.loopTicks(c), 32.0 * kStep);
  EXPECT_EQ(rig.noteOnSamples(60).size(), 1u);  // playback restarted at the host position
}

// Undo exchanges the current and the previous take, so repeating it alternates between the two:
// from 62 it gives 60, 62 and 60 again.
TEST(Recorder, UndoSwapsBackAndForthAndIsIgnoredWhenItCannotAct) {
  RecorderRig rig;
  makeFree(rig);
  rig.recorder_.undoRequest_ = 1;  // no valid previous take: consumed, nothing changes
  // The request is handled inside the block, so a block has to run before the flag can be checked.
  rig.block(10);
  EXPECT_EQ(rig.recorder_.undoRequest_.load(), 0);
  EXPECT_FALSE(rig.recorder_.currentTake().valid_);
  rig.block(200, {{0, true, 60}, {100, false, 60}});
  rig.block(200, {{0, true, 62}, {100, false, 62}});
  ASSERT_EQ(rig.recorder_.currentTake().events_[0].note_, 62);
  for (int note : {60, 62, 60}) {
    rig.recorder_.undoRequest_ = 1;
    rig.block(10);
    EXPECT_EQ(rig.recorder_.currentTake().events_[0].note_, note);
  }
  // During a recording the request is discarded.
  rig.block(10, {{0, true, 70}});
  rig.recorder_.undoRequest_ = 1;
  rig.block(10);
  EXPECT_EQ(rig.recorder_.undoRequest_.load(), 0);
  rig.block(10, {{0, false, 70}});
  EXPECT_EQ(rig.recorder_.currentTake().events_[0].note_, 70);
  // The loop above left 60 as the current take, so the commit of 70 makes 60 the previous one.
  EXPECT_EQ(rig.recorder_.previousTake().events_[0].note_, 60);
}

// The swapped-in take starts in the same block as the request: its first event is at tick 0, so
// the note on shows up within those 10 samples.
TEST(Recorder, UndoInPlayWithNothingPlayingStartsTheSwappedInTake) {
  RecorderRig rig;
  makeFree(rig);
  rig.block(200, {{0, true, 60}, {100, false, 60}});
  Take empty;
  rig.params_[seqMode] = 1;
  // Setting a take pushes the current one to previous, as a commit does. With an empty take in
  // front there is nothing to play, so Play mode shows off.
  rig.recorder_.setTake(empty);  // current invalid, previous = the recording
  rig.block(10);
  EXPECT_EQ(rig.recorder_.state(), TakeState::off);
  rig.recorder_.undoRequest_ = 1;
  rig.block(10);
  EXPECT_EQ(rig.recorder_.state(), TakeState::playing);
  EXPECT_EQ(rig.noteOnSamples(60).size(), 1u);
}

// The key is still held when the mode changes, so the commit has to add its note off, giving two
// events.
TEST(Recorder, SwitchingToPlayDuringARecordingCommitsAndPlaysFromTheStart) {
  RecorderRig rig;
  makeFree(rig);
  rig.block(12000, {{0, true, 60}});
  EXPECT_EQ(rig.recorder_.state(), TakeState::recording);
  rig.params_[seqMode] = 1;
  rig.block(10);
  EXPECT_EQ(rig.recorder_.state(), TakeState::playing);
  const Take& t = rig.recorder_.currentTake();
  ASSERT_EQ(t.count_, 2u);
  EXPECT_EQ(t.events_[1].type_, TakeEvent::noteOff);
  // The first block covers samples 0 to 11,999, so 12,000 is the first sample in Play. The single
  // entry also shows that the player emitted no note on for this key while recording.
  EXPECT_EQ(rig.noteOnSamples(60), std::vector<int64_t>{12000});
}

// A free take ends when the last key is released, so pitch 0 is held to keep the recording open
// while 5,000 short notes overfill it. The short notes use pitches 1 to 100 and never touch the
// held key.
TEST(Recorder, CapacityLeavesRoomForEveryHeldKeysNoteOff) {
  RecorderRig rig;
  makeFree(rig);
  std::vector<test::RigNote> notes;
  notes.push_back({0, true, 0});  // held throughout
  for (int k = 0; k < 5000; ++k) {
    notes.push_back({1 + 2 * k, true, 1 + k % 100});
    notes.push_back({2 + 2 * k, false, 1 + k % 100});
  }
  rig.block(12000, notes);
  EXPECT_GT(rig.recorder_.dropped(), 0);
  // Releasing the held key commits the take. Its note off must still fit, although events were
  // dropped earlier, so the take ends exactly full with as many offs as ons.
  rig.block(10, {{0, false, 0}});
  const Take& t = rig.recorder_.currentTake();
  EXPECT_EQ(t.count_, kMaxTakeEvents);
  int ons = 0, offs = 0;
  for (uint32_t k = 0; k < t.count_; ++k) (t.events_[k].type_ == TakeEvent::noteOn ? ons : offs)++;
  EXPECT_EQ(ons, offs);
  EXPECT_EQ(t.noteCount_, ons);
}

// The first argument decides whether there is a change: the second call differs just in its number
// and adds no event. The take thus holds the note on, the mode change and the note off.
TEST(Recorder, KeyboardModeChangesAreRecorded) {
  RecorderRig rig;
  makeFree(rig);
  rig.block(100, {{0, true, 60}});
  rig.recorder_.keyboardMode(true, 50);
  rig.recorder_.keyboardMode(true, 60);  // unchanged: nothing
  rig.block(100, {{0, false, 60}});
  const Take& t = rig.recorder_.currentTake();
  ASSERT_EQ(t.count_, 3u);
  EXPECT_EQ(t.events_[1].type_, TakeEvent::toMono);
  // A mode event belongs to no note, so it carries this reserved index in place of a note's
  // ordinal.
  EXPECT_EQ(t.events_[1].index_, kModeEventIndex);
}

TEST(Recorder, UnusableTransportCountsAsNoneAndABadSignatureAsFourFour) {
  RecorderRig rig;
  makeFree(rig);
  rig.params_[seqSync] = 1;
  Transport nan = running(std::nan(""));
  rig.block(64, {{0, true, 60}}, &nan);
  EXPECT_EQ(rig.recorder_.state(), TakeState::armed);  // treated as no transport: host not running
  // With bars of 4 beats, position 5 is 1 beat after the bar line at 4 and 3 beats before the one
  // at 8, so the take starts at 4.
  Transport odd = running(5.0);
  odd.numerator_ = 0;
  odd.denominator_ = -3;
  rig.block(64, {{0, true, 60}}, &odd);
  ASSERT_EQ(rig.recorder_.state(), TakeState::recording);
  EXPECT_EQ(rig.recorder_.writeTake().startBeat_, 4.0);  // bars of 4 beats
  EXPECT_TRUE(std::isfinite(rig.recorder_.writeTake().startBeat_));
}

// No block runs here, so nothing drains the ring between the pushes and the 33rd is refused.
TEST(Recorder, CommandRingHoldsThirtyTwo) {
  TakeRecorder r;
  for (int k = 0; k < 32; ++k) EXPECT_TRUE(r.pushCommand(stepRest));
  EXPECT_FALSE(r.pushCommand(stepRest));
}

// The header's counts are not taken over as given: count_ is cut from 5000 to the vector's 2
// events, and noteCount_ is counted again from the events, giving 1 instead of 17.
TEST(Recorder, SetTakeBoundsTheCountAndRecomputesNotes) {
  RecorderRig rig;
  makeFree(rig);
  Take t;
  t.events_ = {{0, 0, TakeEvent::noteOn, 60, 90, 0}, {kStep, 0, TakeEvent::noteOff, 60, 0, 0}};
  t.count_ = 5000;  // more than the vector holds
  t.noteCount_ = 17;
  t.endTick_ = kStep;
  t.valid_ = 1;
  rig.recorder_.setTake(t);
  const Take& c = rig.recorder_.currentTake();
  EXPECT_EQ(c.count_, 2u);
  EXPECT_EQ(c.noteCount_, 1);
  EXPECT_EQ(c.valid_, 1);
}

// Handed to the copy functions as a void pointer, since their hook is a plain function with a
// context argument.
struct HookCounter {
  int calls = 0;
};

TEST(Recorder, CopiesCarryEveryHeaderFieldAndRunTheHookOnce) {
  RecorderRig rig;
  makeFree(rig);
  rig.params_[osc2Interval] = 3;
  // Key 61 stays down, so the recording is still open for copyRecording: three events so far, two
  // of them note ons.
  rig.block(200, {{0, true, 60}, {50, true, 61}, {100, false, 60}});
  Take live;
  HookCounter hook;
  ASSERT_TRUE(rig.recorder_.copyRecording(live, [](void* h) { ++static_cast<HookCounter*>(h)->calls; }, &hook));
  EXPECT_EQ(hook.calls, 1);
  EXPECT_EQ(live.count_, 3u);
  EXPECT_EQ(live.noteCount_, 2);
  EXPECT_EQ(live.valid_, 1);
  rig.block(200, {{0, false, 61}});
  Take out;
  // The release of 61 committed the take, so there is no longer a recording to copy.
  EXPECT_FALSE(rig.recorder_.copyRecording(out));
  rig.recorder_.copyTake(out, [](void* h) { ++static_cast<HookCounter*>(h)->calls; }, &hook);
  EXPECT_EQ(hook.calls, 2);
  const Take& c = rig.recorder_.currentTake();
  // A copy is stamped with the recorder's sequence number, which tells a reader which state of the
  // slots it came from.
  EXPECT_EQ(out.generation_, rig.recorder_.sequence());
  EXPECT_EQ(out.count_, 4u);
  EXPECT_EQ(out.noteCount_, 2);
  EXPECT_EQ(out.osc2Interval_, 3);
  EXPECT_EQ(out.endTick_, c.endTick_);
  EXPECT_EQ(out.valid_, 1);
  EXPECT_EQ(std::vector<TakeEvent>(c.events_.begin(), c.events_.begin() + 4), out.events_);
}

}  // namespace
}  // namespace vessin

namespace vessin {
namespace {

// The hook runs the audio side midway through a copy: two more takes are committed and a third
// recording starts in the slot being copied, so the copy must start again.
struct MidCopy {
  test::RecorderRig* rig;
  int calls = 0;
  // Blocks one and two each press and release a key and so commit takes 71 and 72. The third
  // leaves 73 held, so its recording stays open when the hook returns.
  static void run(void* self) {
    auto* m = static_cast<MidCopy*>(self);
    ++m->calls;
    m->rig->block(200, {{0, true, 71}, {100, false, 71}});
    m->rig->block(200, {{0, true, 72}, {100, false, 72}});
    m->rig->block(200, {{0, true, 73}});
  }
};

TEST(Recorder, CopyTakeStartsAgainWhenTheSlotsChangeMidwayAndRunsTheHookOnce) {
  test::RecorderRig rig;
  rig.params_[seqMode] = 2;
  rig.params_[seqTiming] = 1;
  std::vector<test::RigNote> notes{{0, true, 30}};  // held throughout: one take
  for (int k = 0; k < 50; ++k) {
    notes.push_back({1 + 2 * k, true, 40 + k});
    notes.push_back({2 + 2 * k, false, 40 + k});
  }
  notes.push_back({101, false, 30});
  rig.block(200, notes);
  // One held key and 50 short notes, each with an on and an off, give 102 events, which makes the
  // old take easy to tell from the two-event one that must come out.
  ASSERT_EQ(rig.recorder_.currentTake().count_, 102u);
  MidCopy mid{&rig};
  Take out;
  rig.recorder_.copyTake(out, &MidCopy::run, &mid);
  EXPECT_EQ(mid.calls, 1);
  EXPECT_EQ(out.generation_, rig.recorder_.sequence());
  // The result must be the newest committed take as a whole, key 72 with its on and off, and not a
  // mixture with the take the copy began on.
  ASSERT_EQ(out.count_, 2u);
  EXPECT_EQ(out.events_[0].note_, 72);
  Take live;
  // Key 73 from the first hook call is still being recorded, so there is something to copy. The
  // count of 2 is one call for each of the two copies.
  EXPECT_TRUE(rig.recorder_.copyRecording(live, &MidCopy::run, &mid));  // a hook that ends the recording
  EXPECT_EQ(mid.calls, 2);
}

}  // namespace
}  // namespace vessin
