// Kaiser-window design of the half-band decimator.
#include "engine/HalfBandDecimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vessin {
namespace {

// Zeroth-order modified Bessel function of the first kind; fifty terms of its power series are
// exact to double precision for the arguments used here.
double besselI0(double x) {
  double sum = 0.0;
  double term = 1.0;  // (x/2)^k / k!
  for (int k = 0; k < 50; ++k) {
    if (k > 0) term *= (x / 2.0) / k;
    sum += term * term;
  }
  return sum;
}

}  // namespace

void HalfBandDecimator::design(double transition) {
  // Kaiser's estimate for 100 dB: (100 - 7.95) / (2.285 * 4 pi * transition).
  const int32_t n = static_cast<int32_t>(std::ceil(92.05 / (28.71415685381071 * transition)));
  const int32_t taps = n < 3 ? 3 : ((n + 1) | 3);  // always 3 modulo 4
  centre_ = (taps - 1) / 2;

  constexpr double kBeta = 10.06126;
  const double i0Beta = besselI0(kBeta);
  std::vector<double> t(static_cast<size_t>(centre_ + 1));
  double sum = 0.0;
  for (int32_t i = 0; i <= centre_; ++i) {
    const double m = 2.0 * i - centre_;  // odd distances from the centre
    const double x = std::numbers::pi * m / 2.0;
    const double r = m / centre_;
    t[static_cast<size_t>(i)] = 0.5 * std::sin(x) / x * besselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0Beta;
    sum += t[static_cast<size_t>(i)];
  }
  // The odd taps sum to 0.5; with the centre tap 0.5 the gain at 0 Hz is exactly 1.
  for (double& v : t) v *= 0.5 / sum;
  taps_ = std::move(t);

  length_ = 2;
  while (length_ < taps) length_ <<= 1;
  delay_.assign(static_cast<size_t>(2 * length_), 0.0);
  pos_[0] = pos_[1] = 0;
  second_ = 0;
}

void HalfBandDecimator::clear() {
  std::fill(delay_.begin(), delay_.end(), 0.0);
  pos_[0] = pos_[1] = 0;
  second_ = 0;
}

}  // namespace vessin
