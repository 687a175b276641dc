// The lane paths against the reference path through Engine::process: a table of playing
// situations, each rendered at 44,100, 48,000 and 96,000 Hz in blocks of odd sizes by the scalar
// reference and by every lane path this processor runs (the baseline build and, where the
// processor has it, the AVX2 build). Every sample of a lane path lies within 1e-6 of the
// reference and is finite, and both outputs carry the same samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "tests/support/EngineTimetable.h"

namespace vessin {
namespace {

const char* pathName(RenderPath path) {
  switch (path) {
    case RenderPath::reference: return "reference";
    case RenderPath::lanesBaseline: return "baseline";
    case RenderPath::lanesAvx2: return "AVX2";
    case RenderPath::lanesAvx512: return "AVX-512";
  }
  // Each enumerator returns inside the switch, so only a value outside the four gets here.
  return "?";
}

using Timed = test::TimedEvent;
using test::noteEvent;
using test::paramEvent;

// Turns seconds into a sample index at the given rate, rounded to the nearest: 0.012 s at 44,100
// Hz is 529.2 and gives 529.
long at(double seconds, double rate) { return std::lround(seconds * rate); }

// A 16-step take with a chord on every fourth step, for the sequence part.
Take sixteenSteps() {
  Take t;
  uint32_t ordinal = 0;
  for (int s = 0; s < 16; ++s) {
    // Steps 0, 4, 8 and 12 get three notes and the other twelve get one, 24 notes in all.
    const int chord = s % 4 == 0 ? 3 : 1;
    for (int k = 0; k < chord; ++k) {
      // The remainder keeps pitches within 48 to 83: step 4 gives 68, 72 and 76, while step 8
      // wraps round to 52, 56 and 60.
      const auto pitch = static_cast<uint8_t>(48 + (s * 5 + k * 4) % 36);
      t.events_.push_back({s * kTicksPerStep, ordinal, TakeEvent::noteOn, pitch, static_cast<uint8_t>(40 + s * 5), 0});
      // The off comes half a step after its on and carries the same ordinal, which ties the two
      // together.
      t.events_.push_back({s * kTicksPerStep + kTicksPerStep / 2, ordinal, TakeEvent::noteOff, pitch, 0, 0});
      ++ordinal;
    }
  }
  // A chord is pushed as on, off, on, off, so its times jump back and forth until sorted. The
  // stable sort compares times only and keeps the chord's simultaneous notes in ordinal order.
  std::stable_sort(t.events_.begin(), t.events_.end(), [](const TakeEvent& a, const TakeEvent& b) { return a.time_ < b.time_; });
  t.count_ = static_cast<uint32_t>(t.events_.size());
  // The end lies half a step after the last note off, which falls at 15.5 steps.
  t.endTick_ = 16 * kTicksPerStep;
  // The ordinal went up once per note, so it now holds the note count, 24, against 48 events.
  t.noteCount_ = static_cast<int32_t>(ordinal);
  t.valid_ = 1;
  return t;
}

struct Scenario {
  const char* name;
  double seconds;
  void (*setUp)(Engine& engine);  // immediate parameters and the take, after prepare
  // Takes the rate because event times are sample indices: times given in seconds keep their
  // musical place at each rate, while small literal offsets such as t + 7 stay fixed in samples.
  std::vector<Timed> (*events)(double rate);
};

// render calls setUp without a null check, so a scenario with nothing to set needs this empty
// function.
void noSetUp(Engine&) {}

const Scenario kScenarios[] = {
    {"benchmark patch, five voices released", 0.6,
     [](Engine& e) {
       e.setParameter(filterResonance, 0.7);
       e.setParameter(filterEnvAmount, 48.0);
       e.setParameter(chorus, 2.0);
       e.setParameter(modDepth, 0.3);
       e.setParameter(modDestination, 2.0);
     },
     [](double rate) {
       std::vector<Timed> v;
       for (int p : {48, 55, 60, 64, 67}) v.push_back({0, noteEvent(true, p)});
       // The same five pitches go off halfway, so the second half of the render covers the
       // releases.
       for (int p : {48, 55, 60, 64, 67}) v.push_back({at(0.3, rate), noteEvent(false, p)});
       return v;
     }},
    {"eight shapes with crossfades", 0.7, noSetUp,
     [](double rate) {
       std::vector<Timed> v = {{0, noteEvent(true, 36)}, {0, noteEvent(true, 60)}, {at(0.05, rate), noteEvent(true, 79)}};
       // The other two oscillators run 3 and 5 shapes ahead, modulo 8, so each one visits all
       // eight shapes while the three differ: pass 6 asks for 6, 1 and 3.
       for (int s = 0; s < 8; ++s) {
         const long t = at(0.08 * s + 0.01, rate);
         v.push_back({t, paramEvent(osc1Shape, s)});
         v.push_back({t, paramEvent(osc2Shape, (s + 3) % 8)});
         // Seven samples later than the other two, so this change does not share their sample.
         v.push_back({t + 7, paramEvent(osc3Shape, (s + 5) % 8)});
         v.push_back({t + 100, paramEvent(osc3Shape, s)});  // waits for the running crossfade
       }
       // The last pass, at 0.57 s, already chose shape 7 for this oscillator, so this event asks
       // for the shape it already has.
       v.push_back({at(0.66, rate), paramEvent(osc1Shape, 7)});
       return v;
     }},
    {"self-oscillating resonance, cutoff sweep", 0.6,
     [](Engine& e) {
       e.setParameter(filterResonance, 1.0);
       e.setParameter(filterCutoff, 20.0);
     },
     [](double rate) {
       std::vector<Timed> v = {{0, noteEvent(true, 45)}, {at(0.3, rate), noteEvent(true, 57)}};
       const long end = at(0.6, rate);
       // The sweep is exponential: it starts at 20, the value set before the first sample, passes
       // about 632 halfway and stops just short of 20,000. The cast matters, since t / end in
       // integers would be 0 throughout.
       for (long t = 0; t < end; t += 64) v.push_back({t, paramEvent(filterCutoff, 20.0 * std::pow(1000.0, double(t) / end))});
       return v;
     }},
    {"mono lines with glide and retrigger", 0.75,
     [](Engine& e) {
       e.setParameter(keyboardMode, 1.0);
       e.setParameter(glideTime, 0.15);
       e.setParameter(monoRetrig, 1.0);
       e.setParameter(monoPriority, 1.0);  // Last
     },
     [](double rate) {
       // The held keys grow to 48, 60, 55 and shrink back to 48 under the first priority. Under
       // the second, 72 joins and 48 leaves, then 67 arrives below the held 72 and is left alone
       // when 72 goes. The last release leaves no key held.
       std::vector<Timed> v = {{0, noteEvent(true, 48)},
                               {at(0.1, rate), noteEvent(true, 60)},
                               {at(0.2, rate), noteEvent(true, 55)},
                               {at(0.25, rate), noteEvent(false, 55)},
                               {at(0.3, rate), noteEvent(false, 60)},
                               {at(0.35, rate), paramEvent(monoPriority, 0.0)},  // High
                               {at(0.4, rate), noteEvent(true, 72)},
                               {at(0.45, rate), noteEvent(false, 48)},
                               {at(0.5, rate), paramEvent(monoRetrig, 0.0)},
                               {at(0.55, rate), noteEvent(true, 67)},
                               {at(0.6, rate), noteEvent(false, 72)},
                               {at(0.65, rate), noteEvent(false, 67)}};
       return v;
     }},
    {"pitch bend, joystick and accent", 0.6,
     [](Engine& e) {
       e.setParameter(filterCutoff, 800.0);
       e.setParameter(filterEnvAmount, 24.0);
       e.setParameter(modDestination, 0.0);  // Pitch
       e.setParameter(modRate, 7.0);
     },
     [](double rate) {
       std::vector<Timed> v = {{0, noteEvent(true, 60, 1.0f)}, {at(0.1, rate), noteEvent(true, 64, -1.0f)},
                               {at(0.2, rate), noteEvent(true, 67, 0.5f, 1)}, {at(0.5, rate), noteEvent(false, 60)}};
       // Fifty passes 0.012 s apart span the whole 0.6 s. The three controls move at different
       // speeds and land 0, 3 and 5 samples into each pass, so their changes do not coincide.
       for (int k = 0; k < 50; ++k) {
         const long t = at(0.012 * k, rate);
         v.push_back({t, paramEvent(pitchBend, 5.0 * std::sin(0.3 * k))});
         v.push_back({t + 3, paramEvent(joystickMod, 0.5 + 0.5 * std::sin(0.17 * k))});
         v.push_back({t + 5, paramEvent(joystickCutoff, 0.5 + 0.5 * std::cos(0.23 * k))});
       }
       return v;
     }},
    {"take playing beside live notes", 1.0,
     [](Engine& e) {
       e.setParameter(seqSync, 0.0);
       e.setParameter(seqRate, 16.0);
       e.setParameter(sequenceLevel, 0.7);
       e.setParameter(seqOsc2Interval, 7.0);
       // The take is in place before the first event, which switches the sequencer to Play at
       // sample 0.
       e.recorder_.setTake(sixteenSteps());
     },
     [](double rate) {
       std::vector<Timed> v = {{0, paramEvent(seqMode, 1.0)}};
       // Each live note lasts 0.07 s and starts 0.13 s after the one before, so no two are held
       // together. The last note off falls at 1.0 s, the very end of the render.
       for (int k = 0; k < 8; ++k) {
         v.push_back({at(0.13 * k + 0.02, rate), noteEvent(true, 62 + k)});
         v.push_back({at(0.13 * k + 0.09, rate), noteEvent(false, 62 + k)});
       }
       return v;
     }},
    {"parameter automation every few samples", 0.3, noSetUp,
     [](double rate) {
       std::vector<Timed> v;
       for (int p : {41, 53, 58, 65, 70}) v.push_back({0, noteEvent(true, p)});
       const long end = at(0.3, rate);
       int k = 0;
       // Each pass puts events on t to t + 4 and the next starts at t + 5, so every sample has an
       // event and no stretch between events is longer than one sample.
       for (long t = 0; t < end; t += 5, ++k) {
         // x swings between 0 and 1, which bounds the values below: cutoff 100 to 8,100, fine tune
         // -150 to 150, output level -12 to 0.
         const double x = 0.5 + 0.5 * std::sin(0.01 * k);
         v.push_back({t, paramEvent(filterCutoff, 100.0 + 8000.0 * x)});
         v.push_back({t, paramEvent(filterResonance, x)});
         // Takes turns over three consecutive parameter ids starting at osc1Gain, so it depends on
         // their order in the enumeration.
         v.push_back({t + 1, paramEvent(osc1Gain + k % 3, x)});
         v.push_back({t + 2, paramEvent(fineTune, 300.0 * (x - 0.5))});
         v.push_back({t + 3, paramEvent(outputLevel, -12.0 * x)});
         v.push_back({t + 4, paramEvent(filterEnvAmount, 60.0 * x)});
         // 97 is one more than a multiple of 8, so each of these events moves on by one shape: k =
         // 0, 97 and 194 give 0, 1 and 2.
         if (k % 97 == 0) v.push_back({t, paramEvent(osc2Shape, k % 8)});
         if (k % 211 == 0) v.push_back({t, paramEvent(ampDecay, 0.05 + x)});
       }
       return v;
     }},
    {"voice stealing with more notes than voices", 0.6,
     [](Engine& e) { e.setParameter(ampRelease, 0.05); },
     [](double rate) {
       std::vector<Timed> v;
       for (int k = 0; k < 14; ++k) {
         v.push_back({at(0.03 * k, rate), noteEvent(true, 40 + 3 * k, 0.0f, static_cast<uint8_t>(k % 4 == 3))});
         // Only every third note is released, and its off must name the same part as its on. When
         // the fourteenth note arrives at 0.39 s, three have been released and ten earlier ones
         // are still held.
         if (k % 3 == 0) v.push_back({at(0.03 * k + 0.2, rate), noteEvent(false, 40 + 3 * k, 0.0f, static_cast<uint8_t>(k % 4 == 3))});
       }
       return v;
     }},
    // Envelopes that reach their sustain level and rest there for whole runs, through a sustain
    // change while they rest (one to zero) and releases.
    {"envelopes resting at their sustain levels", 0.6,
     [](Engine& e) {
       e.setParameter(ampDecay, 0.01);
       e.setParameter(filterDecay, 0.02);
       e.setParameter(ampSustain, 0.6);
       e.setParameter(filterSustain, 0.3);
       e.setParameter(filterEnvAmount, 36.0);
       e.setParameter(modDepth, 0.0);
     },
     [](double rate) {
       std::vector<Timed> v;
       for (int p : {45, 52, 57, 61, 64}) v.push_back({0, noteEvent(true, p)});
       // Both sustain levels change while the notes are held: this one drops to zero, the next
       // rises from 0.6 to 0.9.
       v.push_back({at(0.2, rate), paramEvent(filterSustain, 0.0)});
       v.push_back({at(0.3, rate), paramEvent(ampSustain, 0.9)});
       v.push_back({at(0.35, rate), noteEvent(false, 52)});
       v.push_back({at(0.45, rate), noteEvent(false, 45)});
       return v;
     }},
    // Runs of samples start at every event, and a voice's release may end at any internal sample
    // of one: notes at irregular distances, held for irregular times, released at once.
    {"short notes at irregular offsets", 0.5,
     [](Engine& e) {
       e.setParameter(ampRelease, 0.005);
       e.setParameter(filterEnvAmount, 30.0);
     },
     [](double) {
       std::vector<Timed> v;
       // Counted in samples and not seconds, which is why the rate goes unused: the offsets are
       // the same at every rate.
       long t = 3;
       for (int k = 0; k < 70; ++k) {
         const int p = 40 + (k * 7) % 40;
         v.push_back({t, noteEvent(true, p, k % 5 == 0 ? 0.5f : 0.0f)});
         // Notes last 17 to 227 samples and start 1 to 331 samples apart, so some overlap: the
         // first runs from 3 to 20 and the second starts at 4.
         v.push_back({t + 17 + (k * 29) % 211, noteEvent(false, p)});
         t += 1 + (k * 53) % 331;
       }
       return v;
     }},
};

// Reference and lane paths are cut into the same blocks, so block boundaries cannot account for a
// difference between them.
const std::vector<int> kBlockSizes = {61, 1, 7, 256, 517, 3, 1023};

// Renders a scenario through one path; false when the processor cannot run it.
bool render(const Scenario& s, double rate, RenderPath path, std::vector<float>& out) {
  Engine engine;
  // The order matters: prepare picks a render path itself, so the wanted one has to be set after
  // it.
  if (!engine.prepare(rate) || !engine.useRenderPath(path)) return false;
  s.setUp(engine);
  std::vector<float> right;
  out = test::renderTimetable(engine, s.events(rate), at(s.seconds, rate), kBlockSizes, right);
  // Left and right must match exactly, which lets the caller compare the left channel alone.
  EXPECT_EQ(out, right);
  return true;
}

struct SameSound : testing::TestWithParam<double> {};

TEST_P(SameSound, LanePathsStayWithinAMillionthOfTheReference) {
  const double rate = GetParam();
  for (const Scenario& s : kScenarios) {
    std::vector<float> reference;
    ASSERT_TRUE(render(s, rate, RenderPath::reference, reference));
    float loudest = 0.0f;
    for (float x : reference) {
      ASSERT_TRUE(std::isfinite(x)) << s.name;
      loudest = std::max(loudest, std::abs(x));
    }
    // Two silent renders would agree perfectly, so a scenario that makes no sound must fail here.
    EXPECT_GT(loudest, 0.01f) << s.name << ": the scenario should sound";
    for (RenderPath path : {RenderPath::lanesBaseline, RenderPath::lanesAvx2, RenderPath::lanesAvx512}) {
      std::vector<float> lanes;
      if (!render(s, rate, path, lanes)) continue;  // not on this processor
      // The loop below indexes the reference by the lane output's length, so unequal sizes must
      // stop the test first.
      ASSERT_EQ(lanes.size(), reference.size());
      double worst = 0.0;
      size_t where = 0;
      for (size_t i = 0; i < lanes.size(); ++i) {
        // This has to come before the comparison: a NaN deviation is not greater than worst and
        // would pass unnoticed.
        ASSERT_TRUE(std::isfinite(lanes[i])) << s.name << " at sample " << i;
        // Subtracting in double keeps float rounding out of a figure held against 1e-6.
        const double deviation = std::abs(double(lanes[i]) - double(reference[i]));
        if (deviation > worst) {
          worst = deviation;
          where = i;
        }
      }
      std::printf("  %-44s %6.0f Hz %-8s max deviation %.3g (sample %zu, peak %.3f)\n", s.name, rate,
                  pathName(path), worst, where, loudest);
      // Not fatal, so the remaining paths and scenarios still run and print their figures.
      EXPECT_LE(worst, 1e-6) << s.name << " at sample " << where;
    }
  }
}

// Test names may hold only letters, digits and underscores. The cast to int gives 44100Hz, where
// the double itself would print a decimal point.
INSTANTIATE_TEST_SUITE_P(Rates, SameSound, testing::Values(44100.0, 48000.0, 96000.0),
                         [](const testing::TestParamInfo<double>& p) { return std::to_string(int(p.param)) + "Hz"; });

TEST(RenderPathChoice, PrepareTakesTheFastestPathTheProcessorRuns) {
  Engine engine;
  EXPECT_EQ(engine.renderPath(), RenderPath::reference);  // before prepare
  ASSERT_TRUE(engine.prepare(48000));
  EXPECT_EQ(engine.renderPath(), bestRenderPath());
  // The baseline lanes are not in this chain: without AVX2 the expected choice is the reference,
  // although the baseline path is available too.
  const RenderPath best = renderPathAvailable(RenderPath::lanesAvx512) ? RenderPath::lanesAvx512
                          : renderPathAvailable(RenderPath::lanesAvx2) ? RenderPath::lanesAvx2
                                                                       : RenderPath::reference;
  EXPECT_EQ(bestRenderPath(), best);
  if (renderPathAvailable(RenderPath::lanesAvx512)) {
    EXPECT_TRUE(renderPathAvailable(RenderPath::lanesAvx2));
  }
  EXPECT_TRUE(renderPathAvailable(RenderPath::reference));
  EXPECT_TRUE(renderPathAvailable(RenderPath::lanesBaseline));
  EXPECT_EQ(laneKernel(RenderPath::reference), nullptr);
  EXPECT_NE(laneKernel(RenderPath::lanesBaseline), nullptr);
  for (RenderPath path : {RenderPath::lanesAvx2, RenderPath::lanesAvx512}) {
    // A lane kernel exists exactly when its path is available, so a null kernel and an unavailable
    // path mean the same thing.
    EXPECT_EQ(laneKernel(path) != nullptr, renderPathAvailable(path));
  }
  EXPECT_TRUE(engine.useRenderPath(RenderPath::reference));
  EXPECT_EQ(engine.renderPath(), RenderPath::reference);
  // The return value tells whether the switch was possible, so it must agree with availability on
  // any processor.
  EXPECT_EQ(engine.useRenderPath(RenderPath::lanesAvx2), renderPathAvailable(RenderPath::lanesAvx2));
}

}  // namespace
}  // namespace vessin
