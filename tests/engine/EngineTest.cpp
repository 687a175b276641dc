// The engine seam: prepare and its refusals, parameter calls, the block's event timing and the
// output it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/Engine.h"

namespace vessin {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The cast to int16_t keeps out-of-range pitches such as -1, 128 and 300 as they are, so the
// engine itself has to turn them down. Velocity is set because a default event carries 0.
EngineEvent noteOn(int offset, int pitch, int32_t id = -1) {
  EngineEvent e;
  e.offset_ = offset;
  e.kind_ = EngineEvent::noteOn;
  e.pitch_ = static_cast<int16_t>(pitch);
  e.noteId_ = id;
  e.velocity_ = 0.8f;
  return e;
}

// Leaves kind_ at its default, so this helper works only while a default event is a parameter
// change; DefaultEntry pins that default to 2.
EngineEvent param(int offset, int32_t id, double value) {
  EngineEvent e;
  e.offset_ = offset;
  e.paramId_ = id;
  e.value_ = value;
  return e;
}

// Adds the flags up, which gives a count of voices as long as active_ holds 0 or 1.
int activeVoices(const Engine& engine) {
  int n = 0;
  for (const Voice& v : engine.voiceBank().voices_) n += v.active_;
  return n;
}

// The helpers above fill in only the fields they need and lean on these defaults for the rest, so
// a changed default would alter the events of the tests below.
TEST(EngineEvent, DefaultEntry) {
  const EngineEvent e;
  EXPECT_EQ(e.offset_, 0);
  EXPECT_EQ(e.kind_, 2);
  EXPECT_EQ(e.pitch_, 0);
  EXPECT_EQ(e.noteId_, -1);
  EXPECT_EQ(e.tuningCents_, 0.0f);
  EXPECT_EQ(e.velocity_, 0.0f);
  EXPECT_EQ(e.part_, 0);
  EXPECT_EQ(e.accent_, 0.0f);
  EXPECT_EQ(e.paramId_, 17);
  EXPECT_EQ(e.value_, 0.0);
}

TEST(Engine, LatencyPerRate) {
  struct Case {
    double rate;
    int32_t latency;
    long reported;
  };
  // latency_ counts samples at twice the host rate and equals the decimator centre that
  // HalfBandDecimatorTest expects for the same rate. Halving gives a half sample, which lround
  // takes away from zero: 65 gives 32.5 and then 33, 39 gives 19.5 and then 20.
  for (const Case c : {Case{44100, 65, 33}, Case{48000, 39, 20}, Case{96000, 11, 6}}) {
    Engine engine;
    ASSERT_TRUE(engine.prepare(c.rate));
    EXPECT_EQ(engine.latency_, c.latency);
    EXPECT_EQ(std::lround(0.5 * engine.latency_), c.reported);
    EXPECT_EQ(engine.sampleRate(), c.rate);
  }
}

TEST(Engine, PrepareRefusesRatesThatAreNotFiniteAndPositive) {
  Engine engine;
  ASSERT_TRUE(engine.prepare(48000));
  // A successful prepare puts parameters back to their defaults, so a refusal has to come before
  // that reset for this value to survive.
  engine.setParameter(osc1Gain, 0.25);
  for (double bad : {0.0, -48000.0, kNaN, kInf, -kInf}) {
    EXPECT_FALSE(engine.prepare(bad)) << bad;
    EXPECT_EQ(engine.sampleRate(), 48000.0);
    EXPECT_EQ(engine.latency_, 39);
    EXPECT_EQ(engine.params_[osc1Gain], 0.25);
  }
  // With no earlier rate to keep, a refused first call leaves the engine unprepared.
  Engine fresh;
  EXPECT_FALSE(fresh.prepare(kNaN));
  EXPECT_FALSE(fresh.prepared());
}

TEST(Engine, PrepareResetsParametersToTheirDefaults) {
  Engine engine;
  ASSERT_TRUE(engine.prepare(48000));
  engine.setParameter(filterCutoff, 300.0);
  ASSERT_TRUE(engine.prepare(44100));
  for (int id = 0; id < kParamCount; ++id) EXPECT_EQ(engine.params_[id], paramTable[id].default_) << id;
}

TEST(Engine, SetParameterClampsRoundsAndIgnoresBadCalls) {
  Engine engine;
  ASSERT_TRUE(engine.prepare(48000));
  double before[kParamCount];
  std::copy(std::begin(engine.params_), std::end(engine.params_), before);
  // The first three pairs have ids the engine ignores although their values are finite; the others
  // have values that are not finite. Infinity is dropped, not clamped to the end of the range as
  // 100.0 is below. Comparing the whole array also catches a write that lands on another
  // parameter.
  for (const auto& [id, value] : {std::pair{22, 0.5}, {54, 1.0}, {-1, 1.0}, {3, kNaN}, {3, kInf}, {17, -kInf}}) {
    engine.setParameter(id, value);
    for (int k = 0; k < kParamCount; ++k) ASSERT_EQ(engine.params_[k], before[k]) << id << " " << value;
  }
  struct Case {
    int32_t id;
    double value, stored;
  };
  // Stepped parameters round halves away from zero, so 0.5 is stored as 1 and -0.5 as -1. The
  // range still holds after rounding: chorus at 2.5 ends at its top value, 2, and not at 3.
  const Case cases[] = {
      {osc1Gain, 100.0, 1.0}, {chorus, 2.5, 2.0}, {chorus, 1.4, 1.0},    {keyboardMode, 0.5, 1.0},
      {chorus, -3.0, 0.0},    {osc2Interval, -0.5, -1.0}, {filterCutoff, 1.0, 20.0},
  };
  for (const Case& c : cases) {
    engine.setParameter(c.id, c.value);
    EXPECT_EQ(engine.params_[c.id], c.stored) << c.id << " " << c.value;
  }
}

TEST(Engine, UnpreparedEngineAppliesEventsAndWritesZeros) {
  Engine engine;
  const EngineEvent events[] = {param(0, filterCutoff, 1000.0), noteOn(3, 60)};
  // Filled with ones so that the zeros checked below must have been written by process.
  std::vector<float> left(64, 1.0f), right(64, 1.0f);
  engine.process(events, 2, left.data(), right.data(), 64, nullptr);
  EXPECT_EQ(engine.params_[filterCutoff], 1000.0);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(left[i], 0.0f);
    ASSERT_EQ(right[i], 0.0f);
  }
}

TEST(Engine, NoSamplesStillAppliesEvents) {
  Engine engine;
  ASSERT_TRUE(engine.prepare(48000));
  const EngineEvent events[] = {param(0, osc1Gain, 0.1), param(5, osc1Gain, 0.3), noteOn(9, 64)};
  // With no samples every offset is at or past the end of the block, yet the events still apply in
  // order, so 0.3 replaces 0.1. The null outputs are acceptable here because nothing is written.
  engine.process(events, 3, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(engine.params_[osc1Gain], 0.3);
  EXPECT_EQ(activeVoices(engine), 1);
}

TEST(Engine, EventsApplyAtTheirSample) {
  Engine engine;
  ASSERT_TRUE(engine.prepare(48000));
  constexpr int kBlock = 512;
  std::vector<float> left(kBlock), right(kBlock);
  // A note at offset k: exact zeros before k, sound after; left and right bitwise equal.
  for (const int k : {0, 1, 7, 300}) {
    SCOPED_TRACE(k);
    // Preparing again silences the note left sounding by the previous offset; without it the
    // samples before k would not be zero.
    ASSERT_TRUE(engine.prepare(48000));
    const EngineEvent e = noteOn(k, 60);
    engine.process(&e, 1, left.data(), right.data(), kBlock, nullptr);
    bool sounded = false;
    for (int i = 0; i < kBlock; ++i) {
      ASSERT_TRUE(std::isfinite(left[i]));
      // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal.
      ASSERT_EQ(std::memcmp(&left[i], &right[i], sizeof(float)), 0);
      if (i < k) {
        ASSERT_EQ(left[i], 0.0f) << i;
      }
      sounded = sounded || left[i] != 0.0f;
    }
    EXPECT_TRUE(sounded);
  }
  // Negative offsets apply at sample 0, offsets at or past the end after the last sample, in
  // this block and not the next.
  ASSERT_TRUE(engine.prepare(48000));
  const EngineEvent late[] = {param(-20, osc2Gain, 0.2), param(kBlock, osc1Gain, 0.1), param(kBlock, osc1Gain, 0.4),
                              noteOn(kBlock + 100, 60)};
  engine.process(late, 4, left.data(), right.data(), kBlock, nullptr);
  EXPECT_EQ(engine.params_[osc2Gain], 0.2);
  EXPECT_EQ(engine.params_[osc1Gain], 0.4);  // the later of two at one offset wins
  EXPECT_EQ(activeVoices(engine), 1);
  // The note became active only after the last sample, so none of it may be heard in this block.
  for (float s : left) ASSERT_EQ(s, 0.0f);
}

TEST(Engine, IgnoresNotesOutsideTheKeyboardAndUnknownKinds) {
  Engine engine;
  ASSERT_TRUE(engine.prepare(48000));
  EngineEvent events[] = {noteOn(0, -1), noteOn(0, 128), noteOn(0, 300), noteOn(0, 60)};
  // Pitch 60 is playable, so only the unknown kind can keep this fourth event from starting a
  // voice.
  events[3].kind_ = 7;
  engine.process(events, 4, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(activeVoices(engine), 0);
}

TEST(Engine, NonFiniteTuningAndAccentKeepTheOutputFinite) {
  Engine engine;
  ASSERT_TRUE(engine.prepare(48000));
  EngineEvent events[] = {noteOn(0, 60), noteOn(0, 64), noteOn(0, 67)};
  events[0].tuningCents_ = std::numeric_limits<float>::quiet_NaN();
  events[1].accent_ = std::numeric_limits<float>::infinity();
  events[2].tuningCents_ = -std::numeric_limits<float>::infinity();
  events[2].part_ = 1;
  std::vector<float> left(4096), right(4096);
  engine.process(events, 3, left.data(), right.data(), 4096, nullptr);
  // The buffers are reused, so the loop below reads the fifth block, samples 16,384 to 20,479. A
  // NaN that had entered recursive state such as the filter's would still show there.
  for (int b = 0; b < 4; ++b) engine.process(nullptr, 0, left.data(), right.data(), 4096, nullptr);
  bool sounded = false;
  for (float s : left) {
    ASSERT_TRUE(std::isfinite(s));
    sounded = sounded || s != 0.0f;
  }
  EXPECT_TRUE(sounded);
}

TEST(Engine, RateWithOnlySilentTablesRendersSilence) {
  Engine engine;
  ASSERT_TRUE(engine.prepare(10.0));  // 0.45 x 10 Hz lies below every table's next note
  const EngineEvent e = noteOn(0, 60);
  std::vector<float> left(256), right(256);
  engine.process(&e, 1, left.data(), right.data(), 256, nullptr);
  for (float s : left) ASSERT_EQ(s, 0.0f);
}

TEST(Engine, BusyPatchStaysFiniteAndBounded) {
  // Full resonance, deep envelope and modulation, extreme pitch settings, all five voices.
  Engine engine;
  ASSERT_TRUE(engine.prepare(44100));
  std::vector<EngineEvent> events = {param(0, filterResonance, 1.0), param(0, filterEnvAmount, 96.0),
                                     param(0, modDepth, 1.0),        param(0, modDestination, 2.0),
                                     param(0, osc1Octave, 1.0),      param(0, transpose, 12.0),
                                     param(0, fineTune, 300.0),      param(0, pitchBend, 5.0)};
  // Pitches 100, 106, 112, 118 and 124, high but inside the keyboard. The notes follow the
  // parameter changes at the same offset, so they start with the patch already set.
  for (int k = 0; k < 5; ++k) events.push_back(noteOn(0, 100 + 6 * k));
  std::vector<float> left(1024), right(1024);
  float peak = 0.0f;
  for (int b = 0; b < 100; ++b) {
    // Events go in with the first block only and no note is released, so the voices are held for
    // 102,400 samples, about 2.3 s.
    engine.process(b == 0 ? events.data() : nullptr, b == 0 ? static_cast<int>(events.size()) : 0, left.data(),
                   right.data(), 1024, nullptr);
    for (float s : left) {
      // This has to come before the peak is updated: std::max(peak, NaN) returns peak and would
      // hide the bad sample.
      ASSERT_TRUE(std::isfinite(s));
      peak = std::max(peak, std::abs(s));
    }
  }
  EXPECT_GT(peak, 0.0f);
  // A loose ceiling that catches a runaway resonance, not a statement of the normal output level.
  EXPECT_LT(peak, 8.0f);
}

}  // namespace
}  // namespace vessin
