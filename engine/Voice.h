// One of the five sound generators: three wavetable oscillators, a faint noise source, the ladder
// filter with its envelope and key tracking, and the amplifier envelope, rendered one internal
// sample at a time from the engine-wide values in VoiceShared.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/Envelope.h"
#include "engine/LadderFilter.h"
#include "engine/Wavetables.h"

namespace vessin {

/// Engine-wide values the voices read while they render: the parameter values, the current values
/// of the smoothed parameters, the modulation oscillator's outputs and the rate-dependent constants.
struct VoiceShared {
  const double* params_ = nullptr;         ///< plain value per ParamId
  const WavetableSet* tables_ = nullptr;
  double oscGain_[3] = {0.0, 0.0, 0.0};    ///< current smoothed oscillator gains
  double fineTuneSemitones_ = 0.0;       ///< current Fine Tune / 100
  double pitchBendSemitones_ = 0.0;
  double cutoffLog2Hz_ = 0.0;
  double resonance_ = 0.0;
  double envAmountSemitones_ = 0.0;
  double joystickCutoff_ = 0.0;
  double modPitchSemitones_ = 0.0;         ///< modulation oscillator outputs of this internal sample
  double modGain_ = 1.0;
  double modFilterOctaves_ = 0.0;
  double chorusDetuneSemitones_[3] = {0.0, 0.0, 0.0};  ///< added to oscillator 2 for Chorus Off, Slow, Fast
  double chorusLowerSemitones_[3] = {0.0, 0.0, 0.0};   ///< added to oscillator 3: 12 log2(1 - d)
  int32_t crossfadeLength_ = 1;            ///< internal samples of a shape change (5 ms)
  double internalRate_ = 96000.0;
  double noiseLevel_ = 8.680817527473289e-05;
  double keyTrackCoef_ = 0.0;              ///< 10 ms at the internal rate
  double partLevelCoef_ = 0.0;             ///< 5 ms
  double accentCoef_ = 0.0;                ///< 5 ms
};

struct Oscillator {
  double phase_ = 0.0;  ///< 0 <= phase < 1
  int32_t shape_ = 0;   ///< current shape
  int32_t previousShape_ = 0;
  int32_t targetShape_ = 0;
  int32_t crossfade_ = 0;  ///< internal samples of the running crossfade still to go

  /// The pitch whose phase increment is cached below (NaN: none yet).
  double cachedPitch_ = std::numeric_limits<double>::quiet_NaN();
  double increment_ = 0.0;
};

struct Voice {
  uint8_t active_ = 0;
  uint8_t gate_ = 0;
  int32_t note_ = -1;          ///< MIDI note the voice plays toward, -1 before its first note
  double glidedPitch_ = 0.0;   ///< semitones (MIDI scale) sounding now
  int32_t noteId_ = -1;
  double tuningCents_ = 0.0;
  uint8_t part_ = 0;           ///< 0 keyboard, 1 sequence
  uint64_t order_ = 0;         ///< the engine's voice order counter when the voice last started
  Oscillator osc_[3];
  Envelope amp_;
  Envelope filterEnv_;
  LadderFilter filter_;
  uint32_t noise_ = 0x9E3779B9u;  ///< xorshift state, never 0
  double keyTrackOctaves_ = 0.0;
  uint8_t keyTrackSet_ = 0;
  double partLevel_ = 1.0;
  double accentTarget_ = 0.0;
  double accent_ = 0.0;

  /// [main-thread] The state after prepare, for voice number k (0..4) at the internal rate.
  void reset(int k, double internalRate, const double* params);

  /// [audio-thread] A voice is held while it sounds with its key down.
  bool held() const { return active_ != 0 && gate_ != 0; }

  /// [audio-thread] Renders one internal sample of an active voice and returns it. No allocation.
  double render(const VoiceShared& shared);

  /// What one internal sample hands to the filter.
  struct FilterInput {
    double mix_;       ///< oscillators and noise
    double cutoffHz_;
    double feedback_;  ///< resonance feedback k
  };
  /// [audio-thread] render in two halves around the filter, so that the engine can run the five
  /// filters in step: everything before the filter ...
  FilterInput renderSource(const VoiceShared& shared);
  /// ... and, with the filter's output, the amplifier; returns the voice's sample.
  double renderAmp(double filtered, const VoiceShared& shared);

 private:
  friend struct VoiceLanes;  // the lane kernel's copy of the voice keeps the caches too

  // Caches of values that depend only on one input, recomputed when that input changes.
  double cachedKeyPitch_ = std::numeric_limits<double>::quiet_NaN();
  double cachedKeyTrack_ = 0.0;
  double cachedAccent_ = 0.0;
  double accentGain_ = 1.0;
  double cachedResonance_ = std::numeric_limits<double>::quiet_NaN();
  double feedback_ = 0.0;
};

}  // namespace vessin
