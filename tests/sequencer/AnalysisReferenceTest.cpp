// Seam: the take analysis against its reference, the tempo follower's grouping and the accent
// listener as first written (ReferenceTakeGroups.h, ReferenceAccentListener.h): the same groups,
// and the same profile and accents after the analysis, after live cycles and after restarts, over
// loops of every kind. The groups and loops of up to 1024 steps (Runge-Kutta) must match to the
// bit; longer loops take each bin's exact solution in one step instead of sixteen and may differ
// by rounding only. Every build of the resonator cycle this processor runs takes each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/AccentListener.h"
#include "engine/TempoFollower.h"
#include "tests/sequencer/ReferenceAccentListener.h"
#include "tests/sequencer/ReferenceTakeGroups.h"

namespace vessin {
namespace {

constexpr double kStep = double(kTicksPerStep);

// Chords of `chord` notes every 4 steps, single notes between, half-step notes with varied
// velocities and pitches: the benchmark's take shape.
Take chordTake(int steps, int chord) {
  Take t;
  uint32_t ordinal = 0;
  for (int s = 0; s < steps; ++s) {
    for (int k = 0; k < (s % 4 == 0 ? chord : 1); ++k) {
      const auto note = static_cast<uint8_t>(48 + (s * 5 + k * 4) % 36);
      t.events_.push_back({int64_t(s) * kTicksPerStep, ordinal, TakeEvent::noteOn, note,
                           static_cast<uint8_t>(60 + (s * 13) % 60), 0});
      t.events_.push_back({int64_t(s) * kTicksPerStep + kTicksPerStep / 2, ordinal, TakeEvent::noteOff, note, 0, 0});
      ++ordinal;
    }
  }
  std::stable_sort(t.events_.begin(), t.events_.end(), [](auto& a, auto& b) { return a.time_ < b.time_; });
  t.count_ = uint32_t(std::min<size_t>(t.events_.size(), kMaxTakeEvents));
  t.endTick_ = int64_t(steps) * kTicksPerStep;
  t.noteCount_ = int32_t(ordinal);
  t.valid_ = 1;
  return t;
}

struct Case {
  const char* name;
  int takeSteps;
  int chord;
  double loopSteps;
  double periods[5];
  bool exact;  // bins wider than a step: rounding-level differences allowed
};

struct Listeners {
  TempoFollower follower;
  AccentListener fast;
  test::ReferenceAccentListener reference;
};

// Compares the two listeners' read-outs; returns the first difference beyond the allowance.
std::string compare(const AccentListener& fast, const test::ReferenceAccentListener& ref, int events, bool exact) {
  if (fast.bins() != ref.bins() || fast.binWidth() != ref.binWidth()) return "bins differ";
  for (int32_t b = 0; b < ref.bins(); ++b) {
    const double d = std::abs(fast.profile(b) - ref.profile(b));
    if (exact ? d > 1e-12 : d != 0.0) {
      std::ostringstream why;
      why << "profile of bin " << b << " off by " << d;
      return why.str();
    }
  }
  for (int32_t i = 0; i < events; ++i) {
    if (fast.takeAccent(i) != ref.takeAccent(i)) return "take accent of event " + std::to_string(i);
    const float d = std::abs(fast.listenAccent(i) - ref.listenAccent(i));
    if (exact ? d > 3e-7f : d != 0.0f) return "listen accent of event " + std::to_string(i);
  }
  return {};
}

// The follower's groups against the reference grouping, field by field to the bit.
std::string compareGroups(const TempoFollower& follower, const Take& take, double loopTicks, double ticksPerSecond) {
  const std::vector<TakeGroup> ref = test::referenceTakeGroups(take, loopTicks, ticksPerSecond);
  if (follower.groupCount() != static_cast<int32_t>(ref.size())) return "group count differs";
  for (int32_t g = 0; g < follower.groupCount(); ++g) {
    const TakeGroup& a = follower.group(g);
    const TakeGroup& b = ref[static_cast<size_t>(g)];
    if (a.time_ != b.time_ || a.weight_ != b.weight_ || a.interval_ != b.interval_ || a.window_ != b.window_)
      return "group " + std::to_string(g) + " differs";
  }
  return {};
}

// The builds of the resonator cycle this processor runs.
std::vector<CycleTarget> targetsHere() {
  std::vector<CycleTarget> targets;
  for (CycleTarget t : {CycleTarget::baseline, CycleTarget::avx2, CycleTarget::avx512})
    if (cycleTargetAvailable(t)) targets.push_back(t);
  return targets;
}

// Both listeners (and the follower beside them) analyse one more take.
void analyseAgain(Listeners& p, const Take& take, double loopSteps, const double (&periods)[5]) {
  p.follower.analyseTake(take, loopSteps * kStep, kStep * 8.0);
  p.fast.analyseTake(take, p.follower, loopSteps, periods);
  p.reference.analyseTake(take, p.follower, loopSteps, periods);
}

// Both listeners (and the follower beside them) analyse one take for one loop, the fast one with
// the cycle's build for target.
void analyse(Listeners& p, CycleTarget target, const Take& take, double loopSteps, const double (&periods)[5]) {
  p.follower.prepare(48000.0);
  p.fast.prepare();
  ASSERT_TRUE(p.fast.useCycleTarget(target));
  p.reference.prepare();
  analyseAgain(p, take, loopSteps, periods);
}

// One take and loop through the analysis, a restart, three cycles with the player's onsets (one on a
// bin start, one just before, one late in the loop), an empty one, a restart, and one more.
void checkCase(CycleTarget target, const Case& c) {
  const Take take = chordTake(c.takeSteps, c.chord);
  const int events = int(take.count_);
  Listeners p;
  analyse(p, target, take, c.loopSteps, c.periods);
  ASSERT_EQ(compareGroups(p.follower, take, c.loopSteps * kStep, kStep * 8.0), "");
  ASSERT_EQ(compare(p.fast, p.reference, events, c.exact), "") << "after the analysis";
  p.fast.reset();  // a restart right after the analysis keeps its profile
  p.reference.reset();
  ASSERT_EQ(compare(p.fast, p.reference, events, c.exact), "") << "after a restart at once";
  for (int cycle = 0; cycle < 6; ++cycle) {
    if (cycle == 4) {
      p.fast.reset();
      p.reference.reset();
      ASSERT_EQ(compare(p.fast, p.reference, events, c.exact), "") << "after a restart";
      continue;
    }
    if (cycle != 3) {
      for (double at : {0.0, c.loopSteps * 0.25 - 0.2, c.loopSteps * (0.6 + 0.1 * cycle)}) {
        p.fast.markOnset(at * kStep);
        p.reference.markOnset(at * kStep);
      }
    }
    p.fast.advanceCycle();
    p.reference.advanceCycle();
    ASSERT_EQ(compare(p.fast, p.reference, events, c.exact), "") << "after cycle " << cycle;
  }
}

TEST(AnalysisReference, AnalysisCyclesAndRestartsMatchTheReference) {
  const Case cases[] = {
      {"16-step free", 16, 3, 16, {1, 2, 4, 8, 16}, false},
      {"16-step synced", 16, 3, 16, {4, 8, 16, 32, 16}, false},
      {"16-step synced, 2 bars", 16, 3, 32, {4, 8, 16, 32, 32}, false},
      {"20-step free", 16, 3, 20, {1.25, 2.5, 5, 10, 20}, false},
      {"one-step loop", 1, 2, 1, {1.0 / 16, 1.0 / 8, 0.25, 0.5, 1}, false},
      {"fractional loop", 37, 1, 37.5, {37.5 / 16, 37.5 / 8, 37.5 / 4, 37.5 / 2, 37.5}, false},
      {"periods not positive", 16, 3, 16, {0, 4, -1, 8, 16}, false},
      {"1024-step loop", 1000, 2, 1024, {64, 128, 256, 512, 1024}, false},
      {"8192-event take", 1366, 9, 1366, {1366 / 16.0, 1366 / 8.0, 1366 / 4.0, 1366 / 2.0, 1366}, true},
      {"2000-step loop", 1500, 1, 2000, {125, 250, 500, 1000, 2000}, true},
  };
  for (const CycleTarget target : targetsHere()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", build " << int(target));
      checkCase(target, c);
    }
  }
}

// Which bins each resonator marks depends on the loop, the bin width and the period alone: odd
// lengths and periods that are no divisors of the loop, across both integration regimes.
TEST(AnalysisReference, ProfilesOfOddGeometriesMatchTheReference) {
  const Take take = chordTake(16, 3);
  for (const CycleTarget target : targetsHere()) {
    for (double loop : {3.3, 95.999, 100.5, 640.0, 1023.7, 1024.0, 1024.3, 1999.9, 4096.0, 77777.7}) {
      for (double beat : {0.75, 4.0 / 3.0, 2.5, 3.0, 7.1}) {
        SCOPED_TRACE(testing::Message() << "loop " << loop << " beat " << beat << ", build " << int(target));
        const double periods[5] = {beat, 2 * beat, 5.5 * beat, loop / 3.0, loop};
        Listeners p;
        analyse(p, target, take, loop, periods);
        ASSERT_EQ(compare(p.fast, p.reference, int(take.count_), loop > 1024.0), "");
      }
    }
  }
}

// Takes as a blob may carry them: ordinals beyond the take's capacity, an ordinal used twice,
// a keyboard-mode event sharing a note's ordinal, times that go back, negative times.
TEST(AnalysisReference, IrregularTakesMatchTheReference) {
  auto make = [](std::vector<TakeEvent> events) {
    Take t;
    t.events_ = std::move(events);
    t.count_ = uint32_t(t.events_.size());
    t.endTick_ = 16 * kTicksPerStep;
    t.valid_ = 1;
    return t;
  };
  const int64_t s = kTicksPerStep;
  const Take takes[] = {
      make({{0, 0xFFFFFFF0u, TakeEvent::noteOn, 60, 100, 0}, {2 * s, 1, TakeEvent::noteOn, 62, 80, 0},
            {3 * s, 0xFFFFFFF0u, TakeEvent::noteOff, 60, 0, 0}, {5 * s, 1, TakeEvent::noteOff, 62, 0, 0}}),
      make({{0, 3, TakeEvent::noteOn, 60, 100, 0}, {s, 3, TakeEvent::noteOn, 64, 70, 0},
            {2 * s, 3, TakeEvent::noteOff, 60, 0, 0}, {3 * s, 3, TakeEvent::toMono, 0, 0, 0},
            {4 * s, 3, TakeEvent::noteOff, 64, 0, 0}, {6 * s, 4, TakeEvent::noteOn, 67, 127, 0},
            {7 * s, 4, TakeEvent::noteOff, 67, 0, 0}}),
      make({{8 * s, 0, TakeEvent::noteOn, 60, 90, 0}, {2 * s, 1, TakeEvent::noteOn, 48, 120, 0},
            {9 * s, 0, TakeEvent::noteOff, 60, 0, 0}, {-s, 2, TakeEvent::noteOn, 72, 30, 0},
            {3 * s, 1, TakeEvent::noteOff, 48, 0, 0}, {12 * s, 5, TakeEvent::noteOn, 55, 64, 0}}),
  };
  const double periods[5] = {1, 2, 4, 8, 16};
  for (size_t k = 0; k < std::size(takes); ++k) {
    SCOPED_TRACE(k);
    Listeners p;
    analyse(p, CycleTarget::baseline, takes[k], 16, periods);
    ASSERT_EQ(compareGroups(p.follower, takes[k], 16 * kStep, kStep * 8.0), "");
    ASSERT_EQ(compare(p.fast, p.reference, int(takes[k].count_), false), "");
  }
  // One follower and listener through them all in a row, between full takes and small ones:
  // nothing one analysis leaves behind reaches the next, not even note offs whose note ons are
  // missing (ordinals 5 and 7: the full take holds 7 in its first chord, the third take ends
  // with a note on at 5).
  Listeners p;
  analyse(p, CycleTarget::baseline, takes[0], 16, periods);
  const Take full = chordTake(1366, 9), small = chordTake(16, 3);
  std::vector<TakeEvent> events;
  for (uint32_t k = 0; k < 4; ++k) {
    const int64_t at = int64_t{3} * k * s;
    events.push_back({at, 10 + k, TakeEvent::noteOn, uint8_t(60 + k), uint8_t(70 + 10 * k), 0});
    events.push_back({at + s, 10 + k, TakeEvent::noteOff, uint8_t(60 + k), 0, 0});
  }
  events.push_back({12 * s, 5, TakeEvent::noteOff, 64, 0, 0});
  events.push_back({13 * s, 7, TakeEvent::noteOff, 62, 0, 0});
  const Take orphans = make(events);
  const Take* const row[] = {&takes[1], &full, &takes[2], &orphans, &small, &full, &takes[0], &small};
  for (size_t k = 0; k < std::size(row); ++k) {
    SCOPED_TRACE(testing::Message() << "in a row, " << k);
    analyseAgain(p, *row[k], 16, periods);
    ASSERT_EQ(compareGroups(p.follower, *row[k], 16 * kStep, kStep * 8.0), "");
    ASSERT_EQ(compare(p.fast, p.reference, int(row[k]->count_), false), "");
  }
}

}  // namespace
}  // namespace vessin
