// The play-position clock with injected times: extrapolation and smoothing of the play and record
// positions, loop wrap, jumps, the pocket offset and the follow-state latch.
#include "ui/window/PlayheadClock.h"

#include "engine/Take.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vessin;
using namespace vessin::ui;

namespace {

// A take playing a loop of 16 steps at 4 steps per second.
TakeStatus playing(double position, double loop = 16.0) {
  TakeStatus s;
  s.state_ = static_cast<uint8_t>(TakeState::playing);
  s.playPositionSteps_ = position;
  s.loopLengthSteps_ = loop;
  s.secondsPerStep_ = 0.25;
  s.tempoRatio_ = 1.0;
  return s;
}

}  // namespace

TEST(PlayheadClock, StartsInactiveAndFollowsPlaybackFromTheFirstSnapshot) {
  PlayheadClock clock;
  clock.update(0.0, TakeStatus{});
  EXPECT_FALSE(clock.playActive_);
  EXPECT_FALSE(clock.recActive_);
  EXPECT_EQ(clock.shownPlayPos_, -1.0);

  clock.update(1.0, playing(19.0));  // wrapped into the loop at once
  EXPECT_TRUE(clock.playActive_);
  EXPECT_DOUBLE_EQ(clock.shownPlayPos_, 3.0);
  EXPECT_DOUBLE_EQ(clock.playRate_, 4.0);

  // Non-positive seconds per step stops following; the shown position becomes -1.
  TakeStatus stopped = playing(3.0);
  stopped.secondsPerStep_ = 0;
  clock.update(1.1, stopped);
  EXPECT_FALSE(clock.playActive_);
  EXPECT_EQ(clock.shownPlayPos_, -1.0);
}

TEST(PlayheadClock, RegularSnapshotsAdvanceAtTheRateAndNeverBackwards) {
  PlayheadClock clock;
  double t = 10.0;
  double position = 0.0;
  clock.update(t, playing(position));
  double last = clock.shownPlayPos_;
  for (int frame = 1; frame <= 60; ++frame) {
    t += 0.016;
    if (frame % 2 == 0) {  // a snapshot every other frame; one arrives 5 ms late
      const double lateness = frame == 20 ? 0.005 : 0.0;
      clock.update(t + lateness, playing(position = 4.0 * (t - 10.0)));
    }
    clock.advance(t);
    double step = clock.shownPlayPos_ - last;
    if (step < -8) step += 16;  // loop wrap
    EXPECT_GE(step, 0.0) << frame;
    EXPECT_NEAR(step, 4 * 0.016, 0.02) << frame;
    last = clock.shownPlayPos_;
  }
  // Each step closes part of the error measured before it moved, so it settles one frame ahead.
  EXPECT_NEAR(clock.shownPlayPos_, std::fmod(4.0 * (t - 10.0), 16.0), 4 * 0.016 + 0.01);
}

TEST(PlayheadClock, SeeksJumpAndTheLoopWrapsTheShortWay) {
  PlayheadClock clock;
  clock.update(0.0, playing(4.0));
  clock.update(0.016, playing(6.0));  // 2 steps away: more than 0.1 s of travel (0.4 steps)
  clock.advance(0.016);
  EXPECT_DOUBLE_EQ(clock.shownPlayPos_, 6.0);

  PlayheadClock wrap;
  wrap.update(0.0, playing(15.98));
  wrap.update(0.016, playing(0.02));  // target +0.04 ahead across the wrap, not -15.96
  wrap.advance(0.016);
  EXPECT_GT(wrap.shownPlayPos_, 0.02);
  EXPECT_LT(wrap.shownPlayPos_, 0.2);
}

TEST(PlayheadClock, WithoutSnapshotsTheTargetStopsAfterAQuarterSecond) {
  PlayheadClock clock;
  clock.update(0.0, playing(0.0));
  double t = 0.0;
  double maxSeen = 0.0;
  bool setBack = false;
  for (int i = 0; i < 62; ++i) {  // one second of 16 ms steps
    t += 0.016;
    const double before = clock.shownPlayPos_;
    clock.advance(t);
    if (clock.shownPlayPos_ < before) {
      setBack = true;
      EXPECT_DOUBLE_EQ(clock.shownPlayPos_, 1.0);  // the target: 0.25 s x 4 steps
    }
    maxSeen = std::max(maxSeen, clock.shownPlayPos_);
  }
  EXPECT_TRUE(setBack);
  EXPECT_LE(maxSeen, 1.0 + 0.4 + 4 * 0.016 + 1e-9);  // never more than 0.1 s of travel past the target
}

TEST(PlayheadClock, RecordPositionStartsAtTheSnapshotAndAdvances) {
  PlayheadClock clock;
  TakeStatus rec;
  rec.state_ = static_cast<uint8_t>(TakeState::recording);
  rec.secondsPerStep_ = 0.25;
  rec.recordPositionSteps_ = 8.0;
  clock.update(2.0, rec);
  EXPECT_TRUE(clock.recActive_);
  EXPECT_DOUBLE_EQ(clock.shownRecPos_, 8.0);
  clock.advance(2.016);
  // The rate's 0.064 steps plus the part 1 - e^-0.16 of the error measured before the step.
  const double expected = 8.0 + 0.064 + (1 - std::exp(-0.16)) * 0.064;
  EXPECT_NEAR(clock.shownRecPos_, expected, 1e-9);
  rec.recordPositionSteps_ = 8.1;  // a later snapshot keeps the shown position
  clock.update(2.02, rec);
  EXPECT_NEAR(clock.shownRecPos_, expected, 1e-9);
  rec.secondsPerStep_ = -1;
  clock.update(2.03, rec);
  EXPECT_FALSE(clock.recActive_);
}

TEST(PlayheadClock, PocketOffsetIsSmoothedAndShownInWholeMilliseconds) {
  PlayheadClock clock;
  TakeStatus s = playing(0.0);
  s.pocketOffsetMs_ = 4.0;
  clock.update(0.0, s);
  EXPECT_EQ(clock.shownPocketMs_, 4);
  s.pocketOffsetMs_ = 5.0;
  clock.update(0.0, s);
  double t = 0.0;
  while (clock.shownPocketMs_ == 4 && t < 1.0) {
    t += 0.004;
    clock.advance(t);
  }
  EXPECT_EQ(clock.shownPocketMs_, 5);
  EXPECT_NEAR(t, 0.12 * std::log(4.0), 0.01);  // 4 -> 4.75 after 0.12 ln 4 s

  PlayheadClock fresh;  // a non-finite offset counts as 0
  s.pocketOffsetMs_ = std::numeric_limits<double>::quiet_NaN();
  fresh.update(0.0, s);
  EXPECT_EQ(fresh.shownPocket_, 0.0);
  EXPECT_EQ(fresh.targetPocket_, 0.0);
}

TEST(PlayheadClock, FollowStateChangesAreHeldBack) {
  PlayheadClock clock;
  TakeStatus s = playing(0.0);
  s.followStatus_ = 4;  // from 0: shown at once
  clock.update(0.0, s);
  EXPECT_EQ(clock.shownFollow_, 4);
  s.followStatus_ = 3;  // from 4 to 3: held back
  clock.update(0.1, s);
  EXPECT_EQ(clock.shownFollow_, 4);
  clock.advance(0.34);
  EXPECT_EQ(clock.shownFollow_, 4);
  clock.advance(0.36);
  EXPECT_EQ(clock.shownFollow_, 3);
  s.followStatus_ = 2;  // a 0.1 s excursion is not shown
  clock.update(0.4, s);
  clock.advance(0.45);
  s.followStatus_ = 3;
  clock.update(0.5, s);
  clock.advance(0.9);
  EXPECT_EQ(clock.shownFollow_, 3);
  s.followStatus_ = 1;  // waiting shows at once
  clock.update(1.0, s);
  EXPECT_EQ(clock.shownFollow_, 1);
  s.followStatus_ = 7;  // 6 and above count as 0
  clock.update(1.1, s);
  EXPECT_EQ(clock.shownFollow_, 0);
}
