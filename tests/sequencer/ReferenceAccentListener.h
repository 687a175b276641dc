// The accent listener as first written, kept as the reference for the faster one: every
// resonator step taken one at a time, the profile's distance test redone at every update.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "engine/Take.h"
#include "engine/TempoFollower.h"

namespace vessin::test {

// Gives each note on two accents, one from the take's own weights and velocities and one from five
// resonators driven by its onsets, and blends them. Call prepare first to size the per-event
// arrays, then analyseTake to fill them and warm up the resonators. During playback markOnset
// collects onsets, advanceCycle turns a finished cycle of them into a new profile, and accentFor
// reads the result.
class ReferenceAccentListener {
 public:
  // Bins are one step wide or slightly less until a loop exceeds 1024 steps; after that they
  // widen, so 2048 steps give 1024 bins of 2 steps.
  static constexpr int32_t kMaxBins = 1024;
  static constexpr int kResonators = 5;

  void prepare(uint32_t eventCapacity = kMaxTakeEvents);

  void analyseTake(const Take& take, const TempoFollower& follower, double loopSteps,
                   const double (&periodsSteps)[kResonators]) noexcept;

  void reset() noexcept;

  void markOnset(double loopTicks) noexcept;

  void advanceCycle() noexcept;

  float accentFor(int64_t i, double amount, double blend) const noexcept;

  int32_t bins() const noexcept { return bins_; }
  double binWidth() const noexcept { return binWidth_; }
  // Indexes directly, as takeAccent and listenAccent do, so the caller keeps the index in range;
  // bins() is 0 until a take has been analysed.
  double profile(int32_t bin) const noexcept { return profile_[bin]; }
  int32_t binOf(double steps) const noexcept;
  float takeAccent(int32_t i) const noexcept { return takeAccent_[i]; }
  float listenAccent(int32_t i) const noexcept { return listenAccent_[i]; }

 private:
  using State = std::complex<double>[kResonators];
  // Drives the state through one loop cycle. A null input means the take's own onsets alone.
  void runCycle(State& state, const double* input) noexcept;
  void updateProfile(const State& state) noexcept;
  void normalise(std::vector<float>& accents) noexcept;

  // Must stay negative: the resonators then die away without input, and the exact solution in
  // runCycle divides by it.
  double alpha_ = -0.05;
  std::vector<float> takeAccent_;
  std::vector<float> listenAccent_;
  // The bin of a note on, or -1 for other events, which normalise and accentFor use to leave them
  // out.
  std::vector<int32_t> eventBin_;
  std::vector<double> eventWeight_;
  std::vector<int32_t> eventOrder_;
  int32_t eventCount_ = 0;
  double takeProfile_[kMaxBins] = {};
  double liveMarks_[kMaxBins] = {};
  double profile_[kMaxBins] = {};
  int32_t bins_ = 0;
  double cycleSteps_ = 1.0;
  double binWidth_ = 1.0;
  double omega_[kResonators] = {};
  // The state after the warm-up on the take alone. Both reset and advanceCycle go back to it, so
  // it changes only in prepare and analyseTake.
  std::complex<double> baseState_[kResonators] = {};
  std::complex<double> runningState_[kResonators] = {};
};

constexpr double kStepsPerTick = 1.0 / static_cast<double>(kTicksPerStep);

// Does the allocating for the class. The capacity given here later limits how many events
// analyseTake looks at, and bins_ = 0 makes markOnset and advanceCycle do nothing until then.
inline void ReferenceAccentListener::prepare(uint32_t eventCapacity) {
  takeAccent_.assign(eventCapacity, 0.0f);
  listenAccent_.assign(eventCapacity, 0.0f);
  eventBin_.assign(eventCapacity, -1);
  eventWeight_.assign(eventCapacity, 0.0);
  eventOrder_.assign(eventCapacity, 0);
  eventCount_ = 0;
  std::fill(std::begin(takeProfile_), std::end(takeProfile_), 0.0);
  std::fill(std::begin(liveMarks_), std::end(liveMarks_), 0.0);
  std::fill(std::begin(profile_), std::end(profile_), 0.0);
  bins_ = 0;
  cycleSteps_ = 1.0;
  binWidth_ = 1.0;
  std::fill(std::begin(omega_), std::end(omega_), 0.0);
  std::fill(std::begin(baseState_), std::end(baseState_), std::complex<double>{});
  std::fill(std::begin(runningState_), std::end(runningState_), std::complex<double>{});
}

inline int32_t ReferenceAccentListener::binOf(double steps) const noexcept {
  if (bins_ <= 0 || !std::isfinite(steps)) return 0;
  // Notes before the loop start wrap to its end: in a 16-step cycle -0.5 becomes 15.5 and lands in
  // bin 15.
  const double t = steps < 0.0 ? steps + cycleSteps_ : steps;
  // fmod in double keeps huge times (from a blob) away from integer overflow.
  double b = std::fmod(std::floor(t / binWidth_ + 0.25), static_cast<double>(bins_));
  // Needed for times more than a cycle early, where one wrap is not enough: -20 in a 16-step cycle
  // becomes -4, then bin 12.
  if (b < 0.0) b += bins_;
  return std::clamp(static_cast<int32_t>(b), 0, bins_ - 1);
}

inline void ReferenceAccentListener::analyseTake(const Take& take, const TempoFollower& follower, double loopSteps,
                                 const double (&periodsSteps)[kResonators]) noexcept {
  // The per-event arrays are not resized here, so events beyond the prepared capacity are left
  // out.
  const uint32_t held = std::min<uint32_t>(take.heldCount(), static_cast<uint32_t>(takeAccent_.size()));
  eventCount_ = static_cast<int32_t>(held);
  cycleSteps_ = std::isfinite(loopSteps) ? std::max(loopSteps, 1.0) : 1.0;
  // The 1e-9 stops a rounding error from adding a bin: 16.0000000001 steps still give 16 bins,
  // while 10.5 give 11 bins of about 0.95 steps.
  bins_ = static_cast<int32_t>(std::clamp(std::ceil(cycleSteps_ - 1e-9), 1.0, double{kMaxBins}));
  binWidth_ = cycleSteps_ / bins_;
  // A period of zero or less gets frequency 0, which updateProfile takes as a resonator without a
  // grid.
  for (int k = 0; k < kResonators; ++k)
    omega_[k] = periodsSteps[k] > 0.0 ? 2.0 * std::numbers::pi / periodsSteps[k] : 0.0;

  // Take accents: the note's group weight and its velocity against the loudest.
  const TakeEvent* ev = take.events_.data();
  int vmax = 0;
  for (int32_t i = 0; i < eventCount_; ++i)
    if (ev[i].type_ == TakeEvent::noteOn) vmax = std::max<int>(vmax, ev[i].velocity_);
  for (int32_t i = 0; i < eventCount_; ++i) {
    eventBin_[i] = -1;
    takeAccent_[i] = 0.0f;
    if (ev[i].type_ != TakeEvent::noteOn) continue;
    const int32_t g = follower.groupAtOrBefore(static_cast<double>(ev[i].time_));
    const double w = g >= 0 ? follower.group(g).weight_ : 0.0;
    // Two thirds group weight and one third velocity: weight 1 with velocity 90 against a loudest
    // of 120 gives 0.667 + 0.25 = 0.917. If all velocities are 0 the second part is dropped to
    // avoid a division by zero.
    takeAccent_[i] = static_cast<float>(w * 2.0 / 3.0 + (vmax > 0 ? ev[i].velocity_ / double(vmax) / 3.0 : 0.0));
    eventBin_[i] = binOf(static_cast<double>(ev[i].time_) * kStepsPerTick);
  }

  // Weights: time to the end, then each note's length, found by sorting positions by ordinal.
  const double minWeight = kStepsPerTick;
  // The time to the end is the fallback for a note without a note off; the pairing loop below
  // replaces it where one is found. At least one tick keeps the weights positive.
  for (int32_t i = 0; i < eventCount_; ++i) {
    const double w = (static_cast<double>(take.endTick_) - static_cast<double>(ev[i].time_)) * kStepsPerTick;
    eventWeight_[i] = std::clamp(w, minWeight, cycleSteps_);
    eventOrder_[i] = i;
  }
  // Puts a note's on and off side by side, as they share an ordinal. Equal ordinals are ordered by
  // position, so the event that comes first in the take stays first.
  std::sort(eventOrder_.begin(), eventOrder_.begin() + eventCount_, [ev](int32_t a, int32_t b) {
    const int32_t ia = static_cast<int32_t>(ev[a].index_), ib = static_cast<int32_t>(ev[b].index_);
    return ia != ib ? ia < ib : a < b;
  });
  for (int32_t j = 0; j + 1 < eventCount_; ++j) {
    const TakeEvent& on = ev[eventOrder_[j]];
    const TakeEvent& off = ev[eventOrder_[j + 1]];
    if (on.type_ == TakeEvent::noteOn && off.type_ == TakeEvent::noteOff && on.index_ == off.index_) {
      const double len = (static_cast<double>(off.time_) - static_cast<double>(on.time_)) * kStepsPerTick;
      eventWeight_[eventOrder_[j]] = std::clamp(len, minWeight, cycleSteps_);
    }
  }
  // Has to follow the pairing loop, because the mean is weighted by the note lengths found there.
  normalise(takeAccent_);

  // The take's onset profile, then the warm-up of the resonators on it alone.
  std::fill(takeProfile_, takeProfile_ + kMaxBins, 0.0);
  std::fill(liveMarks_, liveMarks_ + kMaxBins, 0.0);
  for (int32_t g = 0; g < follower.groupCount(); ++g) {
    double& bin = takeProfile_[binOf(follower.group(g).time_ * kStepsPerTick)];
    // Groups that fall into the same bin add up, but to no more than 2, so a crowded bin cannot
    // dominate the drive.
    bin = std::min(bin + follower.group(g).weight_, 2.0);
  }
  std::complex<double> state[kResonators] = {};
  // Enough cycles to cover about 120 steps: a 16-step loop runs ceil(7.5) = 8 cycles. Long loops
  // still get 2, and very short ones stop at 64.
  const int cycles = static_cast<int>(std::clamp(std::ceil(120.0 / cycleSteps_), 2.0, 64.0));
  for (int c = 0; c < cycles; ++c) runCycle(state, nullptr);
  std::copy(state, state + kResonators, baseState_);
  std::copy(state, state + kResonators, runningState_);
  updateProfile(baseState_);
}

// Shifts the accents to a length-weighted mean of 0 and scales the largest deviation to 1. Two
// equally long notes with 1.0 and 0.5 have mean 0.75 and become 1 and -1. If all accents are
// equal, d is 0 and they all become 0.
inline void ReferenceAccentListener::normalise(std::vector<float>& accents) noexcept {
  double sumW = 0.0, sumWA = 0.0;
  for (int32_t i = 0; i < eventCount_; ++i) {
    if (eventBin_[i] < 0) continue;
    sumW += eventWeight_[i];
    sumWA += eventWeight_[i] * accents[i];
  }
  const double m = sumW > 0.0 ? sumWA / sumW : 0.0;
  double d = 0.0;
  for (int32_t i = 0; i < eventCount_; ++i)
    if (eventBin_[i] >= 0) d = std::max(d, std::abs(accents[i] - m));
  for (int32_t i = 0; i < eventCount_; ++i)
    accents[i] = (d > 1e-9 && eventBin_[i] >= 0) ? static_cast<float>((accents[i] - m) / d) : 0.0f;
}

inline void ReferenceAccentListener::runCycle(State& state, const double* input) noexcept {
  // The mean is subtracted from each bin's drive, so the drive sums to zero over a cycle and an
  // evenly filled profile does not push the resonators.
  double mean = 0.0;
  for (int32_t b = 0; b < bins_; ++b) mean += takeProfile_[b] + (input ? input[b] : 0.0);
  mean /= bins_;
  // Each bin is integrated in 16 sub-steps, so h grows with the bin width.
  const double h = binWidth_ / 16.0;
  const double a = alpha_;
  // Plain real arithmetic: std::complex products carry the slow infinity rules of C.
  double re[kResonators], im[kResonators];
  for (int k = 0; k < kResonators; ++k) re[k] = state[k].real(), im[k] = state[k].imag();
  // Exact solution constants for long cycles (bins wider than a step).
  const double grow = std::exp(a * h);
  // Part of the closed solution of r' = a r - r^3 over one sub-step. With a negative, both expm1
  // and a are below zero, so em is positive and the square root further down stays at 1 or more.
  const double em = std::expm1(2.0 * a * h) / a;
  double turnCos[kResonators], turnSin[kResonators];
  for (int k = 0; k < kResonators; ++k) turnCos[k] = std::cos(omega_[k] * h), turnSin[k] = std::sin(omega_[k] * h);

  // The resonators are independent: the innermost loop runs over them so that their steps overlap.
  for (int32_t b = 0; b < bins_; ++b) {
    const double drive = 0.5 * (takeProfile_[b] + (input ? input[b] : 0.0) - mean);
    // Bins up to one step wide keep h at 1/16 or less for the Runge-Kutta steps. Wider bins make h
    // larger, so they use the closed solution, which holds for any step length.
    if (binWidth_ <= 1.0) {
      // z' = (alpha - |z|^2) z + i w z + f, classical fourth-order Runge-Kutta, f held in a step.
      for (int sub = 0; sub < 16; ++sub) {
        // The onset acts as an impulse: drive / h held for one sub-step of length h adds up to
        // drive, the same amount the other branch adds to the real part at once.
        const double f = sub == 0 ? drive / h : 0.0;
        for (int k = 0; k < kResonators; ++k) {
          const double w = omega_[k];
          auto deriv = [&](double yr, double yi, double& dr, double& di) {
            const double g = a - (yr * yr + yi * yi);
            dr = g * yr - w * yi + f;
            di = g * yi + w * yr;
          };
          // Copies of the old state, since re[k] is overwritten before im[k] is computed.
          const double zr = re[k], zi = im[k];
          double k1r, k1i, k2r, k2i, k3r, k3i, k4r, k4i;
          deriv(zr, zi, k1r, k1i);
          deriv(zr + 0.5 * h * k1r, zi + 0.5 * h * k1i, k2r, k2i);
          deriv(zr + 0.5 * h * k2r, zi + 0.5 * h * k2i, k3r, k3i);
          deriv(zr + h * k3r, zi + h * k3i, k4r, k4i);
          re[k] = zr + h / 6.0 * (k1r + 2.0 * k2r + 2.0 * k3r + k4r);
          im[k] = zi + h / 6.0 * (k1i + 2.0 * k2i + 2.0 * k3i + k4i);
        }
      }
    } else {
      // The exact amplitude solution for negative alpha, then the rotation by w h.
      for (int k = 0; k < kResonators; ++k) re[k] += drive;
      for (int sub = 0; sub < 16; ++sub) {
        for (int k = 0; k < kResonators; ++k) {
          const double scale = grow / std::sqrt(1.0 + (re[k] * re[k] + im[k] * im[k]) * em);
          // The shrunken values are kept apart so that the rotation reads the old real part after
          // re[k] has been replaced.
          const double sr = re[k] * scale, si = im[k] * scale;
          re[k] = sr * turnCos[k] - si * turnSin[k];
          im[k] = sr * turnSin[k] + si * turnCos[k];
        }
      }
    }
  }
  for (int k = 0; k < kResonators; ++k) state[k] = {re[k], im[k]};
}

inline void ReferenceAccentListener::updateProfile(const State& state) noexcept {
  double amp[kResonators], sum = 0.0;
  for (int k = 0; k < kResonators; ++k) sum += amp[k] = std::abs(state[k]);
  double weight[kResonators], total = 0.0;
  // Weights are each resonator's share of the total amplitude plus 0.25, so a quiet one still
  // counts. With no amplitude at all, all weigh the same.
  for (int k = 0; k < kResonators; ++k) total += weight[k] = sum > 1e-12 ? amp[k] / sum + 0.25 : 0.25;
  double largest = 0.0;
  for (int32_t b = 0; b < bins_; ++b) {
    double v = 0.0;
    for (int k = 0; k < kResonators; ++k) {
      if (!(omega_[k] > 0.0)) continue;
      const double P = 2.0 * std::numbers::pi / omega_[k];
      const double r = std::fmod(b * binWidth_, P);
      // A bin counts for a resonator when its start is less than half a bin from a multiple of the
      // period, on either side. With period 3.3 and bins of one step, bin 3 is 0.3 early and bin 7
      // is 0.4 late, so both count, while bin 4 is 0.7 off and does not.
      if (std::min(r, P - r) < binWidth_ / 2.0) v += weight[k];
    }
    profile_[b] = v / total;
    largest = std::max(largest, profile_[b]);
  }
  // Scales the highest bin to 1; the guard covers a profile in which no resonator has a period.
  if (largest > 1e-12)
    for (int32_t b = 0; b < bins_; ++b) profile_[b] /= largest;
  for (int32_t i = 0; i < eventCount_; ++i)
    listenAccent_[i] = eventBin_[i] >= 0 ? static_cast<float>(profile_[eventBin_[i]]) : 0.0f;
  normalise(listenAccent_);
}

// Drops the collected onsets and returns to the profile of the take alone, without repeating the
// warm-up.
inline void ReferenceAccentListener::reset() noexcept {
  std::fill(liveMarks_, liveMarks_ + kMaxBins, 0.0);
  std::copy(baseState_, baseState_ + kResonators, runningState_);
  if (bins_ > 0) updateProfile(baseState_);
}

inline void ReferenceAccentListener::markOnset(double loopTicks) noexcept {
  // Sets the mark instead of adding to it, so several onsets in one bin count once.
  if (bins_ > 0) liveMarks_[binOf(loopTicks * kStepsPerTick)] = 1.0;
}

inline void ReferenceAccentListener::advanceCycle() noexcept {
  if (bins_ <= 0) return;
  // Starting from the warmed-up state each time means the new profile reflects just the cycle that
  // ended; earlier cycles leave no trace.
  std::copy(baseState_, baseState_ + kResonators, runningState_);
  runCycle(runningState_, liveMarks_);
  updateProfile(runningState_);
  // Cleared last, because runCycle reads the marks; the next cycle then starts collecting from
  // zero.
  std::fill(liveMarks_, liveMarks_ + kMaxBins, 0.0);
}

inline float ReferenceAccentListener::accentFor(int64_t i, double amount, double blend) const noexcept {
  if (i < 0 || i >= eventCount_ || eventBin_[i] < 0) return 0.0f;
  // With amount 0.5, blend 0.25, take accent 1 and listen accent -0.2 this is 0.5 * (0.75 - 0.05)
  // = 0.35.
  const double v = amount * ((1.0 - blend) * takeAccent_[i] + blend * listenAccent_[i]);
  // Checked before the clamp, which would let a NaN through.
  if (!std::isfinite(v)) return 0.0f;
  return static_cast<float>(std::clamp(v, -1.0, 1.0));
}

}  // namespace vessin::test
