// The silent engine's shortcut (no voice sounding, the smoothing at rest, the decimator's
// window all zeros) against the full render, bit for bit: the same events rendered with and
// without the shortcut give the same samples, through release tails, the decimator draining,
// smoothing that settles while nothing sounds, notes and a take's notes that start after long
// silences, on the reference path and on each lane path the processor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/Engine.h"
#include "tests/support/EngineTimetable.h"

namespace vessin {
namespace {

using Timed = test::TimedEvent;
using test::noteEvent;
using test::paramEvent;

// A two-step take: one note on the first step, for the sequence part.
Take oneNoteTake() {
  Take t;
  t.events_ = {{0, 0, TakeEvent::noteOn, 67, 100, 0}, {kTicksPerStep / 2, 0, TakeEvent::noteOff, 67, 0, 0}};
  t.count_ = 2;
  t.endTick_ = 2 * kTicksPerStep;
  t.noteCount_ = 1;
  t.valid_ = 1;
  return t;
}

std::vector<Timed> schedule(double rate) {
  const auto at = [rate](double seconds) { return std::lround(seconds * rate); };
  return {
      // A chord whose releases end one after the other, with the pitch modulated so that the
      // modulation phase shows in every later note.
      {0, paramEvent(modDepth, 0.4)},
      {0, noteEvent(true, 48)},
      {0, noteEvent(true, 60)},
      {at(0.02), noteEvent(false, 48)},
      {at(0.03), noteEvent(false, 60)},
      // Silence; then smoothing that starts and settles while nothing sounds.
      {at(0.9), paramEvent(fineTune, 120.0)},
      {at(0.9), paramEvent(outputLevel, -6.0)},
      {at(0.95), paramEvent(filterCutoff, 900.0)},
      // A note right after the decimator has drained, released at once.
      {at(1.3), noteEvent(true, 72)},
      {at(1.3) + 1, noteEvent(false, 72)},
      // The take starts playing in a silence and stops again.
      {at(2.0), paramEvent(seqMode, 1.0)},
      {at(2.4), paramEvent(seqMode, 0.0)},
      // A last note a few samples into a block, after another silence.
      {at(3.1) + 3, noteEvent(true, 55)},
      {at(3.15), noteEvent(false, 55)},
  };
}

std::vector<float> render(double rate, RenderPath path, bool skip, uint64_t& silent) {
  Engine engine;
  EXPECT_TRUE(engine.prepare(rate));
  EXPECT_TRUE(engine.useRenderPath(path));
  engine.setSkipAtRest(skip);
  engine.setParameter(ampRelease, 0.1);
  engine.setParameter(seqSync, 0.0);
  engine.setParameter(seqRate, 8.0);
  engine.recorder_.setTake(oneNoteTake());
  std::vector<float> right;
  const std::vector<float> left =
      test::renderTimetable(engine, schedule(rate), std::lround(3.6 * rate), {509, 64, 1, 4096, 333}, right);
  EXPECT_EQ(left, right);
  silent = engine.silentSamples();
  return left;
}

struct Silence : testing::TestWithParam<double> {};

TEST_P(Silence, ShortcutRendersTheSameBitsAsTheFullRender) {
  const double rate = GetParam();
  for (RenderPath path :
       {RenderPath::reference, RenderPath::lanesBaseline, RenderPath::lanesAvx2, RenderPath::lanesAvx512}) {
    if (!renderPathAvailable(path)) continue;
    uint64_t silentWith = 0, silentWithout = 0;
    const std::vector<float> with = render(rate, path, true, silentWith);
    const std::vector<float> without = render(rate, path, false, silentWithout);
    ASSERT_EQ(with.size(), without.size());
    EXPECT_EQ(std::memcmp(with.data(), without.data(), with.size() * sizeof(float)), 0)
        << "first difference at sample "
        << std::mismatch(with.begin(), with.end(), without.begin(), [](float a, float b) {
             return std::memcmp(&a, &b, sizeof a) == 0;
           }).first - with.begin();
    EXPECT_EQ(silentWithout, 0u);
    // Most of the 3.6 s is silence (the releases take about 0.17 s each).
    EXPECT_GT(silentWith, static_cast<uint64_t>(2.0 * rate));
    EXPECT_GT(*std::max_element(with.begin(), with.end()), 0.01f);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, Silence, testing::Values(44100.0, 96000.0));

}  // namespace
}  // namespace vessin
