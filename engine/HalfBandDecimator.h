// The half-band FIR low-pass (Kaiser window, 100 dB) that turns each pair of internal samples
// into one output sample. Only the non-zero odd taps are stored and multiplied. The odd taps read
// only the pairs' second samples and the centre tap only first samples, so that each kind has a
// delay line of its own, with its samples side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vessin {

class HalfBandDecimator {
 public:
  /// [main-thread] Designs the filter for a transition width (a fraction of the internal rate),
  /// sizes the delay line and clears it. Allocates; call from prepare only.
  void design(double transition);

  /// [audio-thread] Clears the history without changing the design.
  void clear();

  /// [audio-thread] Takes one internal sample, the first or the second of a pair in turn.
  void push(double x) {
    const int32_t half = length_ / 2;
    int32_t& pos = pos_[second_];
    pos = (pos + half - 1) & (half - 1);
    double* line = delay_.data() + static_cast<size_t>(second_ * length_);
    line[pos] = x;
    line[pos + half] = x;
    second_ ^= 1;
  }

  /// [audio-thread] The output for the last two pushes: with q[j] the internal sample j pushes
  /// before the newest, 0.5 q[c] + the sum over i of taps[i] q[2 i], summed in order of i.
  double output() const {
    const double* second = newestSeconds();
    double y = 0.5 * newestFirsts()[firstCentre()];
    const double* t = taps_.data();
    const size_t count = taps_.size();  // c + 1 once designed, none before
    for (size_t i = 0; i < count; ++i) y += t[i] * second[i];
    return y;
  }

  /// [audio-thread] The pairs' second samples from the newest on (q[2 i] at i): c + 1 readable in
  /// order of age without wrapping, once the pushes stand after a pair's second.
  const double* newestSeconds() const { return delay_.data() + length_ + pos_[1]; }
  /// [audio-thread] The pairs' first samples from the newest on (q[2 m + 1] at m).
  const double* newestFirsts() const { return delay_.data() + pos_[0]; }
  /// [any-thread] Where q[c] lies among the first samples: (c - 1) / 2.
  int32_t firstCentre() const { return (centre_ - 1) / 2; }

  /// [any-thread] The centre index c (odd): the filter delays by c internal samples. 0 before design.
  int32_t centre() const { return centre_; }
  /// [any-thread] The odd taps, c + 1 of them, for the distances -c, -c + 2, ..., c from the centre.
  const std::vector<double>& taps() const { return taps_; }
  /// [any-thread] Power-of-two length L of the two mirrored delay lines together (L / 2 each).
  int32_t length() const { return length_; }

 private:
  std::vector<double> taps_;
  // The first samples' line at 0 .. L - 1, the second samples' at L .. 2 L - 1, each sample of a
  // line at p and p + L / 2.
  std::vector<double> delay_ = std::vector<double>(4, 0.0);
  int32_t centre_ = 0;
  int32_t length_ = 2;
  int32_t pos_[2] = {0, 0};
  int32_t second_ = 0;  // the next push is a pair's second sample
};

}  // namespace vessin
