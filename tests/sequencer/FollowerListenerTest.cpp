// Seam: TempoFollower and AccentListener on their own: analysis of a take, matching of played
// groups, the follow status, the stop behaviour, and the listener's accents and metrical profile.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/AccentListener.h"
#include "engine/TempoFollower.h"

namespace vessin {
namespace {

constexpr double kRate = 48000.0;
constexpr double kStep = double(kTicksPerStep);

// Note ons (with one-step note offs) at the given steps.
Take takeAt(std::initializer_list<double> steps, int64_t endSteps, uint8_t velocity = 100, uint8_t note = 60) {
  Take t;
  uint32_t k = 0;
  for (double s : steps) {
    t.events_.push_back({int64_t(s * kStep), k, TakeEvent::noteOn, note, velocity, 0});
    t.events_.push_back({int64_t((s + 1) * kStep), k, TakeEvent::noteOff, note, 0, 0});
    ++k;
  }
  std::stable_sort(t.events_.begin(), t.events_.end(), [](auto& a, auto& b) { return a.time_ < b.time_; });
  t.count_ = uint32_t(t.events_.size());
  t.endTick_ = endSteps * kTicksPerStep;
  t.noteCount_ = int32_t(k);
  t.valid_ = 1;
  return t;
}

// A free take looping under the follower as the player would drive it; 4 steps per second.
struct FollowSim {
  TempoFollower f;
  double L;
  double tps = kStep * 4.0 / kRate;
  double pos = 0.0;
  int64_t loops = 0;
  FollowSettings s = makeFollowSettings(0.4, false);
  explicit FollowSim(const Take& take) : L(double(take.endTick_)) {
    f.prepare(kRate);
    f.analyseTake(take, L, tps * kRate);
  }
  void play(int pitch = 60, double velocity = 0.8) { f.noteOn(pitch, velocity, pos, loops * L + pos); }
  void step() {
    pos += f.advance(tps, L, s);
    if (pos >= L) {
      pos -= L;
      ++loops;
    }
  }
  // Plays one note every `every` samples for `seconds`.
  void playEvery(double every, double seconds) {
    double next = 0.0;
    for (int64_t n = 0; n < int64_t(seconds * kRate); ++n) {
      if (n >= next) {
        play();
        next += every;
      }
      step();
    }
  }
};

TEST(TempoFollower, PlayingWithTheTakeLocksAtRatioOne) {
  FollowSim sim(takeAt({0, 4, 8, 12}, 16));  // a group every second
  EXPECT_EQ(sim.f.status(sim.s), followListening);
  sim.playEvery(kRate, 6.0);
  EXPECT_EQ(sim.f.status(sim.s), followLocked);
  EXPECT_NEAR(sim.f.ratio(), 1.0, 0.01);
  ASSERT_GE(sim.f.logTotal(), 5u);
  EXPECT_EQ(sim.f.logEntry(sim.f.logTotal() - 1).matched_, 1);
}

TEST(TempoFollower, PlayingFasterPullsTheRatioUpWithinItsBounds) {
  FollowSim sim(takeAt({0, 4, 8, 12}, 16));
  sim.playEvery(kRate / 1.1, 30.0);
  EXPECT_GT(sim.f.ratio(), 1.04);
  EXPECT_LE(sim.f.ratio(), 1.25);
  FollowSim slow(takeAt({0, 4, 8, 12}, 16));
  slow.playEvery(kRate / 0.5, 60.0);  // far too slow: clamped, never beyond 0.75
  EXPECT_GE(slow.f.ratio(), 0.75);
}

TEST(TempoFollower, StoppingHoldsOrReturnsWithinFourSeconds) {
  for (bool returning : {false, true}) {
    FollowSim sim(takeAt({0, 4, 8, 12}, 16));
    sim.s = makeFollowSettings(0.4, returning);
    sim.playEvery(kRate / 1.1, 20.0);
    const double ratio = sim.f.ratio();
    ASSERT_NE(ratio, 1.0);
    for (int n = 0; n < int(2.1 * kRate); ++n) sim.step();
    EXPECT_EQ(sim.f.status(sim.s), returning ? followReturning : followHolding);
    for (int n = 0; n < int(4.1 * kRate); ++n) sim.step();
    if (returning) {
      EXPECT_EQ(sim.f.ratio(), 1.0);
      EXPECT_EQ(sim.f.status(sim.s), followListening);
    } else {
      EXPECT_EQ(sim.f.status(sim.s), followHolding);
    }
  }
}

TEST(TempoFollower, OnsetsWithinSeventyMillisecondsFormOneGroupAndFarOnesDoNotMatch) {
  FollowSim sim(takeAt({0, 4, 8, 12}, 16));
  // Half a second away from every take group: logged as not matched, nothing corrected.
  for (int n = 0; n < 24000; ++n) sim.step();
  sim.play(60, 0.5);
  sim.step();
  sim.play(48, 0.9);  // louder: gives the group its note
  for (int n = 0; n < 4000; ++n) EXPECT_DOUBLE_EQ(sim.f.advance(sim.tps, sim.L, sim.s), sim.tps);
  ASSERT_EQ(sim.f.logTotal(), 1u);
  EXPECT_EQ(sim.f.logEntry(0).note_, 48);
  EXPECT_EQ(sim.f.logEntry(0).matched_, 0);
  EXPECT_NEAR(sim.f.logEntry(0).loopPosition_, 2 * kStep, sim.tps * 2);
}

TEST(TempoFollower, PullZeroIsOffAndASingleGroupWindowIsBounded) {
  FollowSim sim(takeAt({0}, 16));
  EXPECT_EQ(sim.f.status(makeFollowSettings(0.0, false)), followOff);
  ASSERT_EQ(sim.f.groupCount(), 1);
  EXPECT_DOUBLE_EQ(sim.f.group(0).window_, std::min(16 * kStep, 0.6 * sim.tps * kRate));  // 0.6 s = 2.4 steps
  // Ordinals beyond the per-note map belong to no group (and cost nothing).
  Take odd = takeAt({0, 4}, 8);
  odd.events_[0].index_ = 0xFFFFFFF0u;
  TempoFollower f;
  f.prepare(kRate);
  f.analyseTake(odd, 8 * kStep, sim.tps * kRate);
  EXPECT_EQ(f.groupCount(), 2);
}

struct ListenerRig {
  TempoFollower f;
  AccentListener l;
  ListenerRig(const Take& t, double loopSteps, const double (&periods)[5]) {
    f.prepare(kRate);
    l.prepare();
    f.analyseTake(t, loopSteps * kStep, kStep * 4.0);
    l.analyseTake(t, f, loopSteps, periods);
  }
};

TEST(AccentListener, EvenTakesHaveNoTakeAccentAndTheBlendChoosesTheView) {
  const double periods[5] = {1, 2, 4, 8, 16};
  ListenerRig r(takeAt({0, 4, 8, 12}, 16), 16, periods);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.l.takeAccent(i), 0.0f) << i;
  ListenerRig v(takeAt({0, 3, 8, 11}, 16), 16, periods);
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(v.l.accentFor(i, 1.0, 0.0), v.l.takeAccent(i));
    EXPECT_FLOAT_EQ(v.l.accentFor(i, 1.0, 1.0), v.l.listenAccent(i));
    EXPECT_EQ(v.l.accentFor(i, 0.0, 0.5), 0.0f);
  }
  EXPECT_EQ(v.l.accentFor(1, 1.0, 0.5), 0.0f);  // a note off
  EXPECT_EQ(v.l.accentFor(-1, 1.0, 0.5), 0.0f);
  EXPECT_EQ(v.l.accentFor(8, 1.0, 0.5), 0.0f);
  EXPECT_NE(v.l.listenAccent(0), v.l.listenAccent(2));  // step 0 is heard as stronger than step 3
}

TEST(AccentListener, SixteenStepBarProfileAndBins) {
  // 1/16 steps in 4/4: beat 4, half bar 8, bar 16, two bars 32, loop 16.
  const double periods[5] = {4, 8, 16, 32, 16};
  ListenerRig r(takeAt({0, 4, 8, 12}, 16), 16, periods);
  ASSERT_EQ(r.l.bins(), 16);
  EXPECT_DOUBLE_EQ(r.l.profile(0), 1.0);
  EXPECT_GT(r.l.profile(8), r.l.profile(4));
  EXPECT_DOUBLE_EQ(r.l.profile(4), r.l.profile(12));
  EXPECT_GT(r.l.profile(4), 0.0);
  EXPECT_EQ(r.l.profile(1), 0.0);
  // A bin starts a quarter bin early.
  EXPECT_EQ(r.l.binOf(4 - 0.2), 4);
  EXPECT_EQ(r.l.binOf(4 - 0.3), 3);
  EXPECT_EQ(r.l.binOf(-0.5), 15);
  EXPECT_EQ(r.l.binOf(1e300), r.l.binOf(1e300));  // huge times stay in range
  EXPECT_LT(r.l.binOf(1e300), 16);
}

TEST(AccentListener, LongLoopsUseAtMost1024BinsAndTheExactIntegration) {
  const double periods[5] = {125, 250, 500, 1000, 2000};
  ListenerRig r(takeAt({0, 500, 1000, 1500}, 2000), 2000, periods);
  EXPECT_EQ(r.l.bins(), 1024);
  EXPECT_DOUBLE_EQ(r.l.binWidth(), 2000.0 / 1024.0);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isfinite(r.l.listenAccent(i)));
  r.l.markOnset(10 * kStep);
  r.l.advanceCycle();
  EXPECT_TRUE(std::isfinite(r.l.accentFor(0, 1.0, 1.0)));
}

}  // namespace
}  // namespace vessin
