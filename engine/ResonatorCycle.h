// The accent listener's resonator cycle: its five resonators integrated side by side in vector
// lanes across the bins of one loop cycle, compiled once per instruction set (as the voices' lane
// kernel is) and chosen when the listener is prepared. Every build computes the same values to
// the bit: plain arithmetic, no multiply-add contraction, lane for lane one resonator's steps.
#pragma once

#include <cstdint>

namespace vessin {

/// The resonators' states and angular frequencies (radians per step), resonator k in lane k; the
/// lanes after the five idle (frequency 0) so that whole vectors fill.
struct ResonatorLanes {
  static constexpr int kCapacity = 8;
  double re_[kCapacity] = {};
  double im_[kCapacity] = {};
  double w_[kCapacity] = {};
};

/// What drives one cycle: per bin the take's onset profile plus, when given, the live input.
struct CycleDrive {
  const double* profile_ = nullptr;
  const double* input_ = nullptr;  ///< null: no live input
  int32_t bins_ = 1;
  double binWidth_ = 1.0;  ///< steps per bin
  double alpha_ = -0.05;   ///< damping
};

/// The builds of the cycle.
enum class CycleTarget : uint8_t {
  baseline = 0,  ///< any x86-64 processor
  avx2 = 1,      ///< processors with AVX2
  avx512 = 2,    ///< processors with AVX-512 (F, DQ, BW, VL)
};

/// [audio-thread] One cycle over every bin: each bin's drive (half its distance from the mean
/// over the bins) kicks the states, which then evolve across the bin (Runge-Kutta sub-steps for
/// bins of at most a step, the exact solution for wider ones). No allocation.
using CycleFunction = void (*)(ResonatorLanes& lanes, const CycleDrive& drive);

/// [any-thread] True when this processor runs the build (the baseline always).
bool cycleTargetAvailable(CycleTarget target);
/// [any-thread] The widest build this processor runs.
CycleTarget bestCycleTarget();
/// [any-thread] The cycle of a build; null for a build the processor cannot run.
CycleFunction cycleFunction(CycleTarget target);

}  // namespace vessin
