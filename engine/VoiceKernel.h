// The lane kernel: the voices' per-sample rendering with several voices side by side in vector
// lanes, compiled once per instruction set, and the choice of the code that renders the voices.
#pragma once

#include <cstdint>

#include "engine/Voice.h"
#include "engine/VoiceLanes.h"

namespace vessin {

/// Who renders the voices. The reference path is the plain one-voice-at-a-time code; the lane
/// paths run the same computation in vector lanes, with vector versions of the transcendental
/// functions (a few ulp from the scalar ones, so the sound stays within 1e-6).
enum class RenderPath : uint8_t {
  reference = 0,
  lanesBaseline = 1,  ///< the lane kernel built for any x86-64 processor
  lanesAvx2 = 2,      ///< the lane kernel for processors with AVX2 and FMA
  lanesAvx512 = 3,    ///< the lane kernel for processors with AVX-512 (F, DQ, BW, VL)
};

/// The modulation oscillator's outputs for one internal sample.
struct ModulationStep {
  double pitchSemitones_ = 0.0;
  double gain_ = 1.0;
  double filterOctaves_ = 0.0;
};

/// What every voice reads alike in each internal sample of a run, filled by the engine before the
/// kernel renders it: the smoothed values (stepped once per output sample, so the same for its
/// two internal samples) and the modulation oscillator's outputs.
struct RunInputs {
  static constexpr int kSamples = VoiceLanes::kRunSamples;
  double oscGain_[3][kSamples];
  double fineTuneSemitones_[kSamples];
  double pitchBendSemitones_[kSamples];
  double cutoffOctaves_[kSamples];  ///< min(log2 20000, cutoff + joystick cutoff x log2 1000)
  double envAmountSemitones_[kSamples];
  double feedback_[kSamples];  ///< the ladder's resonance feedback k, 0 to 4.2222
  double modPitchSemitones_[kSamples];
  double modGain_[kSamples];
  double modFilterOctaves_[kSamples];
  /// The smoothed values (all but the modulation's outputs) are the same in every sample of the run.
  bool pairsStay_ = false;
};

/// The lane code of one instruction set.
struct LaneKernel {
  /// [audio-thread] Internal samples first .. first + count - 1 of a run (first + count <=
  /// RunInputs::kSamples) of the loaded voices, with in[t] the common values of sample t:
  /// sums[t] = the voices' outputs of sample t summed in voice order. Stops after a sample in
  /// which a voice's release ends (its active_ 0), so that the caller can let the voice go
  /// before the next; returns the samples rendered (at least one). No allocation.
  int (*render)(VoiceLanes& lanes, const VoiceShared& shared, const RunInputs& in, int first, int count,
                double* sums);
  /// [audio-thread] The half-band sum: 0.5 * firsts[centre] + the sum over i of taps[i] *
  /// seconds[i], for count taps (summed in vector lanes, so in another order than one by one).
  double (*decimate)(const double* seconds, const double* firsts, const double* taps, int count, int centre);
};

/// [any-thread] True when this processor can run the path (the reference and baseline always).
bool renderPathAvailable(RenderPath path);

/// [any-thread] The fastest path this processor runs: the AVX-512 lanes (the five voices in one
/// vector) where the processor has AVX-512, else the AVX2 lanes where it has AVX2 and FMA, else
/// the reference (the baseline lane build, one voice a vector with this compiler, is slower; it
/// stays for tests).
RenderPath bestRenderPath();

/// [any-thread] The kernel of a lane path; null for the reference path and for a path the
/// processor cannot run.
const LaneKernel* laneKernel(RenderPath path);

}  // namespace vessin
