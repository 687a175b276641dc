// The resonator cycle, compiled once per instruction set through the vector library's per-target
// inclusion (this file includes itself once per target): two lanes a register in the baseline
// build, four in the AVX2 one. The states stay in registers across the whole cycle, and every
// lane takes one resonator's operations in its order: plain vector adds, multiplies, divisions and
// square roots, no multiply-add.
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

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

// Vectors worked on: the five resonators and the idle lanes that round them up to whole vectors.
constexpr int kWidth = static_cast<int>(hn::MaxLanes(D()));
constexpr int kVectors = (5 + kWidth - 1) / kWidth;
static_assert(kVectors * kWidth <= ResonatorLanes::kCapacity);

// The states of every lane, held in registers, and the lanes' angular frequencies.
struct Lanes {
  V re[kVectors], im[kVectors], w[kVectors];
};

Lanes load(const ResonatorLanes& z) {
  const D d;
  Lanes l;
  for (int v = 0; v < kVectors; ++v) {
    l.re[v] = hn::LoadU(d, z.re_ + v * kWidth);
    l.im[v] = hn::LoadU(d, z.im_ + v * kWidth);
    l.w[v] = hn::LoadU(d, z.w_ + v * kWidth);
  }
  return l;
}

void store(const Lanes& l, ResonatorLanes& z) {
  const D d;
  for (int v = 0; v < kVectors; ++v) {
    hn::StoreU(l.re[v], d, z.re_ + v * kWidth);
    hn::StoreU(l.im[v], d, z.im_ + v * kWidth);
  }
}

// The slope k = (a - |y|^2) y + i w y (+ f, when Forced) at y, times c when Scaled (cF = c f),
// else itself (cF = f).
template <bool Forced, bool Scaled>
HWY_INLINE void slope(V yr, V yi, V wk, V a, V c, V cF, V& kr, V& ki) {
  const V g = hn::Sub(a, hn::Add(hn::Mul(yr, yr), hn::Mul(yi, yi)));
  const V yrc = Scaled ? hn::Mul(yr, c) : yr, yic = Scaled ? hn::Mul(yi, c) : yi;
  kr = hn::Sub(hn::Mul(g, yrc), hn::Mul(wk, yic));
  if constexpr (Forced) kr = hn::Add(kr, cF);
  ki = hn::Add(hn::Mul(g, yic), hn::Mul(wk, yrc));
}

// One classical fourth-order Runge-Kutta step of size h of z' = (alpha - |z|^2) z + i w z + f for
// every lane; without the drive (Forced false) the "+ f" is left out, which differs from adding
// f = 0 only in the sign of an exact zero and so changes no amplitude.
template <bool Forced>
HWY_INLINE void rungeKuttaStep(Lanes& l, V a, V half, V h, V sixth, V two, V f) {
  for (int v = 0; v < kVectors; ++v) {
    const V zr = l.re[v], zi = l.im[v], wk = l.w[v];
    V k1r, k1i, k2r, k2i, k3r, k3i, k4r, k4i;
    slope<Forced, false>(zr, zi, wk, a, f, f, k1r, k1i);
    slope<Forced, false>(hn::Add(zr, hn::Mul(half, k1r)), hn::Add(zi, hn::Mul(half, k1i)), wk, a, f, f, k2r, k2i);
    slope<Forced, false>(hn::Add(zr, hn::Mul(half, k2r)), hn::Add(zi, hn::Mul(half, k2i)), wk, a, f, f, k3r, k3i);
    slope<Forced, false>(hn::Add(zr, hn::Mul(h, k3r)), hn::Add(zi, hn::Mul(h, k3i)), wk, a, f, f, k4r, k4i);
    const V sumR = hn::Add(hn::Add(hn::Add(k1r, hn::Mul(two, k2r)), hn::Mul(two, k3r)), k4r);
    const V sumI = hn::Add(hn::Add(hn::Add(k1i, hn::Mul(two, k2i)), hn::Mul(two, k3i)), k4i);
    l.re[v] = hn::Add(zr, hn::Mul(sixth, sumR));
    l.im[v] = hn::Add(zi, hn::Mul(sixth, sumI));
  }
}

// The step above when h is a power of two (bins of a whole step). Multiplying by a power of two
// c rounds nothing unless the product is subnormal, and nothing here comes near that (a state
// decays by at most e^-0.05 a step over a few thousand steps), so c passes through every product
// and sum: c k = (a - |y|^2)(c y) + i w (c y) + c f to the bit. The next stage's input adds c k
// to z, and computed so it comes one multiply sooner on the chain from step to step. The final
// sum takes k1 + 2 k2 + 2 k3 as (c k1) (2 / h) + (c k2) (4 / h) + (c k3) (2 / h), the same values.
struct PowerOfTwoStep {
  V a, half, h, twoOverH, fourOverH, sixth;
};

template <bool Forced>
HWY_INLINE void rungeKuttaStepPow2(Lanes& l, const PowerOfTwoStep& p, V f) {
  const V halfF = hn::Mul(p.half, f), hF = hn::Mul(p.h, f);
  for (int v = 0; v < kVectors; ++v) {
    const V zr = l.re[v], zi = l.im[v], wk = l.w[v];
    V h1r, h1i, h2r, h2i, h3r, h3i, k4r, k4i;  // h1 = (h / 2) k1, h2 = (h / 2) k2, h3 = h k3
    slope<Forced, true>(zr, zi, wk, p.a, p.half, halfF, h1r, h1i);
    slope<Forced, true>(hn::Add(zr, h1r), hn::Add(zi, h1i), wk, p.a, p.half, halfF, h2r, h2i);
    slope<Forced, true>(hn::Add(zr, h2r), hn::Add(zi, h2i), wk, p.a, p.h, hF, h3r, h3i);
    slope<Forced, false>(hn::Add(zr, h3r), hn::Add(zi, h3i), wk, p.a, f, f, k4r, k4i);
    const V sumR = hn::Add(
        hn::Add(hn::Add(hn::Mul(h1r, p.twoOverH), hn::Mul(h2r, p.fourOverH)), hn::Mul(h3r, p.twoOverH)), k4r);
    const V sumI = hn::Add(
        hn::Add(hn::Add(hn::Mul(h1i, p.twoOverH), hn::Mul(h2i, p.fourOverH)), hn::Mul(h3i, p.twoOverH)), k4i);
    l.re[v] = hn::Add(zr, hn::Mul(p.sixth, sumR));
    l.im[v] = hn::Add(zi, hn::Mul(p.sixth, sumI));
  }
}

void runCycle(ResonatorLanes& z, const CycleDrive& c) {
  double mean = 0.0;
  for (int32_t b = 0; b < c.bins_; ++b) mean += c.profile_[b] + (c.input_ ? c.input_[b] : 0.0);
  mean /= c.bins_;
  auto drive = [&](int32_t b) { return 0.5 * (c.profile_[b] + (c.input_ ? c.input_[b] : 0.0) - mean); };
  const D d;
  Lanes l = load(z);
  const V a = hn::Set(d, c.alpha_);

  if (c.binWidth_ <= 1.0) {
    // 16 Runge-Kutta sub-steps per bin; the drive acts as a force f = drive / h in the first.
    const double h = c.binWidth_ / 16.0;
    const V half = hn::Set(d, 0.5 * h), hv = hn::Set(d, h), sixth = hn::Set(d, h / 6.0), two = hn::Set(d, 2.0);
    int exponent = 0;
    if (std::frexp(h, &exponent) == 0.5) {
      const PowerOfTwoStep p{a, half, hv, hn::Set(d, 2.0 / h), hn::Set(d, 4.0 / h), sixth};
      for (int32_t b = 0; b < c.bins_; ++b) {
        rungeKuttaStepPow2<true>(l, p, hn::Set(d, drive(b) / h));
        for (int sub = 1; sub < 16; ++sub) rungeKuttaStepPow2<false>(l, p, hn::Zero(d));
      }
    } else {
      for (int32_t b = 0; b < c.bins_; ++b) {
        rungeKuttaStep<true>(l, a, half, hv, sixth, two, hn::Set(d, drive(b) / h));
        for (int sub = 1; sub < 16; ++sub) rungeKuttaStep<false>(l, a, half, hv, sixth, two, hn::Zero(d));
      }
    }
    store(l, z);
    return;
  }
  // Bins wider than a step: the real part grows by the drive, then the exact solution for
  // negative alpha carries z across the bin. Its 16 sub-steps of binWidth / 16 compose to one of
  // the whole bin width (the amplitude solution is a flow, and the rotation keeps |z|), taken here
  // in one go: the same values to within rounding (relative 1e-14), 16 times fewer square roots.
  const V grow = hn::Set(d, std::exp(c.alpha_ * c.binWidth_));
  const V em = hn::Set(d, std::expm1(2.0 * c.alpha_ * c.binWidth_) / c.alpha_);
  const V one = hn::Set(d, 1.0);
  V turnCos[kVectors], turnSin[kVectors];
  for (int v = 0; v < kVectors; ++v) {
    double cosines[kWidth], sines[kWidth];
    for (int k = 0; k < kWidth; ++k) {
      cosines[k] = std::cos(z.w_[v * kWidth + k] * c.binWidth_);
      sines[k] = std::sin(z.w_[v * kWidth + k] * c.binWidth_);
    }
    turnCos[v] = hn::LoadU(d, cosines);
    turnSin[v] = hn::LoadU(d, sines);
  }
  for (int32_t b = 0; b < c.bins_; ++b) {
    const V kick = hn::Set(d, drive(b));
    for (int v = 0; v < kVectors; ++v) {
      const V zr = hn::Add(l.re[v], kick);
      const V zi = l.im[v];
      const V scale = hn::Div(grow, hn::Sqrt(hn::Add(one, hn::Mul(hn::Add(hn::Mul(zr, zr), hn::Mul(zi, zi)), em))));
      const V sr = hn::Mul(zr, scale), si = hn::Mul(zi, scale);
      l.re[v] = hn::Sub(hn::Mul(sr, turnCos[v]), hn::Mul(si, turnSin[v]));
      l.im[v] = hn::Add(hn::Mul(sr, turnSin[v]), hn::Mul(si, turnCos[v]));
    }
  }
  store(l, z);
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
    case CycleTarget::avx512: return (HWY_TARGETS & HWY_AVX3) != 0 && cpuRunsAvx512();
  }
  return false;
}

CycleTarget bestCycleTarget() {
  if (cycleTargetAvailable(CycleTarget::avx512)) return CycleTarget::avx512;
  return cycleTargetAvailable(CycleTarget::avx2) ? CycleTarget::avx2 : CycleTarget::baseline;
}

CycleFunction cycleFunction(CycleTarget target) {
  if (!cycleTargetAvailable(target)) return nullptr;
  switch (target) {
    case CycleTarget::baseline: return HWY_STATIC_DISPATCH(kCycle);
#if HWY_TARGETS & HWY_AVX2
    case CycleTarget::avx2: return N_AVX2::kCycle;
#endif
#if HWY_TARGETS & HWY_AVX3
    case CycleTarget::avx512: return N_AVX3::kCycle;
#endif
    default: return nullptr;
  }
}

}  // namespace vessin
#endif  // HWY_ONCE
