// Play and record position estimates between snapshots, the smoothed pocket offset and the
// follow-state latch.
#include "ui/window/PlayheadClock.h"

#include <algorithm>
#include <cmath>

#include "engine/Take.h"
#include "ui/window/LiveMath.h"

namespace vessin::ui {
namespace {

// A NaN let into the smoothed pocket offset would stay there, since each later pass adds to the
// old value.
double finiteOrZero(double x) { return std::isfinite(x) ? x : 0.0; }

// The step of one smoothing pass: the position moves at the rate and closes a part of the
// remaining error, never backwards.
double smoothStep(double rate, double c, double error) {
  // At rate 8 and c 0.016 the pass covers 0.128 steps plus about 15 % of the error: an error of
  // -0.5 leaves 0.054, so a position that is ahead slows down instead of turning back.
  return std::max(0.0, rate * c + (1.0 - std::exp(-c / PlayheadClock::kPositionSeconds)) * error);
}

}  // namespace

void PlayheadClock::latchFollow(double now) {
  // States 0 and 1 show at once, as does any state replacing 0; a change from 3 to 4 waits out the
  // hold. Both update and advance call this, so a hold can end between snapshots.
  if (rawFollow_ != shownFollow_ &&
      (rawFollow_ < 2 || shownFollow_ == 0 || now - rawFollowSince_ >= kFollowHoldSeconds)) {
    shownFollow_ = rawFollow_;
  }
}

void PlayheadClock::update(double now, const TakeStatus& status) {
  const double secondsPerStep = status.secondsPerStep_;

  const bool wasRecording = recActive_;
  recActive_ = status.state_ == static_cast<uint8_t>(TakeState::recording) && secondsPerStep > 0;
  if (recActive_) {
    recAnchorPos_ = status.recordPositionSteps_;
    recAnchorTime_ = now;
    recRate_ = 1.0 / secondsPerStep;
    // Only the first snapshot of a recording sets the shown position; later ones move the anchor
    // and advance closes the gap.
    if (!wasRecording) {
      shownRecPos_ = status.recordPositionSteps_;
      lastRecTime_ = now;
    }
  }

  const bool wasPlaying = playActive_;
  if (status.state_ == static_cast<uint8_t>(TakeState::playing) && status.playPositionSteps_ >= 0 &&
      status.loopLengthSteps_ > 0) {
    playActive_ = secondsPerStep > 0;
    if (secondsPerStep > 0) {
      playAnchorPos_ = status.playPositionSteps_;
      playAnchorTime_ = now;
      playRate_ = status.tempoRatio_ / secondsPerStep;
      loopLength_ = status.loopLengthSteps_;
    }
  } else {
    playActive_ = false;
  }

  // Also runs for every snapshot while nothing plays, so the pocket offset follows unsmoothed
  // then.
  if (!(wasPlaying && playActive_)) {
    shownPlayPos_ = playActive_ ? std::fmod(playAnchorPos_, loopLength_) : -1.0;
    shownPocket_ = finiteOrZero(status.pocketOffsetMs_);
    shownPocketMs_ = roundToInt32(shownPocket_);
    lastTime_ = now;
  }

  targetPocket_ = finiteOrZero(status.pocketOffsetMs_);

  const int32_t reported = status.followStatus_;
  const uint8_t follow = reported >= 0 && reported < 6 ? static_cast<uint8_t>(reported) : 0;
  // Repeats of the same state must not restart the hold.
  if (follow != rawFollow_) {
    rawFollow_ = follow;
    rawFollowSince_ = now;
  }
  latchFollow(now);
}

void PlayheadClock::advance(double now) {
  const double dt = now - lastTime_;
  lastTime_ = now;
  latchFollow(now);

  if (recActive_) {
    const double c = std::clamp(now - lastRecTime_, 0.0, kMaxStepSeconds);
    lastRecTime_ = now;
    // Without new snapshots the target stands still after this limit.
    const double e = std::clamp(now - recAnchorTime_, 0.0, kMaxExtrapolationSeconds);
    const double target = recAnchorPos_ + e * recRate_;
    const double d = target - shownRecPos_;
    if (std::fabs(d) <= recRate_ * kPositionSeconds) {
      shownRecPos_ += smoothStep(recRate_, c, d);
    } else {
      shownRecPos_ = target;
    }
  }

  if (playActive_) {
    const double c = std::clamp(dt, 0.0, kMaxStepSeconds);
    const double e = std::clamp(now - playAnchorTime_, 0.0, kMaxExtrapolationSeconds);
    const double target = playAnchorPos_ + e * playRate_;
    double d = target - shownPlayPos_;
    // In a loop of 16, shown 15.9 and target 0.1 give -15.8, which becomes 0.2: a step across the
    // seam, not a jump.
    d -= std::round(d / loopLength_) * loopLength_;  // the error the short way round the loop
    const double p = std::fabs(d) <= playRate_ * kPositionSeconds ? shownPlayPos_ + smoothStep(playRate_, c, d)
                                                                   : target;
    double wrapped = std::fmod(p, loopLength_);
    if (wrapped < 0) wrapped += loopLength_;
    shownPlayPos_ = wrapped;
    shownPocket_ += (1.0 - std::exp(-c / kPocketSeconds)) * (targetPocket_ - shownPocket_);
    // From a shown 3, 4 appears at 3.75 and 3 returns at 3.25, so jitter around 3.5 doesn't
    // flicker.
    if (std::fabs(shownPocket_ - shownPocketMs_) >= kPocketShowMs) shownPocketMs_ = roundToInt32(shownPocket_);
  }
}

}  // namespace vessin::ui
