// Step entry: chords at a cursor, rest, tie and back, rebuilt into the write slot after every change.
#include <algorithm>
#include <cmath>

#include "engine/TakeRecorder.h"
#include "engine/TakeSlot.h"
#include "params/ParamTable.h"

namespace vessin {

// Keeps a list of notes, each with a start step, a length and a velocity, and turns it into a
// sorted event take in the write slot after each edit. stepEntryCheck moves the recorder in and
// out of this state; in between, stepKey adds chords at the cursor and stepCommand moves the
// cursor or alters notes. Both end in rebuildSteps, which stays within the buffers sized here, so
// this must run first.
void TakeRecorder::prepareStepEntry() {
  steps_.assign(kMaxSteps, Step{});
  // Two events per step, a note-on and a note-off.
  scratch_.assign(2 * kMaxSteps, TakeEvent{});
  stepCount_ = 0;
  cursor_ = 0;
  chordStep_ = 0;
  clearStepKeys();
}

void TakeRecorder::clearStepKeys() noexcept {
  chordOpen_ = 0;
  keysHeld_ = 0;
  std::fill(std::begin(keyDown_), std::end(keyDown_), uint8_t{0});
}

void TakeRecorder::stepEntryCheck() noexcept {
  const bool wanted = appliedMode_ == 2 && param(seqTiming) > 1.5;
  if (wanted && (state_ == TakeState::armed || state_ == TakeState::recorded)) {
    enterStepEntry();
  } else if (!wanted && state_ == TakeState::stepEntry) {
    leaveStepEntry();
    if (appliedMode_ == 2) state_ = TakeState::armed;  // Seq Timing left Step while Record applies
  }
}

void TakeRecorder::enterStepEntry() noexcept {
  sequence_.beginWrite();
  storeHeader(writeSlot(), startHeader());
  dropped_ = 0;
  stepCount_ = 0;
  cursor_ = 0;
  clearStepKeys();
  liveCount_.store(0, std::memory_order_release);
  live_.store(1, std::memory_order_release);
  sequence_.endWrite();
  state_ = TakeState::stepEntry;
}

void TakeRecorder::leaveStepEntry() noexcept {
  live_.store(0, std::memory_order_release);
  clearStepKeys();
  // Read before the count is cleared: an empty entry goes back to armed without rotating the slot.
  const bool hadSteps = stepCount_ > 0;
  stepCount_ = 0;
  cursor_ = 0;
  if (!hadSteps) {
    state_ = TakeState::armed;
    return;
  }
  sequence_.beginWrite();
  relaxedStore(writeSlot().valid_, uint8_t{1});
  sequence_.endWrite();
  rotate();
  state_ = TakeState::recorded;
}

void TakeRecorder::stepKey(bool on, int pitch, double velocity) noexcept {
  if (!on) {
    // A release whose press was not counted, such as a key held since before entry, must not lower
    // keysHeld_.
    if (!keyDown_[pitch]) return;
    keyDown_[pitch] = 0;
    --keysHeld_;
    // The chord closes only when its last key is up, so overlapping presses share one step; a
    // chord at step 3 leaves the cursor at 4.
    if (keysHeld_ == 0 && chordOpen_) {
      chordOpen_ = 0;
      cursor_ = chordStep_ + 1;
      rebuildSteps();
    }
    return;
  }
  if (keyDown_[pitch]) return;
  keyDown_[pitch] = 1;
  ++keysHeld_;
  if (!chordOpen_) {
    chordOpen_ = 1;
    chordStep_ = cursor_;
  }
  if (stepCount_ == 0) {
    const Take& w = writeSlot();
    intervalsPending_ = 1;
    pendingOsc2_ = w.osc2Interval_;
    pendingOsc3_ = w.osc3Interval_;
  }
  // A key released and struck again while others hold the chord open adds no second note.
  for (uint32_t k = 0; k < stepCount_; ++k)
    if (steps_[k].start_ == chordStep_ && steps_[k].note_ == pitch) return;
  if (stepCount_ >= kMaxSteps) {
    ++dropped_;
    return;
  }
  const float v = static_cast<float>(velocity) * 127.0f;
  // 0.5 gives 63.5 and rounds to 64; the lower bound keeps a very soft note at 1.
  const uint8_t vel = static_cast<uint8_t>(std::clamp(static_cast<int>(std::round(v)), 1, 127));
  steps_[stepCount_++] = Step{chordStep_, 1, static_cast<uint8_t>(pitch), vel};
  rebuildSteps();
}

void TakeRecorder::stepCommand(uint8_t code) noexcept {
  switch (code) {
    case stepRest:
      ++cursor_;
      break;
    case stepTie:
      // A note at step 2 of length 1 ends at cursor 3, so it grows to 2 and the cursor goes to 4,
      // where another tie finds it again. After a rest nothing ends at the cursor, and a tie only
      // advances.
      for (uint32_t k = 0; k < stepCount_; ++k)
        if (steps_[k].start_ + steps_[k].length_ == cursor_) ++steps_[k].length_;
      ++cursor_;
      break;
    case stepBack: {
      if (cursor_ == 0) return;
      --cursor_;
      uint32_t kept = 0;
      for (uint32_t k = 0; k < stepCount_; ++k) {
        Step s = steps_[k];
        if (s.start_ == cursor_) continue;
        // With the cursor back at 3, a note from step 2 of length 2 is cut to 1.
        if (s.start_ < cursor_ && s.start_ + s.length_ > cursor_) s.length_ = cursor_ - s.start_;
        steps_[kept++] = s;
      }
      stepCount_ = kept;
      break;
    }
    default:
      break;
  }
  rebuildSteps();
}

void TakeRecorder::rebuildSteps() noexcept {
  uint32_t m = 0;
  // Starting from the cursor lets trailing rests count toward the take's length.
  int64_t end = static_cast<int64_t>(cursor_) * kTicksPerStep;
  for (uint32_t k = 0; k < stepCount_; ++k) {
    const Step& s = steps_[k];
    const int64_t on = static_cast<int64_t>(s.start_) * kTicksPerStep;
    const int64_t off = static_cast<int64_t>(s.start_ + s.length_) * kTicksPerStep;
    scratch_[m++] = TakeEvent{on, k, TakeEvent::noteOn, s.note_, s.velocity_, 0};
    scratch_[m++] = TakeEvent{off, k, TakeEvent::noteOff, s.note_, 0, 0};
    end = std::max(end, off);
  }
  std::sort(scratch_.begin(), scratch_.begin() + m, [](const TakeEvent& a, const TakeEvent& b) {
    if (a.time_ != b.time_) return a.time_ < b.time_;
    const bool offA = a.type_ == TakeEvent::noteOff, offB = b.type_ == TakeEvent::noteOff;
    // Note-offs go first at equal times, so a pitch repeated on the next step ends before it
    // starts again.
    if (offA != offB) return offA;
    return static_cast<int32_t>(a.index_) < static_cast<int32_t>(b.index_);
  });
  sequence_.beginWrite();
  Take& w = writeSlot();
  for (uint32_t k = 0; k < m; ++k) storeEvent(w.events_[k], scratch_[k]);
  relaxedStore(w.count_, m);
  relaxedStore(w.noteCount_, static_cast<int32_t>(stepCount_));
  relaxedStore(w.endTick_, end);
  relaxedStore(w.valid_, static_cast<uint8_t>(m > 0 ? 1 : 0));
  liveCount_.store(static_cast<int32_t>(m), std::memory_order_release);
  sequence_.endWrite();
}

}  // namespace vessin
