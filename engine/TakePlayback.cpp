// Looped playback of the current take: loop geometry, the per-sample player step, free and synced
// advance, the pocket shift, re-analysis for the follower and listener, and the due-event search.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/TakeRecorder.h"
#include "engine/TakeSlot.h"
#include "params/ParamTable.h"

namespace vessin {
namespace {

constexpr double kTicks = static_cast<double>(kTicksPerStep);
// emitRange adds this to both window ends. An event that rounding has left just past a boundary is
// then still due, and because adjoining windows move their shared boundary alike, it is not played
// twice.
constexpr double kDueSlack = 0.001048576;  // one billionth of a step, in ticks
// A note on and its note off share an ordinal, so adding the base gives both the same id: ordinal
// 5 becomes 0x40000005.
constexpr uint32_t kNoteIdBase = 0x40000000u;

}  // namespace

// A position_ of -1 means not started. The next advance then takes its start branch, which resets
// the follower and listener and states the keyboard mode again.
void TakeRecorder::resetPlayback() noexcept {
  position_ = -1.0;
  loops_ = 0;
  lastLoopLength_ = 0.0;
  lastStepBeats_ = 0.0;
  sounding_ = 0;
  stopRequest_ = 0;
  pocketOffset_ = 0.0;
  pocketReturnStep_ = 0.0;
  openNoteCount_ = 0;
}

FollowSettings TakeRecorder::followSettings() const noexcept {
  return makeFollowSettings(param(followPull), paramOn(followOnStop));
}

// Events past the output limit are dropped. A releaseAll also empties the open-note list,
// otherwise wrapReleases would send note offs for notes that have already ended.
void TakeRecorder::emit(const PlayerEvent& e) noexcept {
  if (outCount_ >= kMaxPlayerEvents) return;
  out_[outCount_++] = e;
  if (e.type_ == PlayerEvent::releaseAll) openNoteCount_ = 0;
}

int TakeRecorder::playerStep(int i, const double* params, PlayerEvent* out) noexcept {
  params_ = params;
  out_ = out;
  outCount_ = 0;
  applySeqMode(i);

  // requestRestart leaves the release to this point, so the releaseAll comes before any note that
  // the new pass emits in the same step.
  if (stopRequest_) {
    stopRequest_ = 0;
    if (sounding_) emit(PlayerEvent{PlayerEvent::releaseAll, 0, 0, 0.0f});
    sounding_ = 0;
    position_ = -1.0;
  }

  // Recording upkeep. A commit made before this step re-arms now; one made by this step's own
  // upkeep (a synced recording whose host stopped) stays recorded until the next player step.
  if (state_ == TakeState::recorded && appliedMode_ == 2) {
    clearWriteSlotForArming();
    state_ = TakeState::armed;
    stepEntryCheck();
  }
  if (state_ == TakeState::recording) {
    // This call can end the recording and switch to playing, hence the second state test. The
    // playback branch below then starts the new take in this same step.
    finishFixedLength(i);
    if (state_ == TakeState::recording) {
      if (writeTake().synced_ && !hostRunning_)
        endRecording(recordTick(i));
      else
        freeTicks_ += kTicks * param(seqRate) / sampleRate_;
    }
  }

  if (state_ == TakeState::playing && currentTake().valid_) {
    const Take& take = currentTake();
    const double L = loopTicks(take);
    const double tps = ticksPerSample(take);
    const double pull = param(followPull);
    // A free take follows while followPull is non-zero; a synced one also needs a non-zero
    // followPocket. Otherwise the offset is cleared, so a synced take sits exactly on the host's
    // beat.
    if ((!take.synced_ && pull == 0.0) || (take.synced_ && (pull == 0.0 || param(followPocket) == 0.0))) {
      follower_.reset();
      pocketOffset_ = 0.0;
      pocketReturnStep_ = 0.0;
    }
    if (!take.synced_ || hostRunning_) {
      reanalyseIfNeeded(take, L, tps);
      if (take.synced_)
        advanceSynced(take, L, tps, i);
      else
        advanceFree(take, L, tps);
    }
  }

  followHostBeat(i);
  out_ = nullptr;
  return outCount_;
}

void TakeRecorder::reanalyseIfNeeded(const Take& take, double L, double tps) noexcept {
  const uint64_t seq = sequence_.load();
  // A free take is analysed again when the slots or the loop length change. A synced take also
  // depends on the time signature and step duration, which are compared further down.
  if (!take.synced_ && seq == analysisSequence_ && L == analysisLoopLength_) return;
  double periods[AccentListener::kResonators];
  double stepSeconds = 0.0;
  if (take.synced_) {
    const double den = std::max(1, transport_.denominator_);
    const double sb = stepBeats();
    const double beat = 4.0 / den / sb;
    const double bar = transport_.numerator_ * 4.0 / den / sb;
    // Periods are in steps. In 4/4 with steps of 0.25 beat, the beat is 4, the half bar 8, the bar
    // 16 and two bars 32; the last period is the whole loop.
    periods[0] = beat;
    periods[1] = bar / 2.0;
    periods[2] = bar;
    periods[3] = 2.0 * bar;
    periods[4] = L / kTicks;
    stepSeconds = sb * 60.0 / transport_.tempo_;
    // The step duration is compared with the one at the last analysis, not with the previous
    // sample's. A slow tempo drift therefore adds up and triggers a new analysis once it exceeds 5
    // percent.
    const bool stale = seq != analysisSequence_ ||
                       std::abs(stepSeconds - analysisStepSeconds_) > 0.05 * analysisStepSeconds_ ||
                       L != analysisLoopLength_ || beat != analysisBeat_ || bar != analysisBar_;
    if (!stale) return;
  } else {
    const double steps = L / kTicks;
    periods[0] = steps / 16.0;
    periods[1] = steps / 8.0;
    periods[2] = steps / 4.0;
    periods[3] = steps / 2.0;
    periods[4] = steps;
  }
  // The follower is analysed first because the listener's analysis takes it as input.
  follower_.analyseTake(take, L, tps * sampleRate_);
  analysisSequence_ = seq;
  if (take.synced_) analysisStepSeconds_ = stepSeconds;
  listener_.analyseTake(take, follower_, L / kTicks, periods);
  analysisLoopLength_ = L;
  analysisBeat_ = periods[0];
  analysisBar_ = take.synced_ ? periods[2] : 0.0;
}

void TakeRecorder::advanceFree(const Take& take, double L, double tps) noexcept {
  // Windows exclude their start and include their end, so the first one begins at -1 to catch an
  // event at tick 0.
  if (position_ < 0.0) {
    follower_.reset();
    listener_.reset();
    position_ = 0.0;
    loops_ = 0;
    emitModeState(take, 0.0);
    emitWindow(take, -1.0, 0.0, L);
    return;
  }
  const double d = follower_.advance(tps, L, followSettings());
  const double next = position_ + d;
  if (next < L) {
    emitWindow(take, position_, next, L);
    position_ = next;
    return;
  }
  // At the wrap the old cycle is finished before the new one begins. With L = 1000, position 990
  // and d = 15, the windows are 990 to 1000 and -1 to 5. If the loop has been shortened to
  // position_ or less, the new cycle starts at 0 instead.
  emitWindow(take, position_, L, L);
  position_ = position_ < L ? next - L : 0.0;
  ++loops_;
  wrapReleases();
  emitModeState(take, 0.0);
  listener_.advanceCycle();
  emitWindow(take, -1.0, position_, L);
}

void TakeRecorder::advanceSynced(const Take& take, double L, double tps, int i) noexcept {
  const double sb = stepBeats();
  const double loopBeats = L / kTicks * sb;
  // The position is derived from the host's beat on each call, so rounding does not build up. fmod
  // keeps the sign of its first argument: 1.5 beats before startBeat_ in a 4-beat loop gives -1.5,
  // which the next line turns into 2.5.
  double x = std::fmod(i * beatsPerSample_ + transport_.position_ - take.startBeat_, loopBeats);
  if (x < 0.0) x += loopBeats;
  double target = x / sb * kTicks;
  const double tpsec = tps * sampleRate_;

  if (position_ < 0.0) {
    follower_.reset();
    listener_.reset();
    loops_ = 0;
    pocketOffset_ = 0.0;
    pocketReturnStep_ = 0.0;
  } else {
    FollowSettings s = followSettings();
    s.ratioGain_ = 0.0;
    s.trendGain_ = 0.0;
    s.synced_ = 1;
    s.quantum_ = tps / 16.0;
    const double d = follower_.advance(tps, L, s);
    const double range = param(followPocket) / 1000.0;
    // The host sets the rate here, so just the follower's deviation d - tps is kept. Dividing by
    // ticks per second turns it into seconds, limited to followPocket milliseconds either way.
    if (tpsec > 0.0) pocketOffset_ = std::clamp(pocketOffset_ + (d - tps) / tpsec, -range, range);
    if (follower_.stopped() && paramOn(followOnStop)) {
      // The return step is fixed once, from the offset at the moment of stopping. The offset thus
      // falls to zero in a straight line over about four seconds whatever its size, unless the
      // follower also moves it.
      if (pocketReturnStep_ == 0.0) pocketReturnStep_ = std::abs(pocketOffset_) / (4.0 * sampleRate_);
      pocketOffset_ = pocketOffset_ > 0.0 ? std::max(0.0, pocketOffset_ - pocketReturnStep_)
                                          : std::min(0.0, pocketOffset_ + pocketReturnStep_);
    } else {
      pocketReturnStep_ = 0.0;
    }
  }
  // The shift is placed in the middle of a cell one sixteenth of a sample wide. At 48000 Hz, 0.1
  // ms is 4.8 samples or 76.8 cells, which becomes 76.5 cells.
  if (pocketOffset_ != 0.0 && tps > 0.0) {
    const double q = tps / 16.0;
    target += (std::floor(tpsec * pocketOffset_ / q) + 0.5) * q;
    if (target >= L) target -= L;
    else if (target < 0.0) target += L;
  }
  // A new loop length or step size can move the target to another place in the take. Beyond two
  // samples' distance, playback releases its notes and starts afresh there; a smaller move simply
  // continues.
  if (position_ >= 0.0 && (L != lastLoopLength_ || sb != lastStepBeats_) &&
      std::abs(target - position_) > 2.0 * beatsPerSample_ / sb * kTicks) {
    if (sounding_) emit(PlayerEvent{PlayerEvent::releaseAll, 0, 0, 0.0f});
    sounding_ = 0;
    position_ = -1.0;
  }
  lastLoopLength_ = L;
  lastStepBeats_ = sb;

  if (position_ < 0.0) {
    emitModeState(take, target);
    // The half-tick window plays an event lying exactly on the entry tick but not the ones before
    // it. emitModeState has already accounted for earlier mode changes.
    emitWindow(take, target - 0.5, target, L);
    position_ = target;
  } else if (target >= position_) {
    emitWindow(take, position_, target, L);
    position_ = target;
  } else if (position_ - target > L / 2.0) {
    // A fall of more than half the loop counts as a wrap. With L = 1000, going from 995 to 3
    // wraps, while going from 500 to 498 leaves position_ alone.
    emitWindow(take, position_, L, L);
    ++loops_;
    wrapReleases();
    emitModeState(take, 0.0);
    listener_.advanceCycle();
    emitWindow(take, -1.0, target, L);
    position_ = target;
  }
  // Otherwise the host went back a little: hold until it catches up.
}

void TakeRecorder::emitModeState(const Take& take, double tick) noexcept {
  bool mono = take.mono_ != 0;
  const uint32_t n = take.heldCount();
  // Events are in time order, so the scan can stop at the first one after tick. The result is
  // emitted even when the mode has not changed.
  for (uint32_t k = 0; k < n && static_cast<double>(take.events_[k].time_) <= tick; ++k) {
    if (take.events_[k].type_ == TakeEvent::toMono) mono = true;
    if (take.events_[k].type_ == TakeEvent::toPoly) mono = false;
  }
  emit(PlayerEvent{mono ? PlayerEvent::toMono : PlayerEvent::toPoly, 0, 0, 0.0f});
}

void TakeRecorder::emitWindow(const Take& take, double a, double b, double L) noexcept {
  const uint32_t n = take.heldCount();
  const TakeEvent* ev = take.events_.data();
  // Most player steps continue the window before and hold no event: the answer kept from the last
  // search spares the binary searches over the take.
  const uint64_t seq = sequence_.load();
  NextDue& due = nextDue_;
  // The kept answer holds just for a window that starts exactly where the last one ended, on the
  // same take and loop length. A slot change alters the sequence counter and so forces a new
  // search.
  const bool continues = due.sequence_ == seq && due.events_ == ev && due.count_ == n && due.loopTicks_ == L &&
                         due.end_ == a;
  if (continues && b + kDueSlack < due.time_) {
    due.end_ = b;
    return;
  }
  // Events before tick 0 are a lead-in and play at the end of the cycle: with L = 1000, one at -20
  // is due at 980. The take is split at time 0 and the first part is searched with a shift of L.
  const uint32_t split = static_cast<uint32_t>(
      std::lower_bound(ev, ev + n, int64_t{0}, [](const TakeEvent& e, int64_t t) { return e.time_ < t; }) - ev);
  const uint32_t after = emitRange(take, split, n, 0.0, a, b);
  const uint32_t wrapped = emitRange(take, 0, split, L, a, b);
  // The first event due after b: the earliest of the two ranges' first ones past it.
  double next = std::numeric_limits<double>::infinity();
  if (after < n) next = static_cast<double>(ev[after].time_) + 0.0;
  if (wrapped < split) next = std::min(next, static_cast<double>(ev[wrapped].time_) + L);
  due = NextDue{seq, ev, n, L, b, next};
}

uint32_t TakeRecorder::emitRange(const Take& take, uint32_t begin, uint32_t end, double shift, double a,
                                 double b) noexcept {
  const TakeEvent* ev = take.events_.data();
  auto firstAfter = [&](double limit) {
    return static_cast<uint32_t>(std::upper_bound(ev + begin, ev + end, limit, [shift](double t, const TakeEvent& e) {
                                   return t < static_cast<double>(e.time_) + shift;
                                 }) - ev);
  };
  // If a lies beyond b, as after a loop has been shortened, lo is not below hi and nothing is
  // emitted.
  const uint32_t lo = firstAfter(a + kDueSlack);
  const uint32_t hi = firstAfter(b + kDueSlack);
  for (uint32_t k = lo; k < hi && outCount_ < kMaxPlayerEvents; ++k) {
    const TakeEvent& e = ev[k];
    const uint32_t id = e.index_ + kNoteIdBase;
    switch (e.type_) {
      case TakeEvent::noteOn: {
        emit(PlayerEvent{PlayerEvent::noteOn, e.note_, id,
                         listener_.accentFor(k, param(listenAccent), param(listenBlend))});
        sounding_ = 1;
        if (openNoteCount_ < kMaxOpenNotes)
          openNotes_[openNoteCount_++] = OpenNote{id, e.note_, static_cast<uint8_t>(e.time_ < 0 ? 1 : 0)};
        break;
      }
      case TakeEvent::noteOff:
        emit(PlayerEvent{PlayerEvent::noteOff, e.note_, id, 0.0f});
        for (int32_t j = 0; j < openNoteCount_; ++j) {
          if (openNotes_[j].noteId_ == id && openNotes_[j].note_ == e.note_) {
            // The last entry fills the gap, so the list stays dense but not in order.
            openNotes_[j] = openNotes_[--openNoteCount_];
            break;
          }
        }
        break;
      case TakeEvent::toMono:
        emit(PlayerEvent{PlayerEvent::toMono, 0, 0, 0.0f});
        break;
      default:
        emit(PlayerEvent{PlayerEvent::toPoly, 0, 0, 0.0f});
        break;
    }
  }
  return hi;
}

void TakeRecorder::wrapReleases() noexcept {
  // Every note of this cycle whose note off has not come by the loop end would hang: release it.
  // A note begun before tick 0 (played at the end of the cycle) keeps its note off in the next one.
  int32_t kept = 0;
  for (int32_t j = 0; j < openNoteCount_; ++j) {
    OpenNote n = openNotes_[j];
    // Clearing the flag gives a lead-in note one more cycle. If its note off has still not come by
    // the next wrap, it is released then.
    if (n.carried_) {
      n.carried_ = 0;
      openNotes_[kept++] = n;
    } else if (outCount_ < kMaxPlayerEvents) {
      emit(PlayerEvent{PlayerEvent::noteOff, n.note_, n.noteId_, 0.0f});
    } else {
      openNotes_[kept++] = n;  // no room this sample; try at the next wrap
    }
  }
  openNoteCount_ = kept;
}

}  // namespace vessin
