// Rendering of one voice sample: glide, oscillator pitches and shape crossfades, key tracking,
// accent, the filter's cutoff, noise, the ladder filter and the amplifier.
#include "engine/Voice.h"

#include <cmath>

#include "params/ParamTable.h"

namespace vessin {
namespace {

// Multiples of this fraction, wrapped to 0..1, stay well spread, so reset can give every
// oscillator its own start phase.
constexpr double kGoldenFraction = 0.6180339887498949;
const double kLog2MaxCutoff = std::log2(20000.0);
const double kLog2JoystickSpan = std::log2(1000.0);

double frac(double x) { return x - std::floor(x); }

// The filter's key tracking in octaves for an oscillator 1 pitch: 1.16 at middle C, 1.77 at 440 Hz,
// approaching 4.31 at the top.
double keyTrackFor(double pitch) {
  const double n = 16.0 * std::max(0.0, noteToHz(clampNote(pitch)));
  // Guards the division by n in the next expression.
  if (n <= 0.0) return 0.0;
  return n * 0.00011550000000000002 * (1.0 - std::exp(-0.5 / (3.3e-5 * n))) / 0.40559410801963985;
}

}  // namespace

// Caches are set to NaN, or to a matching pair such as accent 0 with gain 1, so the first render
// never uses a stale value.
void Voice::reset(int k, double internalRate, const double* params) {
  (void)params;
  active_ = 0;
  gate_ = 0;
  note_ = -1;
  glidedPitch_ = 0.0;
  noteId_ = -1;
  tuningCents_ = 0.0;
  part_ = 0;
  order_ = 0;
  for (int o = 0; o < 3; ++o) {
    Oscillator& osc = osc_[o];
    // The multiplier runs from 1 to 15 over the five voices: voice 0 starts its oscillators at
    // about 0.618, 0.236 and 0.854.
    osc.phase_ = frac((3 * k + o + 1) * kGoldenFraction);
    osc.shape_ = osc.previousShape_ = osc.targetShape_ = static_cast<int32_t>(paramTable[osc1Shape + o].default_);
    osc.crossfade_ = 0;
    // NaN compares unequal to every pitch, which forces the increment to be computed on the first
    // sample. A new internal rate relies on this too, since the cache checks only the pitch.
    osc.cachedPitch_ = std::numeric_limits<double>::quiet_NaN();
    osc.increment_ = 0.0;
  }
  for (Envelope* e : {&amp_, &filterEnv_}) {
    e->rate_ = internalRate;
    e->value_ = 0.0;
    e->stage_ = Envelope::idle;
  }
  filter_.prepare(internalRate);
  // The odd constant times 1..5 cannot wrap to 0, a state xorshift would never leave.
  noise_ = static_cast<uint32_t>(0x9E3779B9u * static_cast<uint32_t>(k + 1));
  keyTrackOctaves_ = 0.0;
  keyTrackSet_ = 0;
  partLevel_ = 1.0;
  accentTarget_ = 0.0;
  accent_ = 0.0;
  cachedKeyPitch_ = std::numeric_limits<double>::quiet_NaN();
  cachedKeyTrack_ = 0.0;
  cachedAccent_ = 0.0;
  accentGain_ = 1.0;
  cachedResonance_ = std::numeric_limits<double>::quiet_NaN();
  feedback_ = 0.0;
}

double Voice::render(const VoiceShared& sh) {
  const FilterInput in = renderSource(sh);
  return renderAmp(filter_.process(in.mix_, in.cutoffHz_, in.feedback_), sh);
}

Voice::FilterInput Voice::renderSource(const VoiceShared& sh) {
  const double* p = sh.params_;
  const double rate = sh.internalRate_;

  // Glide at a constant rate of one octave per glide time.
  const double target = note_;
  if (glidedPitch_ != target) {
    // With a glide time of 0.5 s at 96000 Hz the step is 12 / 48000 = 0.00025 semitones, so an
    // octave takes 48000 samples. The lower bound keeps the divisor above zero.
    const double step = 12.0 / (std::max(0.0011, p[glideTime]) * rate);
    // Landing exactly on the target stops the pitch from stepping back and forth around it.
    if (std::abs(target - glidedPitch_) <= step) {
      glidedPitch_ = target;
    } else {
      glidedPitch_ += glidedPitch_ < target ? step : -step;
    }
  }

  const bool keyboard = part_ == 0;
  const double base = glidedPitch_ + tuningCents_ / 100.0 + sh.fineTuneSemitones_ +
                      (keyboard ? sh.pitchBendSemitones_ : 0.0) + p[transpose] + sh.modPitchSemitones_;
  const int chorusIndex = static_cast<int>(p[chorus]);
  double pitch[3];
  pitch[0] = base + 12.0 * p[osc1Octave];
  pitch[1] = base + 12.0 * p[osc2Octave] + (keyboard ? p[osc2Interval] : p[seqOsc2Interval]) +
             sh.chorusDetuneSemitones_[chorusIndex];
  pitch[2] = base + 12.0 * p[osc3Octave] + (keyboard ? p[osc3Interval] : p[seqOsc3Interval]) +
             sh.chorusLowerSemitones_[chorusIndex];

  double mix = 0.0;
  for (int o = 0; o < 3; ++o) {
    Oscillator& osc = osc_[o];
    // A new target waits until the running crossfade has ended, because only two shapes can be
    // blended at once.
    if (osc.crossfade_ == 0 && osc.shape_ != osc.targetShape_) {
      osc.previousShape_ = osc.shape_;
      osc.shape_ = osc.targetShape_;
      osc.crossfade_ = sh.crossfadeLength_;
    }
    double s = readWavetable(*sh.tables_, osc.shape_, pitch[o], osc.phase_);
    if (osc.crossfade_ > 0) {
      // The weight of the old shape starts at 1 and falls to 1 / crossfadeLength_, so the change
      // begins without a jump. Both shapes are read at the same phase.
      const double w = static_cast<double>(osc.crossfade_) / sh.crossfadeLength_;
      s = s * (1.0 - w) + readWavetable(*sh.tables_, osc.previousShape_, pitch[o], osc.phase_) * w;
      osc.crossfade_ -= 1;
    }
    mix += s * sh.oscGain_[o];
    if (pitch[o] != osc.cachedPitch_) {
      osc.cachedPitch_ = pitch[o];
      osc.increment_ = noteToHz(clampNote(pitch[o])) / rate;
    }
    osc.phase_ += osc.increment_;
    osc.phase_ -= std::floor(osc.phase_);
  }

  // Key tracking follows oscillator 1's full pitch, smoothed over 10 ms after its first value.
  if (pitch[0] != cachedKeyPitch_) {
    cachedKeyPitch_ = pitch[0];
    cachedKeyTrack_ = keyTrackFor(pitch[0]);
  }
  // The first sample after reset takes the key tracking directly instead of sweeping up from 0.
  if (keyTrackSet_ == 0) {
    keyTrackOctaves_ = cachedKeyTrack_;
    keyTrackSet_ = 1;
  } else {
    keyTrackOctaves_ += (cachedKeyTrack_ - keyTrackOctaves_) * sh.keyTrackCoef_;
  }

  if (accentTarget_ != accent_) {
    const double next = accent_ + (accentTarget_ - accent_) * sh.accentCoef_;
    // Snapping to the target ends the exponential approach, so the comparisons with accent_ settle
    // and renderAmp stops recomputing its power.
    accent_ = std::abs(accentTarget_ - next) < 1e-12 ? accentTarget_ : next;
  }

  filterEnv_.step();
  // The sum is log2 of the cutoff in Hz. The 20 kHz cap covers only the cutoff and joystick part;
  // the other terms add on top. A full accent adds half an octave and deepens the envelope by a
  // quarter.
  const double cutoffOctaves = keyTrackOctaves_ +
                               std::min(kLog2MaxCutoff, sh.cutoffLog2Hz_ + sh.joystickCutoff_ * kLog2JoystickSpan) +
                               (1.0 + 0.25 * accent_) * sh.envAmountSemitones_ * filterEnv_.value_ / 12.0 +
                               sh.modFilterOctaves_ + 0.5 * accent_;

  mix *= 0.25;
  noise_ ^= noise_ << 13;
  noise_ ^= noise_ >> 17;
  noise_ ^= noise_ << 5;
  // Maps the 32-bit state to the range -1 to 1 before scaling. Noise joins after the factor 0.25,
  // so that factor leaves its level alone.
  mix += (static_cast<double>(noise_) / 2147483648.0 - 1.0) * sh.noiseLevel_;

  if (sh.resonance_ != cachedResonance_) {
    cachedResonance_ = sh.resonance_;
    // Example: resonance 0.5 gives 4 * 0.5 / 1.5 / 0.4737, about 2.81.
    const double r = std::min(1.0, std::max(0.0, sh.resonance_));
    feedback_ = 4.0 * r / (1.0 + r) / 0.4736842105263158;  // 0 to 4.2222
  }
  return {mix, std::exp2(cutoffOctaves), feedback_};
}

double Voice::renderAmp(double y, const VoiceShared& sh) {
  const double* p = sh.params_;
  const bool keyboard = part_ == 0;
  amp_.step();
  // The voice frees itself here, once its amplifier envelope reaches idle; this last sample is
  // still returned.
  if (amp_.stage_ == Envelope::idle) active_ = 0;

  // A sounding voice can be taken over by the other part, so the level moves smoothly to that
  // part's setting.
  const double levelTarget = keyboard ? p[keyboardLevel] : p[sequenceLevel];
  if (partLevel_ != levelTarget) {
    const double next = partLevel_ + (levelTarget - partLevel_) * sh.partLevelCoef_;
    partLevel_ = std::abs(levelTarget - next) < 1e-12 ? levelTarget : next;
  }

  if (accent_ != cachedAccent_) {
    cachedAccent_ = accent_;
    // Accent 1 raises the level by 3 dB, a factor of about 1.41.
    accentGain_ = accent_ == 0.0 ? 1.0 : std::pow(10.0, 3.0 * accent_ / 20.0);
  }
  // The factor 4 undoes the 0.25 applied to the oscillators ahead of the filter.
  return y * 4.0 * amp_.value_ * partLevel_ * sh.modGain_ * accentGain_;
}

}  // namespace vessin
