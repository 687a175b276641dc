// A group of K vectors that the lane kernel treats as one wide vector, so that the independent
// computations of its vectors interleave in the processor: arithmetic and comparisons with
// C++'s meaning, and the vector maths built on the vector library's exp, log1p, sin, cos and
// tanh (2^x, tan, 10^x and the ladder stages' soft law). Included once per instruction set (the
// library's per-target inclusion), hence the toggling guard instead of #pragma once.
#if defined(VESSIN_ENGINE_LANE_GROUP_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESSIN_ENGINE_LANE_GROUP_INL_H_
#undef VESSIN_ENGINE_LANE_GROUP_INL_H_
#else
#define VESSIN_ENGINE_LANE_GROUP_INL_H_
#endif

#include <cstddef>

#include "hwy/contrib/math/math-inl.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace vessin {
namespace HWY_NAMESPACE {
namespace lanes {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

/// [audio-thread] Lanes per vector of this target.
HWY_INLINE size_t vectorLanes() { return hn::Lanes(D()); }

/// K vectors of doubles, lane i of vector k standing for lane k * vectorLanes() + i.
template <size_t K>
struct Group {
  V v[K];
};
/// K masks that go with a Group.
template <size_t K>
struct Mask {
  M m[K];
};

// Each operation applies to the K vectors in turn; the loops unroll, and the vectors' chains
// interleave.
#define VESSIN_GROUP_MAP(expr) \
  Group<K> r;                  \
  for (size_t k = 0; k < K; ++k) r.v[k] = (expr); \
  return r
#define VESSIN_MASK_MAP(expr) \
  Mask<K> r;                  \
  for (size_t k = 0; k < K; ++k) r.m[k] = (expr); \
  return r

template <size_t K>
HWY_INLINE Group<K> load(const double* p) {
  VESSIN_GROUP_MAP(hn::LoadU(D(), p + k * vectorLanes()));
}
template <size_t K>
HWY_INLINE void store(const Group<K>& g, double* p) {
  for (size_t k = 0; k < K; ++k) hn::StoreU(g.v[k], D(), p + k * vectorLanes());
}
template <size_t K>
HWY_INLINE Group<K> splat(double x) {
  VESSIN_GROUP_MAP(hn::Set(D(), x));
}

template <size_t K>
HWY_INLINE Group<K> operator+(const Group<K>& a, const Group<K>& b) {
  VESSIN_GROUP_MAP(hn::Add(a.v[k], b.v[k]));
}
template <size_t K>
HWY_INLINE Group<K> operator-(const Group<K>& a, const Group<K>& b) {
  VESSIN_GROUP_MAP(hn::Sub(a.v[k], b.v[k]));
}
template <size_t K>
HWY_INLINE Group<K> operator*(const Group<K>& a, const Group<K>& b) {
  VESSIN_GROUP_MAP(hn::Mul(a.v[k], b.v[k]));
}
template <size_t K>
HWY_INLINE Group<K> operator/(const Group<K>& a, const Group<K>& b) {
  VESSIN_GROUP_MAP(hn::Div(a.v[k], b.v[k]));
}
template <size_t K>
HWY_INLINE Group<K> operator-(const Group<K>& a) {
  VESSIN_GROUP_MAP(hn::Neg(a.v[k]));
}
// A plain number on either side.
template <size_t K>
HWY_INLINE Group<K> operator+(const Group<K>& a, double b) { return a + splat<K>(b); }
template <size_t K>
HWY_INLINE Group<K> operator+(double a, const Group<K>& b) { return splat<K>(a) + b; }
template <size_t K>
HWY_INLINE Group<K> operator-(const Group<K>& a, double b) { return a - splat<K>(b); }
template <size_t K>
HWY_INLINE Group<K> operator-(double a, const Group<K>& b) { return splat<K>(a) - b; }
template <size_t K>
HWY_INLINE Group<K> operator*(const Group<K>& a, double b) { return a * splat<K>(b); }
template <size_t K>
HWY_INLINE Group<K> operator*(double a, const Group<K>& b) { return splat<K>(a) * b; }
template <size_t K>
HWY_INLINE Group<K> operator/(const Group<K>& a, double b) { return a / splat<K>(b); }
template <size_t K>
HWY_INLINE Group<K> operator/(double a, const Group<K>& b) { return splat<K>(a) / b; }

/// a * b + c, rounded once where the target fuses (the maths, the tables' interpolation and the
/// filter's continuous sums only: envelopes, glides and everything a threshold looks at keep the
/// plain operations).
template <size_t K>
HWY_INLINE Group<K> mulAdd(const Group<K>& a, const Group<K>& b, const Group<K>& c) {
  VESSIN_GROUP_MAP(hn::MulAdd(a.v[k], b.v[k], c.v[k]));
}
/// a * b - c, rounded once where the target fuses.
template <size_t K>
HWY_INLINE Group<K> mulSub(const Group<K>& a, const Group<K>& b, const Group<K>& c) {
  VESSIN_GROUP_MAP(hn::MulSub(a.v[k], b.v[k], c.v[k]));
}
/// c - a * b, rounded once where the target fuses.
template <size_t K>
HWY_INLINE Group<K> negMulAdd(const Group<K>& a, const Group<K>& b, const Group<K>& c) {
  VESSIN_GROUP_MAP(hn::NegMulAdd(a.v[k], b.v[k], c.v[k]));
}

template <size_t K>
HWY_INLINE Group<K> abs(const Group<K>& a) {
  VESSIN_GROUP_MAP(hn::Abs(a.v[k]));
}
template <size_t K>
HWY_INLINE Group<K> floor(const Group<K>& a) {
  VESSIN_GROUP_MAP(hn::Floor(a.v[k]));
}

// Comparisons as C++ has them: false where either side is NaN, except differs (a != b), which is
// true there.
template <size_t K>
HWY_INLINE Mask<K> operator<(const Group<K>& a, const Group<K>& b) {
  VESSIN_MASK_MAP(hn::Lt(a.v[k], b.v[k]));
}
template <size_t K>
HWY_INLINE Mask<K> operator<=(const Group<K>& a, const Group<K>& b) {
  VESSIN_MASK_MAP(hn::Le(a.v[k], b.v[k]));
}
template <size_t K>
HWY_INLINE Mask<K> operator>(const Group<K>& a, const Group<K>& b) {
  VESSIN_MASK_MAP(hn::Gt(a.v[k], b.v[k]));
}
template <size_t K>
HWY_INLINE Mask<K> operator>=(const Group<K>& a, const Group<K>& b) {
  VESSIN_MASK_MAP(hn::Ge(a.v[k], b.v[k]));
}
template <size_t K>
HWY_INLINE Mask<K> operator==(const Group<K>& a, const Group<K>& b) {
  VESSIN_MASK_MAP(hn::Eq(a.v[k], b.v[k]));
}
template <size_t K>
HWY_INLINE Mask<K> differs(const Group<K>& a, const Group<K>& b) {
  VESSIN_MASK_MAP(hn::Not(hn::Eq(a.v[k], b.v[k])));  // the library's Ne is false for NaN
}
template <size_t K>
HWY_INLINE Mask<K> operator<(const Group<K>& a, double b) { return a < splat<K>(b); }
template <size_t K>
HWY_INLINE Mask<K> operator<=(const Group<K>& a, double b) { return a <= splat<K>(b); }
template <size_t K>
HWY_INLINE Mask<K> operator>(const Group<K>& a, double b) { return a > splat<K>(b); }
template <size_t K>
HWY_INLINE Mask<K> operator>=(const Group<K>& a, double b) { return a >= splat<K>(b); }
template <size_t K>
HWY_INLINE Mask<K> operator==(const Group<K>& a, double b) { return a == splat<K>(b); }
template <size_t K>
HWY_INLINE Mask<K> differs(const Group<K>& a, double b) { return differs(a, splat<K>(b)); }
template <size_t K>
HWY_INLINE Mask<K> isFinite(const Group<K>& a) {
  VESSIN_MASK_MAP(hn::IsFinite(a.v[k]));
}

template <size_t K>
HWY_INLINE Mask<K> operator&&(const Mask<K>& a, const Mask<K>& b) {
  VESSIN_MASK_MAP(hn::And(a.m[k], b.m[k]));
}
/// b and not a.
template <size_t K>
HWY_INLINE Mask<K> andNot(const Mask<K>& a, const Mask<K>& b) {
  VESSIN_MASK_MAP(hn::AndNot(a.m[k], b.m[k]));
}
// The vectors' masks are joined first, so that one test answers for the group.
template <size_t K>
HWY_INLINE bool any(const Mask<K>& a) {
  M joined = a.m[0];
  for (size_t k = 1; k < K; ++k) joined = hn::Or(joined, a.m[k]);
  return !hn::AllFalse(D(), joined);
}
template <size_t K>
HWY_INLINE bool all(const Mask<K>& a) {
  M joined = a.m[0];
  for (size_t k = 1; k < K; ++k) joined = hn::And(joined, a.m[k]);
  return hn::AllTrue(D(), joined);
}

/// yes where the mask holds, else no.
template <size_t K>
HWY_INLINE Group<K> select(const Mask<K>& m, const Group<K>& yes, const Group<K>& no) {
  VESSIN_GROUP_MAP(hn::IfThenElse(m.m[k], yes.v[k], no.v[k]));
}
template <size_t K>
HWY_INLINE Group<K> select(const Mask<K>& m, double yes, const Group<K>& no) { return select(m, splat<K>(yes), no); }
template <size_t K>
HWY_INLINE Group<K> select(const Mask<K>& m, const Group<K>& yes, double no) { return select(m, yes, splat<K>(no)); }
template <size_t K>
HWY_INLINE Group<K> select(const Mask<K>& m, double yes, double no) { return select(m, splat<K>(yes), splat<K>(no)); }

template <size_t K>
HWY_INLINE Group<K> exp(const Group<K>& x) {
  VESSIN_GROUP_MAP(hn::Exp(D(), x.v[k]));
}

/// 1.5 x 2^52 + 1023: a whole number n of at most 1022 in magnitude added to it rounds to the
/// nearest (to even), and the sum's low bits hold n + 1023, 2^n's biased exponent.
constexpr double kExponentRounder = 6755399441056767.0;

/// 2^x within about 1.5 ulp for |x| < 1022: the nearest whole number n goes into the exponent
/// exactly and the rest, (x - n) ln 2 within the library exp's reduced range (|x - n| <= 0.5),
/// straight through that exp's polynomial. x held to -1022 .. 1023 plus kExponentRounder gives n
/// and, shifted into place, 2^n; beyond that range n is held at its ends.
template <size_t K>
HWY_INLINE Group<K> exp2(const Group<K>& x) {
  const D d;
  const hn::RebindToUnsigned<D> du64;
  hn::impl::ExpImpl<double> impl;
  Group<K> r;
  for (size_t k = 0; k < K; ++k) {
    const V held = hn::Min(hn::Max(x.v[k], hn::Set(d, -1022.0)), hn::Set(d, 1023.0));
    const V shifted = hn::Add(held, hn::Set(d, kExponentRounder));
    const V n = hn::Sub(shifted, hn::Set(d, kExponentRounder));
    const V e = hn::Add(impl.ExpPoly(d, hn::Mul(hn::Sub(x.v[k], n), hn::Set(d, 0.6931471805599453))), hn::Set(d, 1.0));
    r.v[k] = hn::Mul(e, hn::BitCast(d, hn::ShiftLeft<52>(hn::BitCast(du64, shifted))));
  }
  return r;
}

/// tan x and tan x / (1 + tan x) for 0 <= x < pi / 2 (the filter's 0 .. 0.45 pi), from the
/// library's sin and cos taken apart (in that range sin's quadrant is 0, which leaves its
/// polynomial alone, and cos's is 1, so that the two share no more than x and skip finding the
/// quadrant) and one division: with r = 1 / (cos x (sin x + cos x)), tan x = sin x (sin x +
/// cos x) r and the ratio, sin x / (sin x + cos x), is sin x cos x r.
template <size_t K>
HWY_INLINE void tanAndRatio(const Group<K>& x, Group<K>& tan, Group<K>& ratio) {
  const D d;
  const hn::Rebind<int32_t, D> di32;
  hn::impl::CosSinImpl<double> impl;
  const auto quadrant1 = hn::Set(di32, 1);
  for (size_t k = 0; k < K; ++k) {
    const V sine = impl.Poly(d, x.v[k]);
    // cos x = sin(pi / 2 - |x|), the library's reduction and sign for that quadrant.
    const V cosine = impl.Poly(d, hn::Neg(impl.CosReduce(d, hn::Abs(x.v[k]), quadrant1)));
    const V sum = hn::Add(sine, cosine);
    const V r = hn::Div(hn::Set(d, 1.0), hn::Mul(cosine, sum));
    tan.v[k] = hn::Mul(hn::Mul(sine, sum), r);
    ratio.v[k] = hn::Mul(hn::Mul(sine, cosine), r);
  }
}

// The library's exp and expm1 rebuilt around their own polynomial with fewer steps, for the
// ladder's chain: k = round(x / ln 2) and 2^k from one multiply-add with a large constant
// (instead of two conversions and the exponent's assembly), the library's two-part ln 2 for the
// reduction r = x - k ln 2, and e^r - 1 = r + r^2 P(r) with the library's polynomial P (its
// ExpPoly's coefficients, evaluated by the library's Estrin scheme), scaled back by 2^k so that
// the last step waits for P alone: 2^k r^2 P + (2^k r + 2^k) for e^x, 2^k r^2 P + (2^k r + 2^k
// - 1) for e^x - 1 (2^k - 1 exact; 2^k r^2 is exact but for r^2's rounding). Within about an ulp
// of the library's, for |x| < 708; beyond that the result is not defined but stays harmless to
// select away.
template <size_t K>
struct QuickExpParts {
  Group<K> scaledSquare;  // 2^k r^2
  Group<K> polynomial;    // P(r)
  Group<K> scaledR;       // 2^k r
  Group<K> scale;         // 2^k
};
template <size_t K>
HWY_INLINE QuickExpParts<K> quickExpParts(const Group<K>& x) {
  const D d;
  const hn::RebindToUnsigned<D> du64;
  QuickExpParts<K> r;
  for (size_t k = 0; k < K; ++k) {
    // The sum rounds x / ln 2 to the nearest whole k and holds the biased exponent of 2^k.
    const V shifted = hn::MulAdd(x.v[k], hn::Set(d, 1.442695040888963407359924681), hn::Set(d, kExponentRounder));
    const V q = hn::Sub(shifted, hn::Set(d, kExponentRounder));
    V reduced = hn::MulAdd(q, hn::Set(d, -0.6931471805596629565116018), x.v[k]);
    reduced = hn::MulAdd(q, hn::Set(d, -0.28235290563031577122588448175e-12), reduced);
    const V scale = hn::BitCast(d, hn::ShiftLeft<52>(hn::BitCast(du64, shifted)));
    // hn::impl::ExpImpl<double>::ExpPoly's polynomial, without its last step.
    r.polynomial.v[k] = hn::impl::Estrin(
        reduced, hn::Set(d, +0.5), hn::Set(d, +0.166666666666666851703837), hn::Set(d, +0.0416666666666665047591422),
        hn::Set(d, +0.00833333333331652721664984), hn::Set(d, +0.00138888888889774492207962),
        hn::Set(d, +0.000198412698960509205564975), hn::Set(d, +2.4801587159235472998791e-5),
        hn::Set(d, +2.75572362911928827629423e-6), hn::Set(d, +2.75573911234900471893338e-7),
        hn::Set(d, +2.51112930892876518610661e-8), hn::Set(d, +2.08860621107283687536341e-9));
    r.scaledSquare.v[k] = hn::Mul(scale, hn::Mul(reduced, reduced));
    r.scaledR.v[k] = hn::Mul(scale, reduced);  // exact: 2^k
    r.scale.v[k] = scale;
  }
  return r;
}
template <size_t K>
HWY_INLINE Group<K> quickExp(const Group<K>& x) {
  const QuickExpParts<K> e = quickExpParts(x);
  return mulAdd(e.scaledSquare, e.polynomial, e.scaledR + e.scale);
}
template <size_t K>
HWY_INLINE Group<K> quickExpm1(const Group<K>& x) {
  const QuickExpParts<K> e = quickExpParts(x);
  return mulAdd(e.scaledSquare, e.polynomial, e.scaledR + (e.scale - 1.0));
}

template <size_t K>
HWY_INLINE Group<K> expm1(const Group<K>& x) {
  VESSIN_GROUP_MAP(hn::Expm1(D(), x.v[k]));
}

/// tanh(x) / x in the library's formulation of tanh, e / (e + 2) with e = expm1(2 |x|) and 1
/// beyond |x| = 18.714973875: a = |x|; the ratio is e / ((e + 2) a), or 1 / a where flat.
template <size_t K>
struct TanhRatioParts {
  Group<K> a;
  Group<K> e;
  Mask<K> flat;
};
template <size_t K>
HWY_INLINE TanhRatioParts<K> tanhRatioParts(const Group<K>& x) {
  TanhRatioParts<K> r;
  r.a = abs(x);
  r.e = quickExpm1(r.a * 2.0);
  r.flat = r.a > 18.714973875;
  return r;
}

/// tanh(x) / x for x != 0 (the ladder's saturation factor), folded into one division.
template <size_t K>
HWY_INLINE Group<K> tanhRatio(const Group<K>& x) {
  const TanhRatioParts<K> p = tanhRatioParts(x);
  return select(p.flat, 1.0, p.e) / select(p.flat, p.a, (p.e + 2.0) * p.a);
}

template <size_t K>
HWY_INLINE Group<K> log1p(const Group<K>& x) {
  VESSIN_GROUP_MAP(hn::Log1p(D(), x.v[k]));
}

/// 10^x, for small |x| (the accent's level, |x| <= 0.15): e^y with y = x ln 10. While every
/// |y| stays below ln 2 / 2 the library's exp reduces by the whole number 0, which leaves y and
/// its scale alone, so that its polynomial plus 1 is the same value without the reduction; beyond
/// that the library's exp.
template <size_t K>
HWY_INLINE Group<K> pow10(const Group<K>& x) {
  const Group<K> y = x * 2.302585092994046;
  if (!all(abs(y) < 0.3465)) return exp(y);
  hn::impl::ExpImpl<double> impl;
  VESSIN_GROUP_MAP(hn::Add(impl.ExpPoly(D(), y.v[k]), hn::Set(D(), 1.0)));
}

/// A ladder stage's step v = g phi(d) (LadderFilter::stageLaw times g) and the stage's new
/// output y = s + v lane by lane, given its state s, negF = -12 (d + 1) and g12 = g / 12: with F =
/// 12 (d + 1), phi is d above 30, d plus the fourth-order series of log1p(e^-F) / 12 above 8, else
/// log1p(e^F) / 12 - 1. The series runs as fused multiply-adds in two halves (1 - e / 2 and e^2
/// (1 / 3 - e / 4)), and above 8 y adds the series term to s + g d in the last of them, which
/// shortens the filter's chain; log1p runs only when a lane needs it.
template <size_t K>
struct StageStep {
  Group<K> v;
  Group<K> y;
};
// stageStep where some lane lies outside the series' range (rare, and kept out of line; its
// inputs come by value, so that the caller's state never has its address taken).
template <size_t K>
HWY_NOINLINE StageStep<K> stageStepBeyondSeries(StageStep<K> r, Group<K> d, Group<K> negF, Group<K> g, Group<K> s) {
  const Mask<K> above30 = negF < -30.0;
  const Mask<K> above8 = negF < -8.0;
  const Group<K> gd = g * d;
  if (all(above30)) return {gd, s + gd};
  if (!all(above8)) {
    r.v = select(above8, r.v, (log1p(exp(-negF)) / 12.0 - 1.0) * g);
    r.y = select(above8, r.y, s + r.v);
  }
  if (any(above30)) {
    r.v = select(above30, gd, r.v);
    r.y = select(above30, s + gd, r.y);
  }
  return r;
}
template <size_t K>
HWY_INLINE StageStep<K> stageStep(const Group<K>& d, const Group<K>& negF, const Group<K>& g, const Group<K>& g12,
                                  const Group<K>& s) {
  const Group<K> gd = g * d;
  const Group<K> e = quickExp(negF);  // e^-F: below 3.4e-4 above 8
  const Group<K> series =
      mulAdd(e * e, mulAdd(e, splat<K>(-0.25), splat<K>(1.0 / 3.0)), mulAdd(e, splat<K>(-0.5), splat<K>(1.0)));
  const Group<K> eg = e * g12;
  const StageStep<K> r = {mulAdd(eg, series, gd), mulAdd(eg, series, s + gd)};
  if (all(andNot(negF < -30.0, negF < -8.0))) return r;  // every lane in the series' range
  return stageStepBeyondSeries(r, d, negF, g, s);
}

/// The stage law itself, phi(d) (LadderFilter::stageLaw).
template <size_t K>
HWY_INLINE Group<K> stageLaw(const Group<K>& d) {
  return stageStep(d, mulAdd(d, splat<K>(-12.0), splat<K>(-12.0)), splat<K>(1.0), splat<K>(1.0 / 12.0), splat<K>(0.0))
      .v;
}

#undef VESSIN_GROUP_MAP
#undef VESSIN_MASK_MAP

}  // namespace lanes
// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace vessin
HWY_AFTER_NAMESPACE();

#endif  // VESSIN_ENGINE_LANE_GROUP_INL_H_
