// The ladder filter's per-sample computation, its constants and reset.
#include "engine/LadderFilter.h"

#include <cmath>
#include <numbers>

namespace vessin {

void LadderFilter::prepare(double internalRate) {
  rate_ = internalRate;
  dcCornerHz_ = 3.736;
  const double g = std::tan(11.736990153811467 / internalRate);  // pi * 3.736 / rate
  dcGain_ = g / (1.0 + g);
  blockerPole_ = 1.0 - 10.002831009029903 / internalRate;       // 1 - 2 pi * 1.592 / rate
  for (double& s : stage_) s = 0.0;
  dcState_ = 0.0;
  previousInput_ = 0.0;
  blocker_ = 0.0;
}

double LadderFilter::stageLaw(double d) {
  const double f = 12.0 * (d + 1.0);
  if (f > 30.0) return f / 12.0 - 1.0;  // softplus cut-over: F stays
  if (f > 8.0) {
    // ln(1 + e^F) / 12 - 1 = d + log1p(e^-F) / 12. With e^-F below 3.4e-4 the series to the fourth
    // power is exact to double precision (the next term is below 1e-18).
    const double e = std::exp(-f);
    return d + e * (1.0 - e * (0.5 - e * (1.0 / 3.0 - e * 0.25))) * (1.0 / 12.0);
  }
  return std::log1p(std::exp(f)) / 12.0 - 1.0;
}

double LadderFilter::process(double x, double cutoffHz, double k) {
  LadderFilter* self = this;
  double out = 0.0;
  processVoices(&self, &x, &cutoffHz, &k, &out, 1);
  return out;
}

void LadderFilter::processVoices(LadderFilter* const* filters, const double* x, const double* cutoffHz,
                                 const double* k, double* out, int n) {
  // Each step runs over all filters before the next, so the filters' independent chains of
  // tangents, exponentials and divisions overlap in the processor.
  double h[kMaxBatch], g[kMaxBatch], G[kMaxBatch], G4[kMaxBatch], B[kMaxBatch], A[kMaxBatch];
  double hp[kMaxBatch], y[kMaxBatch], E[kMaxBatch], u[kMaxBatch];
  for (int v = 0; v < n; ++v) {
    LadderFilter& f = *filters[v];
    // Input DC blocker.
    h[v] = f.blockerPole_ * f.blocker_ + (x[v] - f.previousInput_);
    f.previousInput_ = x[v];
    f.blocker_ = h[v];
    double fc = cutoffHz[v];
    if (!(fc >= 5.0)) fc = 5.0;  // also takes NaN to 5 Hz
    if (fc > 0.45 * f.rate_) fc = 0.45 * f.rate_;
    g[v] = std::numbers::pi * fc / f.rate_;
  }
  for (int v = 0; v < n; ++v) g[v] = std::tan(g[v]);
  for (int v = 0; v < n; ++v) {
    const LadderFilter& f = *filters[v];
    const double* s = f.stage_;
    const double gv = G[v] = g[v] / (1.0 + g[v]);
    const double g2 = gv * gv;
    G4[v] = g2 * g2;
    // The ladder's output predicted without feedback.
    B[v] = G4[v] * h[v] + (1.0 - gv) * (g2 * gv * s[0] + g2 * s[1] + gv * s[2] + s[3]);
    // Linear estimate of the high-passed feedback.
    A[v] = 1.0 - f.dcGain_;
    const double kA = k[v] * A[v] * G4[v];
    y[v] = (kA * f.dcState_ + B[v]) / (kA + 1.0);
    hp[v] = (y[v] - f.dcState_) * A[v];
  }
  // The saturated loop gain at that estimate: k tanh(2.7 hp) / (2.7 hp).
  for (int v = 0; v < n; ++v) E[v] = std::abs(hp[v]) > 1e-9 ? std::tanh(2.7 * hp[v]) / (2.7 * hp[v]) : 1.0;
  for (int v = 0; v < n; ++v) {
    const LadderFilter& f = *filters[v];
    const double S = f.dcState_;
    const double kappa = k[v] * E[v] * A[v];
    y[v] = (G4[v] * kappa * S + B[v]) / (G4[v] * kappa + 1.0);
    u[v] = h[v] - kappa * (y[v] - S);
  }
  for (int stage = 0; stage < 4; ++stage) {
    for (int v = 0; v < n; ++v) {
      double& s = filters[v]->stage_[stage];
      const double d = u[v] - (G[v] * u[v] + (1.0 - G[v]) * s);
      const double step = stageLaw(d) * g[v];
      const double yn = s + step;
      s = yn + step;
      u[v] = 7e-4 * yn * yn + yn;  // the next stage's input; after stage 4 the shaped output U
    }
  }
  // U through the 3.736 Hz high-pass.
  for (int v = 0; v < n; ++v) {
    LadderFilter& f = *filters[v];
    const double S = f.dcState_;
    const double V = (u[v] - S) * f.dcGain_;
    out[v] = u[v] - (S + V);
    f.dcState_ = S + 2.0 * V;
  }
}

}  // namespace vessin
