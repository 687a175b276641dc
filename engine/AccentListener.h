// The accent listener: one accent (-1..1) per note of the looping take, blended from the take's own
// prominence and a metrical model of five resonators driven by the take and by what was played.
// Audio thread only; sized in prepare.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "engine/ResonatorCycle.h"
#include "engine/Take.h"

namespace vessin {

class TempoFollower;

class AccentListener {
 public:
  static constexpr int32_t kMaxBins = 1024;
  static constexpr int kResonators = 5;

  /// [main-thread, allocates] Sizes the per-event vectors for eventCapacity events, clears all and
  /// picks the widest build of the resonator cycle this processor runs.
  void prepare(uint32_t eventCapacity = kMaxTakeEvents);

  /// [main-thread, after prepare, never during the audio thread's calls] Runs the resonator
  /// cycle's build for target instead (all builds compute the same values); false and nothing
  /// changed when the processor cannot run it. For tests and measurements.
  bool useCycleTarget(CycleTarget target) noexcept;

  /// [audio-thread] Analyses take with the freshly analysed follower for a loop of loopSteps and the
  /// five resonator periods (steps).
  void analyseTake(const Take& take, const TempoFollower& follower, double loopSteps,
                   const double (&periodsSteps)[kResonators]) noexcept;

  /// [audio-thread] At every playback restart: forgets the live marks.
  void reset() noexcept;

  /// [audio-thread] A played note on at a loop position in ticks.
  void markOnset(double loopTicks) noexcept;

  /// [audio-thread] At every loop wrap: folds the cycle's live marks into the model.
  void advanceCycle() noexcept;

  /// [audio-thread] Accent of take event i: clamp(amount x ((1 - blend) x take + blend x listen), -1, 1);
  /// 0 for events that are not note ons or outside the analysis.
  float accentFor(int64_t i, double amount, double blend) const noexcept;

  /// [audio-thread] Read-outs for tests and the snapshot.
  int32_t bins() const noexcept { return bins_; }
  double binWidth() const noexcept { return binWidth_; }
  double profile(int32_t bin) const noexcept { return profile_[bin]; }
  int32_t binOf(double steps) const noexcept;
  /// Event i's take and listen accents (0 for events that are not note ons or outside the analysis).
  float takeAccent(int32_t i) const noexcept { return noteOf(i) >= 0 ? takeAccent_[noteOf(i)] : 0.0f; }
  float listenAccent(int32_t i) const noexcept { return noteOf(i) >= 0 ? listenAccent_[noteOf(i)] : 0.0f; }

 private:
  using State = std::complex<double>[kResonators];
  /// Event i's place among the note ons, -1 for none.
  int32_t noteOf(int64_t i) const noexcept { return i >= 0 && i < eventCount_ ? eventNote_[i] : -1; }
  /// binOf for a finite time, after an analysis.
  int32_t binAt(double steps) const noexcept {
    const double t = steps < 0.0 ? steps + cycleSteps_ : steps;
    const double q = std::floor(t / binWidth_ + 0.25);
    const double n = static_cast<double>(bins_);
    // fmod(q, n) for the whole number q: a time inside the loop gives q in 0..n, whose remainder
    // is q or q - n.
    double b = q >= 0.0 && q < n ? q : q >= n && q < 2.0 * n ? q - n : wrappedBin(q);
    if (b < 0.0) b += bins_;
    return std::clamp(static_cast<int32_t>(b), 0, bins_ - 1);
  }
  double wrappedBin(double q) const noexcept;
  void runCycle(State& state, const double* input) noexcept;
  void findResonatorBins() noexcept;
  int collectNoteOns(const Take& take) noexcept;
  void updateProfile(const State& state) noexcept;

  double alpha_ = -0.05;
  CycleFunction cycle_ = cycleFunction(CycleTarget::baseline);
  static_assert(kMaxTakeEvents <= 32767, "a take's note ons are counted in 16 bits");
  std::vector<int16_t> eventNote_;   // per event: its place among the note ons, -1 for none
  std::vector<int32_t> eventOrder_;  // per ordinal its last note on (all -1 between uses), or positions by ordinal
  std::vector<int32_t> noteOns_;     // positions of the note ons, in take order
  std::vector<double> noteWeight_;   // per note on: its weight in the means
  std::vector<float> takeAccent_;    // per note on: its take accent
  std::vector<float> listenAccent_;  // per note on: its listen accent
  std::vector<uint8_t> noteMask_;    // per note on: binResonators_ of its bin
  std::vector<int32_t> groupBin_;    // per follower group: its bin, -1 until found
  uint32_t noteMasks_ = 0;           // bit m set when some note on's bin holds the resonator set m
  int32_t eventCount_ = 0;
  int32_t noteOnCount_ = 0;
  double weightSum_ = 0.0;           // of the note ons' weights, summed in take order
  // Per bin; only the first bins_ are in use (and kept), the rest are left as they are.
  double takeProfile_[kMaxBins] = {};
  double liveMarks_[kMaxBins] = {};
  double profile_[kMaxBins] = {};
  int32_t bins_ = 0;
  uint8_t profileIsBase_ = 0;  // profile_ and listenAccent_ are updateProfile(baseState_)'s
  double cycleSteps_ = 1.0;
  double binWidth_ = 1.0;
  double omega_[kResonators] = {};
  uint8_t binResonators_[kMaxBins] = {};  // per bin: bit k set when resonator k's pulse falls in it
  uint32_t binMasks_ = 0;                 // bit m set when some bin holds the resonator set m
  std::complex<double> baseState_[kResonators] = {};
  std::complex<double> runningState_[kResonators] = {};
};

}  // namespace vessin
