// The ladder filter seam: the computation against a plain transcription of the filter law, DC
// removal, cutoff limits and the stages' asymmetric clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "engine/LadderFilter.h"

namespace vessin {
namespace {

constexpr double kRate = 96000.0;

// The filter law written out plainly, with ln(1 + e^F) taken literally: the reference the
// engine's filter must follow.
struct ReferenceLadder {
  double s[4] = {0, 0, 0, 0};
  double S = 0, prevX = 0, h = 0;
  double Gdc = std::tan(std::numbers::pi * 3.736 / kRate) / (1.0 + std::tan(std::numbers::pi * 3.736 / kRate));
  double pole = 1.0 - 2.0 * std::numbers::pi * 1.592 / kRate;

  double process(double x, double fc, double k) {
    h = pole * h + (x - prevX);
    prevX = x;
    fc = fc < 5.0 ? 5.0 : std::min(fc, 0.45 * kRate);
    const double g = std::tan(std::numbers::pi * fc / kRate);
    const double G = g / (1 + g);
    const double G4 = std::pow(G, 4);
    const double B = G4 * h + (1 - G) * (G * G * G * s[0] + G * G * s[1] + G * s[2] + s[3]);
    const double A = 1 - Gdc;
    double y = (k * A * G4 * S + B) / (k * A * G4 + 1);
    const double hp = (y - S) * A;
    const double E = std::abs(hp) > 1e-9 ? std::tanh(2.7 * hp) / (2.7 * hp) : 1.0;
    const double kappa = k * E * A;
    y = (G4 * kappa * S + B) / (G4 * kappa + 1);
    double u = h - kappa * (y - S);
    double yn = 0;
    for (double& sn : s) {
      const double d = u - (G * u + (1 - G) * sn);
      double F = 12 * (d + 1);
      if (F <= 30) F = std::log(1 + std::exp(F));
      const double v = (F / 12 - 1) * g;
      yn = sn + v;
      sn = yn + v;
      u = 7e-4 * yn * yn + yn;
    }
    const double V = (u - S) * Gdc;
    const double out = u - (S + V);
    S = S + 2 * V;
    return out;
  }
};

TEST(LadderFilter, FollowsThePlainFilterLaw) {
  // A saw-like input, swept cutoff and resonance up to full feedback: the filter stays within
  // rounding of the literal law over two seconds.
  LadderFilter f;
  f.prepare(kRate);
  ReferenceLadder ref;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-0.05, 0.05);
  double worst = 0.0;
  for (int i = 0; i < 192000; ++i) {
    const double x = 0.8 * (std::fmod(i * 0.0021, 2.0) - 1.0) + noise(rng);
    const double fc = 40.0 * std::pow(2.0, 9.0 * (0.5 + 0.5 * std::sin(i * 1e-4)));
    const double k = 4.2222 * (i % 48000) / 48000.0;
    worst = std::max(worst, std::abs(f.process(x, fc, k) - ref.process(x, fc, k)));
  }
  EXPECT_LT(worst, 1e-9);
}

TEST(LadderFilter, VoicesInStepMatchOneByOne) {
  LadderFilter batch[5];
  LadderFilter single[5];
  LadderFilter* ptrs[5];
  for (int v = 0; v < 5; ++v) {
    batch[v].prepare(kRate);
    single[v].prepare(kRate);
    ptrs[v] = &batch[v];
  }
  for (int i = 0; i < 2000; ++i) {
    double x[5], fc[5], k[5], out[5];
    for (int v = 0; v < 5; ++v) {
      x[v] = std::sin(i * 0.01 * (v + 1));
      fc[v] = 200.0 * (v + 1);
      k[v] = 0.8 * v;
    }
    LadderFilter::processVoices(ptrs, x, fc, k, out, 5);
    for (int v = 0; v < 5; ++v) ASSERT_EQ(out[v], single[v].process(x[v], fc[v], k[v])) << i << " " << v;
  }
}

TEST(LadderFilter, RemovesDcWithoutFeedback) {
  LadderFilter f;
  f.prepare(kRate);
  double y = 1.0;
  for (int i = 0; i < 5 * 96000; ++i) y = f.process(0.5, 1000.0, 0.0);
  EXPECT_NEAR(y, 0.0, 1e-6);
}

TEST(LadderFilter, CutoffIsLimited) {
  struct Case {
    double asked, behavesAs;
  };
  // Below 5 Hz behaves as 5 Hz; above 0.45 x 96,000 = 43,200 Hz as 43,200 Hz.
  for (const Case c : {Case{2.0, 5.0}, Case{-10.0, 5.0}, Case{NAN, 5.0}, Case{40000.0, 40000.0},
                       Case{60000.0, 43200.0}}) {
    LadderFilter a, b;
    a.prepare(kRate);
    b.prepare(kRate);
    for (int i = 0; i < 500; ++i) {
      const double x = std::sin(i * 0.05);
      ASSERT_EQ(a.process(x, c.asked, 1.0), b.process(x, c.behavesAs, 1.0)) << c.asked;
    }
  }
}

TEST(LadderFilter, StagesClipAsymmetrically) {
  // A large negative step is held near -1 (never below); positive steps pass almost linearly.
  EXPECT_GE(LadderFilter::stageLaw(-1000.0), -1.0);
  EXPECT_NEAR(LadderFilter::stageLaw(-1000.0), -1.0, 1e-12);
  EXPECT_NEAR(LadderFilter::stageLaw(-3.0), -1.0, 1e-9);
  EXPECT_NEAR(LadderFilter::stageLaw(50.0), 50.0, 1e-12);
  EXPECT_NEAR(LadderFilter::stageLaw(0.0), std::log1p(std::exp(12.0)) / 12.0 - 1.0, 1e-16);
  // Each branch of the law against the literal form.
  for (double d : {-0.9, -0.5, -0.34, -0.3, 0.0, 0.2, 1.4}) {
    EXPECT_NEAR(LadderFilter::stageLaw(d), std::log(1.0 + std::exp(12.0 * (d + 1.0))) / 12.0 - 1.0, 1e-15) << d;
  }
  // Above F = 30 the softplus is not taken.
  EXPECT_EQ(LadderFilter::stageLaw(1.6), 12.0 * 2.6 / 12.0 - 1.0);
}

}  // namespace
}  // namespace vessin
