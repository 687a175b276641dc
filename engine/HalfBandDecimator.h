// The half-band FIR low-pass (Kaiser window, 100 dB) that turns each pair of internal samples
// into one output sample. Only the non-zero odd taps are stored and multiplied.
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

  /// [audio-thread] Takes one internal sample.
  void push(double x) {
    pos_ = (pos_ + length_ - 1) & (length_ - 1);
    delay_[static_cast<size_t>(pos_)] = x;
    delay_[static_cast<size_t>(pos_ + length_)] = x;
  }

  /// [audio-thread] The output for the last two pushes.
  double output() const {
    const double* q = delay_.data() + pos_;
    double y = 0.5 * q[centre_];
    const double* t = taps_.data();
    const size_t count = taps_.size();  // c + 1 once designed, none before
    for (size_t i = 0; i < count; ++i) y += t[i] * q[2 * i];
    return y;
  }

  /// [audio-thread] The delay line from the newest sample on: 2 c + 2 samples readable in order of
  /// age, without wrapping (the layout output() sums over).
  const double* newest() const { return delay_.data() + pos_; }

  /// [any-thread] The centre index c (odd): the filter delays by c internal samples. 0 before design.
  int32_t centre() const { return centre_; }
  /// [any-thread] The odd taps, c + 1 of them, for the distances -c, -c + 2, ..., c from the centre.
  const std::vector<double>& taps() const { return taps_; }
  /// [any-thread] Power-of-two length L of the mirrored delay line.
  int32_t length() const { return length_; }

 private:
  std::vector<double> taps_;
  std::vector<double> delay_ = std::vector<double>(2, 0.0);  // each sample at p and p + L
  int32_t centre_ = 0;
  int32_t length_ = 1;
  int32_t pos_ = 0;
};

}  // namespace vessin
