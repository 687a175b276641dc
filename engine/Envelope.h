// The voices' ADSR envelope: an attack that rises toward 1.3 and stops at 1, an exponential decay
// to the sustain level and an exponential release that ends below 1e-5.
#pragma once

#include <cmath>
#include <cstdint>

namespace vessin {

struct Envelope {
  enum Stage : int32_t { idle = 0, attack = 1, decay = 2, release = 3 };

  static constexpr double kAttackTarget = 1.3;  ///< the attack rises toward it and stops at 1
  static constexpr double kDecaySnap = 1e-12;   ///< a decay this close to the sustain level ends there
  static constexpr double kReleaseEnd = 1e-5;   ///< a release ends below it

  double rate_ = 96000.0;  ///< the internal rate, Hz
  double attack_ = 0.0;    ///< per-sample coefficients
  double decay_ = 0.0;
  double release_ = 0.0;
  double sustain_ = 0.0;   ///< sustain level 0..1
  double value_ = 0.0;
  int32_t stage_ = idle;

  /// [audio-thread] Sets the coefficients from the times in seconds and the sustain level; applies
  /// at once, also to a running stage.
  void setTimes(double attackSeconds, double decaySeconds, double sustain, double releaseSeconds) {
    // ln(1.3 / 0.3): rising toward 1.3 from 0 reaches 1 after exactly the attack time.
    attack_ = 1.0 - std::exp(-1.0 / (attackSeconds / 1.4663370687934272 * rate_));
    // ln(1000): after the time, 1/1000 of the distance remains (-60 dB).
    decay_ = 1.0 - std::exp(-1.0 / (decaySeconds / 6.907755278982137 * rate_));
    release_ = 1.0 - std::exp(-1.0 / (releaseSeconds / 6.907755278982137 * rate_));
    sustain_ = sustain;
  }

  /// [audio-thread] Attack from wherever the value stands.
  void gateOn() { stage_ = attack; }
  /// [audio-thread] Release, unless idle.
  void gateOff() {
    if (stage_ != idle) stage_ = release;
  }

  /// [audio-thread] One internal sample.
  void step() {
    switch (stage_) {
      case attack:
        value_ += (kAttackTarget - value_) * attack_;
        if (value_ >= 1.0) {
          value_ = 1.0;
          stage_ = decay;
        }
        break;
      case decay:
        value_ += (sustain_ - value_) * decay_;
        if (std::abs(sustain_ - value_) < kDecaySnap) value_ = sustain_;
        break;
      case release:
        value_ += (0.0 - value_) * release_;
        if (value_ < kReleaseEnd) {
          value_ = 0.0;
          stage_ = idle;
        }
        break;
      default: break;
    }
  }
};

}  // namespace vessin
