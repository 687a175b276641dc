// The voice seam: envelopes, oscillator pitches with chorus and bend, shape crossfades, glide and
// accent, rendered one internal sample at a time from hand-set engine values.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/VoiceBank.h"
#include "params/ParamTable.h"

namespace vessin {
namespace {

constexpr double kInternalRate = 96000.0;  // a 48,000 Hz host

// Drives voices without an Engine: the bank allocates them, and shared_ carries the values every
// render call reads. A test that changes a parameter must also refresh whatever was copied from
// it.
class VoiceTest : public testing::Test {
 protected:
  // One table set serves the whole suite, since the tests only read it and a build per test would
  // be wasted work.
  static void SetUpTestSuite() {
    tables_ = new WavetableSet;
    buildWavetables(*tables_, 48000.0);
  }
  static void TearDownTestSuite() {
    delete tables_;
    tables_ = nullptr;
  }
  void SetUp() override {
    for (int id = 0; id < kParamCount; ++id) params_[id] = paramTable[id].default_;
    bank_.reset(kInternalRate, params_);
    // Refers to the fixture's array, so later writes to params_ reach the voices; the oscillator
    // gains below are copies and do not follow.
    shared_.params_ = params_;
    shared_.tables_ = tables_;
    for (int o = 0; o < 3; ++o) shared_.oscGain_[o] = params_[osc1Gain + o];
    shared_.cutoffLog2Hz_ = std::log2(20000.0);
    shared_.crossfadeLength_ = 480;
    shared_.internalRate_ = kInternalRate;
    // One-pole smoothing with a 10 ms time constant: 960 samples, so each step covers about
    // 0.00104 of the remaining distance.
    shared_.keyTrackCoef_ = 1.0 - std::exp(-1.0 / (0.01 * kInternalRate));
    shared_.partLevelCoef_ = shared_.accentCoef_ = 1.0 - std::exp(-1.0 / (0.005 * kInternalRate));
    // Index 2 is the Fast chorus setting. The ratios 1.0078 and 0.9922 become about +0.1345 and
    // -0.1356 semitones, so the lower offset is not simply the upper one negated.
    shared_.chorusDetuneSemitones_[2] = 12.0 * std::log2(1.0078);
    shared_.chorusLowerSemitones_[2] = 12.0 * std::log2(1.0 - 0.0078);
    setEnvelopes();
  }
  // Times are handed to each envelope here, so call this again after changing an envelope
  // parameter.
  void setEnvelopes() {
    for (Voice& v : bank_.voices_) {
      v.amp_.setTimes(params_[ampAttack], params_[ampDecay], params_[ampSustain], params_[ampRelease]);
      v.filterEnv_.setTimes(params_[filterAttack], params_[filterDecay], params_[filterSustain], params_[filterRelease]);
    }
  }
  // Falls back to voice 0 when no held voice matches, so the reference is valid even if the note
  // was not allocated.
  Voice& start(int pitch, int part = 0, double accent = 0.0) {
    bank_.noteOn(pitch, -1, 0.0, accent, part, params_);
    for (Voice& v : bank_.voices_) {
      if (v.held() && v.note_ == pitch && v.part_ == part) return v;
    }
    return bank_.voices_[0];
  }
  // Renders n internal samples of a voice; returns how many it took to meet the condition, or -1.
  template <class Done>
  int renderUntil(Voice& v, int n, Done done) {
    // The condition is tested after each render, so the count includes the sample that met it. A
    // condition that stays false renders exactly n samples.
    for (int i = 1; i <= n; ++i) {
      v.render(shared_);
      if (done()) return i;
    }
    return -1;
  }

  static WavetableSet* tables_;
  double params_[kParamCount];
  VoiceBank bank_;
  VoiceShared shared_;
};

WavetableSet* VoiceTest::tables_ = nullptr;

TEST_F(VoiceTest, AttackReachesOneAfterItsTime) {
  Voice& v = start(60);
  // 0.005 s at 96,000 internal samples per second: 480 samples.
  const int n = renderUntil(v, 1000, [&] { return v.amp_.stage_ == Envelope::decay; });
  EXPECT_NEAR(n, 480, 1);
  EXPECT_EQ(v.amp_.value_, 1.0);
}

TEST_F(VoiceTest, HeldNoteWithoutSustainStaysActive) {
  params_[ampSustain] = 0.0;
  setEnvelopes();
  Voice& v = start(60);
  renderUntil(v, 3 * 96000, [] { return false; });
  EXPECT_TRUE(v.active_);
  EXPECT_LT(v.amp_.value_, 1e-6);
}

TEST_F(VoiceTest, ReleaseEndsTheVoice) {
  Voice& v = start(60);
  // Skips the attack so that the release starts from exactly 1, the level the expected time is
  // worked out from.
  v.amp_.stage_ = Envelope::decay;
  v.amp_.value_ = 1.0;
  bank_.noteOff(60, -1, 0, params_);
  // From 1 with 0.5 s: below 1e-5 after 0.5 x ln(1e5) / ln(1000) = 0.8333 s.
  const int n = renderUntil(v, 2 * 96000, [&] { return v.active_ == 0; });
  EXPECT_NEAR(n / kInternalRate, 0.5 * std::log(1e5) / std::log(1000.0), 2.0 / kInternalRate);
  EXPECT_EQ(v.amp_.stage_, Envelope::idle);
}

TEST_F(VoiceTest, ChorusAndBendSetTheOscillatorPitches) {
  params_[chorus] = 2;  // Fast
  shared_.pitchBendSemitones_ = 2.0;
  Voice& keys = start(60);
  Voice& seq = start(48, 1);
  keys.render(shared_);
  seq.render(shared_);
  for (const Voice* v : {&keys, &seq}) {
    EXPECT_NEAR(v->osc_[1].increment_ / v->osc_[0].increment_, 1.0078, 1e-12);
    EXPECT_NEAR(v->osc_[2].increment_ / v->osc_[0].increment_, 0.9922, 1e-12);
  }
  // Bend moves the keyboard voice only.
  EXPECT_NEAR(keys.osc_[0].increment_, noteToHz(62.0) / kInternalRate, 1e-15);
  EXPECT_NEAR(seq.osc_[0].increment_, noteToHz(48.0) / kInternalRate, 1e-15);
}

TEST_F(VoiceTest, ShapeChangesCrossfadeOneAtATime) {
  Voice& v = start(60);
  Oscillator& osc = v.osc_[0];
  osc.targetShape_ = 7;
  v.render(shared_);
  EXPECT_EQ(osc.shape_, 7);
  EXPECT_EQ(osc.previousShape_, 5);
  // The render that starts the crossfade also uses up its first sample: 480 becomes 479.
  EXPECT_EQ(osc.crossfade_, 479);
  osc.targetShape_ = 2;  // waits until the first crossfade is done
  renderUntil(v, 479, [] { return false; });
  EXPECT_EQ(osc.shape_, 7);
  EXPECT_EQ(osc.crossfade_, 0);
  v.render(shared_);
  EXPECT_EQ(osc.shape_, 2);
  EXPECT_EQ(osc.previousShape_, 7);
}

TEST_F(VoiceTest, GlideMovesAnOctavePerGlideTime) {
  params_[keyboardMode] = 1;
  params_[glideTime] = 0.5;
  for (const int jump : {12, 24}) {
    SCOPED_TRACE(jump);
    Voice& v = start(48);
    bank_.noteOff(48, -1, 0, params_);
    start(48 + jump);
    // Exact equality works as the end test only because the glide lands on its target instead of
    // approaching it.
    const int n = renderUntil(v, 3 * 96000, [&] { return v.glidedPitch_ == 48.0 + jump; });
    EXPECT_NEAR(n / kInternalRate, 0.5 * jump / 12.0, 2.0 / kInternalRate);
    bank_.noteOff(48 + jump, -1, 0, params_);
    // The first pass ends at pitch 60; back at 48, the second glide covers its full 24 semitones,
    // 1 s at 0.5 s per octave.
    v.glidedPitch_ = 48.0;
  }
}

TEST_F(VoiceTest, AccentShiftsCutoffEnvelopeDepthAndLevel) {
  shared_.cutoffLog2Hz_ = std::log2(500.0);
  struct Probe {
    double cutoff, level;
  };
  const auto probe = [&](double accent, double envAmount) {
    // A fresh bank for every probe keeps the smoothed state of earlier notes out of the
    // comparison.
    SetUp();
    // Must follow SetUp, which puts the cutoff back to 20,000 Hz. From 500 Hz the largest shift, 3
    // octaves, reaches 4,000 Hz.
    shared_.cutoffLog2Hz_ = std::log2(500.0);
    shared_.envAmountSemitones_ = envAmount;
    Voice& v = start(60, 1, accent);
    v.filterEnv_.stage_ = Envelope::decay;  // hold the filter envelope at 1
    v.filterEnv_.value_ = 1.0;
    v.filterEnv_.sustain_ = 1.0;
    v.amp_.stage_ = Envelope::decay;
    v.amp_.value_ = 1.0;
    v.amp_.sustain_ = 1.0;
    const Voice::FilterInput in = v.renderSource(shared_);
    // Feeding 1.0 in place of the filter output makes the result the voice's gain itself.
    const double y = v.renderAmp(1.0, shared_);
    return Probe{std::log2(in.cutoffHz_), y};
  };
  const Probe flat = probe(0.0, 0.0);
  const Probe up = probe(1.0, 0.0);
  const Probe down = probe(-1.0, 0.0);
  // Checked on the very first sample, so a new voice has to start at its accent, not ramp towards
  // it.
  EXPECT_NEAR(up.cutoff - flat.cutoff, 0.5, 1e-12);
  EXPECT_NEAR(down.cutoff - flat.cutoff, -0.5, 1e-12);
  EXPECT_NEAR(20.0 * std::log10(up.level / flat.level), 3.0, 1e-9);
  EXPECT_NEAR(20.0 * std::log10(down.level / flat.level), -3.0, 1e-9);
  // 24 semitones of envelope: 2 octaves, a quarter more with the accent.
  EXPECT_NEAR(probe(0.0, 24.0).cutoff - flat.cutoff, 2.0, 1e-12);
  // Subtracting the accented probe without envelope removes the accent's own half octave, leaving
  // 2 x 1.25 = 2.5 octaves.
  EXPECT_NEAR(probe(1.0, 24.0).cutoff - up.cutoff, 2.5, 1e-12);
}

}  // namespace
}  // namespace vessin
