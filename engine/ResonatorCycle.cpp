// The resonator cycle, compiled once per instruction set through the vector library's per-target
// inclusion (this file includes itself once per target). The code is plain loops over the lanes,
// which the compiler turns into vector arithmetic of the target's width: two lanes a register in
// the baseline build, four in the AVX2 one. The operations are one resonator's own, in its order.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/ResonatorCycle.cpp"
#include "engine/LaneTargets.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <cmath>
#include <cstdint>

#include "engine/CpuFeatures.h"
#include "engine/ResonatorCycle.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace vessin {
namespace HWY_NAMESPACE {
namespace {

// Lanes worked on: the five resonators and the idle lanes that round them up to whole vectors.
constexpr int kLanes = HWY_TARGET == HWY_AVX2 ? 8 : 6;
static_assert(kLanes <= ResonatorLanes::kCapacity);

// One classical fourth-order Runge-Kutta step of size h of z' = (alpha - |z|^2) z + i w z + f for
// every lane; without the drive (Forced false) the "+ f" is left out, which differs from adding
// f = 0 only in the sign of an exact zero and so changes no amplitude.
template <bool Forced>
void rungeKuttaStep(ResonatorLanes& z, double a, double h, double f) noexcept {
  const double half = 0.5 * h;
  const double sixth = h / 6.0;
  for (int k = 0; k < kLanes; ++k) {
    const double zr = z.re_[k], zi = z.im_[k], wk = z.w_[k];
    double g = a - (zr * zr + zi * zi);
    const double k1r = Forced ? g * zr - wk * zi + f : g * zr - wk * zi;
    const double k1i = g * zi + wk * zr;
    double yr = zr + half * k1r, yi = zi + half * k1i;
    g = a - (yr * yr + yi * yi);
    const double k2r = Forced ? g * yr - wk * yi + f : g * yr - wk * yi;
    const double k2i = g * yi + wk * yr;
    yr = zr + half * k2r;
    yi = zi + half * k2i;
    g = a - (yr * yr + yi * yi);
    const double k3r = Forced ? g * yr - wk * yi + f : g * yr - wk * yi;
    const double k3i = g * yi + wk * yr;
    yr = zr + h * k3r;
    yi = zi + h * k3i;
    g = a - (yr * yr + yi * yi);
    const double k4r = Forced ? g * yr - wk * yi + f : g * yr - wk * yi;
    const double k4i = g * yi + wk * yr;
    z.re_[k] = zr + sixth * (k1r + 2.0 * k2r + 2.0 * k3r + k4r);
    z.im_[k] = zi + sixth * (k1i + 2.0 * k2i + 2.0 * k3i + k4i);
  }
}

void runCycle(ResonatorLanes& z, const CycleDrive& c) {
  double mean = 0.0;
  for (int32_t b = 0; b < c.bins_; ++b) mean += c.profile_[b] + (c.input_ ? c.input_[b] : 0.0);
  mean /= c.bins_;
  const double a = c.alpha_;
  auto drive = [&](int32_t b) { return 0.5 * (c.profile_[b] + (c.input_ ? c.input_[b] : 0.0) - mean); };

  if (c.binWidth_ <= 1.0) {
    // 16 Runge-Kutta sub-steps per bin; the drive acts as a force f = drive / h in the first.
    const double h = c.binWidth_ / 16.0;
    for (int32_t b = 0; b < c.bins_; ++b) {
      rungeKuttaStep<true>(z, a, h, drive(b) / h);
      for (int sub = 1; sub < 16; ++sub) rungeKuttaStep<false>(z, a, h, 0.0);
    }
    return;
  }
  // Bins wider than a step: the real part grows by the drive, then the exact solution for
  // negative alpha carries z across the bin. Its 16 sub-steps of binWidth / 16 compose to one of
  // the whole bin width (the amplitude solution is a flow, and the rotation keeps |z|), taken here
  // in one go: the same values to within rounding (relative 1e-14), 16 times fewer square roots.
  const double grow = std::exp(a * c.binWidth_);
  const double em = std::expm1(2.0 * a * c.binWidth_) / a;
  double turnCos[kLanes], turnSin[kLanes];
  for (int k = 0; k < kLanes; ++k) {
    turnCos[k] = std::cos(z.w_[k] * c.binWidth_);
    turnSin[k] = std::sin(z.w_[k] * c.binWidth_);
  }
  for (int32_t b = 0; b < c.bins_; ++b) {
    const double d = drive(b);
    for (int k = 0; k < kLanes; ++k) {
      const double zr = z.re_[k] + d;
      const double zi = z.im_[k];
      const double scale = grow / std::sqrt(1.0 + (zr * zr + zi * zi) * em);
      const double sr = zr * scale, si = zi * scale;
      z.re_[k] = sr * turnCos[k] - si * turnSin[k];
      z.im_[k] = sr * turnSin[k] + si * turnCos[k];
    }
  }
}

}  // namespace

const CycleFunction kCycle = &runCycle;

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace vessin
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vessin {

bool cycleTargetAvailable(CycleTarget target) {
  switch (target) {
    case CycleTarget::baseline: return true;
    case CycleTarget::avx2: return (HWY_TARGETS & HWY_AVX2) != 0 && cpuRunsAvx2();
  }
  return false;
}

CycleTarget bestCycleTarget() {
  return cycleTargetAvailable(CycleTarget::avx2) ? CycleTarget::avx2 : CycleTarget::baseline;
}

CycleFunction cycleFunction(CycleTarget target) {
  if (!cycleTargetAvailable(target)) return nullptr;
  switch (target) {
    case CycleTarget::baseline: return HWY_STATIC_DISPATCH(kCycle);
#if HWY_TARGETS & HWY_AVX2
    case CycleTarget::avx2: return N_AVX2::kCycle;
#endif
    default: return nullptr;
  }
}

}  // namespace vessin
#endif  // HWY_ONCE
