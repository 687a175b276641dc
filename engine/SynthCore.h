// Everything of the engine's sound but the take recorder: the wavetables, the parameter values and
// their smoothing, the modulation oscillator, the voices with their note handling (rendered by the
// lane kernel or by the reference code), and the half-band decimator that turns two internal
// samples into one output sample.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/HalfBandDecimator.h"
#include "engine/VoiceBank.h"
#include "engine/VoiceKernel.h"
#include "engine/VoiceLanes.h"
#include "engine/Wavetables.h"
#include "params/ParamTable.h"

namespace vessin {

/// A parameter value that moves toward its target with a 5 ms time constant at the host rate.
struct SmoothedValue {
  double current_ = 0.0;
  double target_ = 0.0;

  /// [audio-thread] A new target; without smoothing the value jumps there.
  void set(double v, bool smooth) {
    target_ = v;
    if (!smooth) current_ = v;
  }
  /// [audio-thread] One output sample toward the target; snaps when closer than 1e-12. Returns
  /// false when the step left the value as it was (bit for bit): at the target, or stuck a few
  /// ulps from it where the step rounds away; the next step then changes nothing either.
  bool step(double alpha) {
    const double next = current_ + (target_ - current_) * alpha;
    const double stepped = std::abs(target_ - next) < 1e-12 ? target_ : next;
    const bool moved = std::bit_cast<uint64_t>(stepped) != std::bit_cast<uint64_t>(current_);
    current_ = stepped;
    return moved;
  }
};

class SynthCore {
 public:
  /// [main-thread] Sample rate 48,000, every parameter 0, idle voices, empty tables: not prepared.
  SynthCore();

  /// [main-thread] Releases the wavetables (the last engine at a rate frees them).
  ~SynthCore() = default;

  /// [main-thread] Takes the process's shared wavetables for the rate (building them when no
  /// engine holds them yet), designs the decimator, and resets every parameter to its default and
  /// every voice; the set of another rate held before is let go. Allocates. A rate that is not
  /// finite and positive is refused: returns false and leaves everything as it was.
  bool prepare(double sampleRate);

  /// [main-thread or audio-thread, never during process] Stores a plain value (clamped to the row,
  /// stepped rows rounded) and applies its side effects; smooth false applies at once, smooth true
  /// sets the targets that the smoothing then follows. Non-finite values, ids outside 0..53 and the
  /// hidden row are ignored.
  void setParameter(int32_t id, double plain, bool smooth = false);

  /// [any-thread] The host rate of the last successful prepare (48,000 before).
  double sampleRate() const { return sampleRate_; }
  /// [any-thread] True after a successful prepare.
  bool prepared() const { return prepared_; }
  /// [audio-thread, or main thread while processing is off] The voices and note stacks, to inspect.
  /// Between process calls everything is current; during one, the lane kernel may hold the newer
  /// rendering state (phases, envelope values, filter states), while the note handling's fields
  /// (active, gate, note, part, order) are current at any time.
  const VoiceBank& voiceBank() const { return bank_; }
  /// [audio-thread, or main thread while processing is off] The shared wavetables; null before prepare.
  const WavetableSet* wavetables() const { return tables_.get(); }

  /// [main-thread, after prepare, never during process] Chooses who renders the voices; prepare
  /// picks bestRenderPath(). Returns false and changes nothing for a path this processor cannot
  /// run. For tests and measurements.
  bool useRenderPath(RenderPath path);
  /// [any-thread] The path in use.
  RenderPath renderPath() const { return renderPath_; }
  /// [main-thread, never during process] Whether rendering skips work whose result is known to be
  /// unchanged: smoothing whose last step changed nothing, and the whole render of a silent
  /// engine (no voice sounding, the smoothing at rest, the decimator's window all zeros), where
  /// only the modulation phase moves on. On after construction; tests turn it off to compare the
  /// two bit for bit.
  void setSkipAtRest(bool skip) {
    skipAtRest_ = skip;
    quiet_ = false;
  }
  /// [audio-thread, or main thread while processing is off] Output samples rendered as a silent
  /// engine since prepare (each skipping the voices and the decimator). For tests and measurements.
  uint64_t silentSamples() const { return silentSamples_; }

  /// The plain value of every ParamId.
  double params_[kParamCount] = {};
  /// The decimator's centre index (delay in internal samples); valid after prepare.
  int32_t latency_ = 0;

 protected:
  /// [audio-thread] count output samples into left and right (bitwise equal): per output sample
  /// the smoothing, two internal samples of the modulation oscillator and the five voices,
  /// decimation and output gain, with nothing changing from outside in between. Zeros before
  /// prepare. A silent engine (see setSkipAtRest) only moves the modulation phase on.
  void renderSpan(float* left, float* right, int count);

  /// [audio-thread] The voices for note handling: takes the lane kernel's state back into them
  /// first, and has the kernel load them again before its next sample.
  VoiceBank& voicesForEdit();
  /// [audio-thread] Takes the lane kernel's state back into the voices (the end of a block).
  void settleVoices();

  VoiceBank bank_;

 private:
  enum Pair : int {
    pairOsc1Gain,
    pairOsc2Gain,
    pairOsc3Gain,
    pairFineTune,
    pairPitchBend,
    pairOutputGain,
    pairCutoff,
    pairResonance,
    pairEnvAmount,
    pairModDepth,
    pairJoystickCutoff,
    pairPitchWeight,
    pairGainWeight,
    pairFilterWeight,
    pairCount
  };

  void applySideEffects(int32_t id, double v, bool smooth);
  void updateEnvelopes();
  void stepPairs();
  /// The modulation phase one internal sample on: phase - floor(phase) after the step, which for
  /// a phase in [0, 2) is phase - 1 from 1 on (exact) and the phase itself below. The increment
  /// Mod Rate / internal rate is positive, so the phase never goes below 0.
  static double nextModPhase(double phase, double increment) {
    phase += increment;
    if (phase >= 1.0) phase = phase < 2.0 ? phase - 1.0 : phase - std::floor(phase);
    return phase;
  }
  ModulationStep advanceModulation();
  ModulationStep advanceModulation(double increment);  ///< increment: params_[modRate] / internalRate_
  /// One output sample on the reference path.
  float renderSample();
  double renderInternal();
  double renderVoicesReference();
  void pushInternal(double x);
  /// A run of up to RunInputs::kSamples / 2 output samples through the lane kernel.
  void renderRun(float* left, float* right, int count);
  /// count output samples of a silent engine: zeros, and the modulation phase moves on.
  void renderQuiet(float* left, float* right, int count);
  /// No voice sounds, the smoothing is at rest and the decimator's window holds only +0.0.
  bool silent() const {
    if (zeroRun_ < zeroWindow_ || !pairsAtRest_) return false;
    if (lanesLoaded_) return lanes_.count_ == 0;
    for (const Voice& voice : bank_.voices_) {
      if (voice.active_ != 0) return false;
    }
    return true;
  }

  std::shared_ptr<const WavetableSet> tables_;  // released on the main thread only
  double sampleRate_ = 48000.0;
  double outputScale_ = 0.0;
  double smoothing_ = 0.0;  ///< per output sample
  double internalRate_ = 96000.0;
  double modPhase_ = 0.0;
  SmoothedValue pairs_[pairCount];
  VoiceShared shared_;
  RunInputs runIn_;
  double runSums_[RunInputs::kSamples];
  double runOutputGain_[RunInputs::kSamples / 2];
  HalfBandDecimator decimator_;
  uint64_t silentSamples_ = 0;
  int32_t zeroRun_ = 0;     ///< newest internal samples pushed that were +0.0 (counted up to the window)
  int32_t zeroWindow_ = 1;  ///< internal samples the decimator's output reads
  const LaneKernel* kernel_ = nullptr;  ///< null: the reference path
  RenderPath renderPath_ = RenderPath::reference;
  bool lanesLoaded_ = false;  ///< lanes_ holds the active voices' newest rendering state
  bool pairsAtRest_ = false;  ///< the last smoothing step changed no pair (nor has a parameter since)
  bool skipAtRest_ = true;
  /// The engine was silent at its last sample and nothing has changed since (no note handling,
  /// no parameter): the next sample is silent too. Only set while skipAtRest_.
  bool quiet_ = false;
  bool prepared_ = false;
  VoiceLanes lanes_;
};

}  // namespace vessin
