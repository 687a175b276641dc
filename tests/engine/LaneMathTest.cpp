// The lane kernel's vector maths against the C library, on every instruction set the kernel is
// built for that this processor runs: exp (also the ladder's quicker exp and expm1), 2^x, tan
// and tan / (1 + tan), tanh(x)/x, log1p and 10^x within a few ulp over the ranges the voices
// use, and the ladder's stage law within rounding of LadderFilter::stageLaw in all three of its
// regions. Built per target like the kernel.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tests/engine/LaneMathTest.cpp"
#include "engine/LaneTargets.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <cstddef>

#include "engine/LaneGroup-inl.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace vessin {
namespace HWY_NAMESPACE {

enum LaneFunction {
  laneExp,
  laneQuickExp,
  laneQuickExpm1,
  laneExp2,
  laneTan,
  laneTanRatio,
  laneTanhRatio,
  laneLog1p,
  lanePow10,
  laneStageLaw
};

// out[i] = f(in[i]) for n a multiple of the vector length.
void applyLaneFunction(int f, const double* in, double* out, size_t n) {
  using namespace lanes;  // NOLINT(google-build-using-namespace)
  for (size_t i = 0; i < n; i += vectorLanes()) {
    const Group<1> x = load<1>(in + i);
    Group<1> y = x;
    Group<1> tan, ratio;
    switch (f) {
      case laneExp: y = exp(x); break;
      case laneQuickExp: y = quickExp(x); break;
      case laneQuickExpm1: y = quickExpm1(x); break;
      case laneExp2: y = exp2(x); break;
      case laneTan: tanAndRatio(x, y, ratio); break;
      case laneTanRatio: tanAndRatio(x, tan, y); break;
      case laneTanhRatio: y = tanhRatio(x); break;
      case laneLog1p: y = log1p(x); break;
      case lanePow10: y = pow10(x); break;
      default: y = stageLaw(x); break;
    }
    store(y, out + i);
  }
}

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace vessin
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/CpuFeatures.h"
#include "engine/LadderFilter.h"

namespace vessin {
namespace {

using Apply = void (*)(int, const double*, double*, size_t);

struct Target {
  const char* name;
  Apply apply;
};

std::vector<Target> targets() {
  std::vector<Target> t = {{"baseline", &HWY_STATIC_DISPATCH(applyLaneFunction)}};
#if HWY_TARGETS & HWY_AVX2
  if (cpuRunsAvx2()) t.push_back({"AVX2", &N_AVX2::applyLaneFunction});
#endif
#if HWY_TARGETS & HWY_AVX3
  if (cpuRunsAvx512()) t.push_back({"AVX-512", &N_AVX3::applyLaneFunction});
#endif
  return t;
}

// Distance in units in the last place between two finite doubles.
double ulps(double a, double b) {
  const auto ordered = [](double x) {
    const auto bits = std::bit_cast<int64_t>(x);
    return bits < 0 ? INT64_MIN - bits : bits;
  };
  const int64_t d = ordered(a) - ordered(b);  // close values: no overflow
  return static_cast<double>(d < 0 ? -d : d);
}

// n points spread evenly over [from, to], n a multiple of every vector length.
std::vector<double> spread(double from, double to, size_t n = 4096) {
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = from + (to - from) * static_cast<double>(i) / static_cast<double>(n - 1);
  return x;
}

struct UlpCase {
  const char* what;
  int function;
  double from, to;
  double (*reference)(double);
  double maxUlps;
};

TEST(LaneMath, FunctionsStayWithinAFewUlpOfTheCLibrary) {
  const UlpCase cases[] = {
      // The stage law's exponentials and the key tracking's decay.
      {"exp", HWY_NAMESPACE::laneExp, -40.0, 8.0, [](double x) { return std::exp(x); }, 1.0},
      // The ladder's chain: over its whole stated range, and expm1 where tanh reads it.
      {"quick exp", HWY_NAMESPACE::laneQuickExp, -707.0, 707.0, [](double x) { return std::exp(x); }, 1.0},
      {"quick exp stages", HWY_NAMESPACE::laneQuickExp, -30.0, -8.0, [](double x) { return std::exp(x); }, 1.0},
      {"quick expm1", HWY_NAMESPACE::laneQuickExpm1, -707.0, 707.0, [](double x) { return std::expm1(x); }, 2.0},
      {"quick expm1 tanh", HWY_NAMESPACE::laneQuickExpm1, 0.0, 40.0, [](double x) { return std::expm1(x); }, 2.0},
      {"quick expm1 small", HWY_NAMESPACE::laneQuickExpm1, -1e-3, 1e-3, [](double x) { return std::expm1(x); }, 2.0},
      // Cutoffs in octaves above 1 Hz, and (note - 69) / 12.
      {"exp2 cutoff", HWY_NAMESPACE::laneExp2, -2.0, 40.0, [](double x) { return std::exp2(x); }, 2.0},
      {"exp2 note", HWY_NAMESPACE::laneExp2, -5.75, 4.84, [](double x) { return std::exp2(x); }, 2.0},
      // pi fc / rate from 5 Hz at 384,000 Hz to 0.45 x rate.
      {"tan", HWY_NAMESPACE::laneTan, 4.0e-5, 1.4137166941154069, [](double x) { return std::tan(x); }, 4.0},
      {"tan/(1+tan)", HWY_NAMESPACE::laneTanRatio, 4.0e-5, 1.4137166941154069,
       [](double x) { return std::tan(x) / (1.0 + std::tan(x)); }, 4.0},
      {"tanh(x)/x", HWY_NAMESPACE::laneTanhRatio, 2.7e-9, 40.0, [](double x) { return std::tanh(x) / x; }, 6.0},
      {"tanh(x)/x negative", HWY_NAMESPACE::laneTanhRatio, -40.0, -2.7e-9, [](double x) { return std::tanh(x) / x; },
       6.0},
      // e^F for F <= 8 (up to 2981).
      {"log1p", HWY_NAMESPACE::laneLog1p, 0.0, 2981.0, [](double x) { return std::log1p(x); }, 2.0},
      {"log1p small", HWY_NAMESPACE::laneLog1p, 0.0, 1e-6, [](double x) { return std::log1p(x); }, 2.0},
      // 3 x accent / 20.
      {"10^x", HWY_NAMESPACE::lanePow10, -0.15, 0.15, [](double x) { return std::pow(10.0, x); }, 2.0},
      {"10^x wider", HWY_NAMESPACE::lanePow10, -0.4, 0.4, [](double x) { return std::pow(10.0, x); }, 2.0},
  };
  for (const Target& target : targets()) {
    for (const UlpCase& c : cases) {
      const std::vector<double> x = spread(c.from, c.to);
      std::vector<double> y(x.size());
      target.apply(c.function, x.data(), y.data(), x.size());
      double worst = 0.0;
      double at = 0.0;
      for (size_t i = 0; i < x.size(); ++i) {
        const double d = ulps(y[i], c.reference(x[i]));
        if (d > worst) {
          worst = d;
          at = x[i];
        }
      }
      std::printf("  %-8s %-20s worst %.0f ulp\n", target.name, c.what, worst);
      EXPECT_LE(worst, c.maxUlps) << target.name << " " << c.what << " at " << at;
    }
  }
}

TEST(LaneMath, StageLawMatchesTheFilterInAllItsRegions) {
  // d around -1 (F near 0), up to F = 8, between 8 and 30 (the series) and beyond 30 (linear),
  // and far below (F very negative: the stage's step is -g).
  for (const auto& [from, to] : {std::pair{-60.0, -1.5}, std::pair{-1.5, -0.2}, std::pair{-0.4, 1.6},
                                 std::pair{1.4, 9.0}}) {
    const std::vector<double> x = spread(from, to);
    for (const Target& target : targets()) {
      std::vector<double> y(x.size());
      target.apply(HWY_NAMESPACE::laneStageLaw, x.data(), y.data(), x.size());
      for (size_t i = 0; i < x.size(); ++i) {
        const double expected = LadderFilter::stageLaw(x[i]);
        ASSERT_NEAR(y[i], expected, 2e-15 * std::max(1.0, std::abs(expected))) << target.name << " at d = " << x[i];
      }
    }
  }
}

}  // namespace
}  // namespace vessin
#endif  // HWY_ONCE
