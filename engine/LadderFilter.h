// The voice filter: a four-pole zero-delay-feedback ladder low-pass with soft asymmetric stages,
// slight quadratic shaping between stages, a saturating feedback loop that excludes DC, an input
// DC blocker and a DC-free output.
#pragma once

namespace vessin {

class LadderFilter {
 public:
  /// Most filters processVoices takes in one call.
  static constexpr int kMaxBatch = 8;

  /// [main-thread] Clears the state and sets the constants for the internal rate (twice the host rate).
  void prepare(double internalRate);

  /// [audio-thread] One internal sample: x the oscillator and noise mix, cutoffHz the voice's cutoff
  /// (taken into 5 Hz .. 0.45 * rate), k the resonance feedback 0 to 4.2222.
  double process(double x, double cutoffHz, double k);

  /// [audio-thread] One internal sample of n independent filters (n <= kMaxBatch), each exactly as
  /// process; the filters advance in step so that their computations overlap.
  static void processVoices(LadderFilter* const* filters, const double* x, const double* cutoffHz,
                            const double* k, double* out, int n);

  /// [any-thread] The stage law: with F = 12 (d + 1), ln(1 + e^F) / 12 - 1 where F <= 30, else
  /// F / 12 - 1; about d for d well above -1, never below -1.
  static double stageLaw(double d);

  /// The integrator states s1..s4, the output high-pass state S, the last input and the blocker state.
  double stage_[4] = {0.0, 0.0, 0.0, 0.0};
  double dcState_ = 0.0;
  double previousInput_ = 0.0;
  double blocker_ = 0.0;

  double rate_ = 96000.0;
  double dcCornerHz_ = 3.736;
  double dcGain_ = 0.0;       ///< g / (1 + g), g = tan(pi * 3.736 / rate)
  double blockerPole_ = 1.0;  ///< 1 - 2 pi * 1.592 / rate
};

}  // namespace vessin
