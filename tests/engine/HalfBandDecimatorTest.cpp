// The half-band decimator seam: the designs per host rate, unity gain at DC and the impulse
// response of each half of a pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/HalfBandDecimator.h"

namespace vessin {
namespace {

double transitionFor(double rate) { return std::max(0.01, 0.25 - std::min(0.45 * rate, 20000.0) / (2.0 * rate)); }

TEST(HalfBandDecimator, DesignPerRate) {
  struct Case {
    double rate;
    int taps, centre, length;
    long latency;
  };
  const Case cases[] = {
      {22050, 131, 65, 256, 33},  // transition 0.025 as at 44,100 Hz
      {44100, 131, 65, 256, 33},  {48000, 79, 39, 128, 20}, {88200, 27, 13, 32, 7},
      {96000, 23, 11, 32, 6},     {192000, 19, 9, 32, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    HalfBandDecimator d;
    d.design(transitionFor(c.rate));
    EXPECT_EQ(d.centre(), c.centre);
    EXPECT_EQ(2 * d.centre() + 1, c.taps);
    EXPECT_EQ(static_cast<int>(d.taps().size()), c.centre + 1);
    EXPECT_EQ(d.length(), c.length);
    EXPECT_EQ(std::lround(0.5 * d.centre()), c.latency);
    EXPECT_NEAR(std::accumulate(d.taps().begin(), d.taps().end(), 0.0), 0.5, 1e-15);
  }
  // The smallest transition still gives a design; a huge one the minimum of three taps.
  HalfBandDecimator tiny, wide;
  tiny.design(0.01);
  EXPECT_EQ(tiny.centre() % 2, 1);
  wide.design(100.0);
  EXPECT_EQ(wide.centre(), 1);
}

TEST(HalfBandDecimator, UnityGainAtDc) {
  HalfBandDecimator d;
  d.design(transitionFor(48000));
  double y = 0.0;
  for (int i = 0; i < 200; ++i) {
    d.push(1.0);
    d.push(1.0);
    y = d.output();
  }
  EXPECT_NEAR(y, 1.0, 1e-14);
}

TEST(HalfBandDecimator, ImpulseResponseOfEachHalf) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    SCOPED_TRACE(rate);
    HalfBandDecimator d;
    d.design(transitionFor(rate));
    const int c = d.centre();
    // An impulse as the first sample of a pair: a single 0.5, (c - 1) / 2 outputs later.
    d.push(1.0);
    d.push(0.0);
    for (int j = 0; j <= c + 2; ++j) {
      const double y = d.output();
      EXPECT_EQ(y, j == (c - 1) / 2 ? 0.5 : 0.0) << j;
      d.push(0.0);
      d.push(0.0);
    }
    // As the second sample: the odd taps, one per output, from the impulse's own pair on.
    d.clear();
    d.push(0.0);
    d.push(1.0);
    for (int j = 0; j <= c + 2; ++j) {
      const double y = d.output();
      EXPECT_EQ(y, j <= c ? d.taps()[static_cast<size_t>(j)] : 0.0) << j;
      d.push(0.0);
      d.push(0.0);
    }
  }
}

}  // namespace
}  // namespace vessin
