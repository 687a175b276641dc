// The accent listener's take analysis, its resonator model and the per-note accent.
#include "engine/AccentListener.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/TempoFollower.h"

namespace vessin {
namespace {

constexpr double kStepsPerTick = 1.0 / static_cast<double>(kTicksPerStep);

// An accent normalised by the mean and the largest distance from it (range): -1..1 around the
// mean, 0 when all are alike.
float normalised(double accent, double mean, double range) noexcept {
  return range > 1e-9 ? static_cast<float>((accent - mean) / range) : 0.0f;
}

// normalised for count accents in place, in a loop of plain arithmetic.
void normalise(float* accents, int32_t count, double mean, double range) noexcept {
  if (!(range > 1e-9)) {
    std::fill_n(accents, count, 0.0f);
    return;
  }
  for (int32_t j = 0; j < count; ++j) accents[j] = static_cast<float>((accents[j] - mean) / range);
}

}  // namespace

void AccentListener::prepare(uint32_t eventCapacity) {
  cycle_ = cycleFunction(bestCycleTarget());
  eventNote_.assign(eventCapacity, -1);
  eventOrder_.assign(eventCapacity, -1);
  noteOns_.assign(eventCapacity, 0);
  noteWeight_.assign(eventCapacity, 0.0);
  takeAccent_.assign(eventCapacity, 0.0f);
  listenAccent_.assign(eventCapacity, 0.0f);
  noteMask_.assign(eventCapacity, 0);
  groupBin_.assign(kMaxTakeEvents, -1);  // a follower holds at most a group per note on of a take
  noteMasks_ = 0;
  binMasks_ = 0;
  eventCount_ = 0;
  noteOnCount_ = 0;
  weightSum_ = 0.0;
  std::fill(std::begin(takeProfile_), std::end(takeProfile_), 0.0);
  std::fill(std::begin(liveMarks_), std::end(liveMarks_), 0.0);
  std::fill(std::begin(profile_), std::end(profile_), 0.0);
  bins_ = 0;
  profileIsBase_ = 0;
  cycleSteps_ = 1.0;
  binWidth_ = 1.0;
  std::fill(std::begin(omega_), std::end(omega_), 0.0);
  std::fill(std::begin(binResonators_), std::end(binResonators_), uint8_t{0});
  std::fill(std::begin(baseState_), std::end(baseState_), std::complex<double>{});
  std::fill(std::begin(runningState_), std::end(runningState_), std::complex<double>{});
}

int32_t AccentListener::binOf(double steps) const noexcept {
  if (bins_ <= 0 || !std::isfinite(steps)) return 0;
  return binAt(steps);
}

// [[gnu::noinline]]: the rare wrap stays out of the loops that find bins.
[[gnu::noinline]] double AccentListener::wrappedBin(double q) const noexcept {
  // fmod(q, n) for the whole number q outside 0 .. 2n. For q below 2^42 and n at most 1024, q / n
  // lies at least 1/n from any whole number it is not, farther than its rounding can carry it:
  // the truncated quotient is exact and so is the remainder (but for the sign of a zero). Huge
  // times (from a blob) take fmod itself.
  const double n = static_cast<double>(bins_);
  return std::abs(q) < 4398046511104.0 ? q - n * std::trunc(q / n) : std::fmod(q, n);
}

void AccentListener::analyseTake(const Take& take, const TempoFollower& follower, double loopSteps,
                                 const double (&periodsSteps)[kResonators]) noexcept {
  const uint32_t held = std::min<uint32_t>(take.heldCount(), static_cast<uint32_t>(eventNote_.size()));
  eventCount_ = static_cast<int32_t>(held);
  cycleSteps_ = std::isfinite(loopSteps) ? std::max(loopSteps, 1.0) : 1.0;
  bins_ = static_cast<int32_t>(std::clamp(std::ceil(cycleSteps_ - 1e-9), 1.0, double{kMaxBins}));
  binWidth_ = cycleSteps_ / bins_;
  for (int k = 0; k < kResonators; ++k)
    omega_[k] = periodsSteps[k] > 0.0 ? 2.0 * std::numbers::pi / periodsSteps[k] : 0.0;
  findResonatorBins();

  const TakeEvent* ev = take.events_.data();
  const int vmax = collectNoteOns(take);

  // Take accents: the note's group weight and its velocity against the loudest. The follower's
  // groups are in time order (each starts more than 70 ms after the one before), so a cursor
  // walking with the notes finds each note's group as the search would, and where a blob's times
  // go back the search takes over. A group's first note is never a chord's later note (those
  // share its time and so its group), so the group's bin is that note's.
  double velocityTerm[256];  // velocity / vmax / 3 for every velocity up to the loudest
  for (int v = 0; v <= vmax; ++v) velocityTerm[v] = vmax > 0 ? v / double(vmax) / 3.0 : 0.0;
  const int32_t groups = follower.groupCount();
  std::fill_n(groupBin_.data(), groups, -1);
  int32_t cursor = -1;
  double cursorTime = -std::numeric_limits<double>::infinity();
  double groupTerm = 0.0;  // weight of the cursor's group x 2/3
  int32_t bin = 0;
  // The weighted sums in take order and the accents' extremes come along.
  double sumW = 0.0, sumWA = 0.0;
  double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
  const int32_t* noteOns = noteOns_.data();
  const double* weight = noteWeight_.data();
  float* accents = takeAccent_.data();
  for (int32_t j = 0; j < noteOnCount_; ++j) {
    const TakeEvent& e = ev[noteOns[j]];
    const double t = static_cast<double>(e.time_);
    if (j == 0 || t != cursorTime) {  // else a chord: the note before's group and bin
      if (t >= cursorTime) {
        while (cursor + 1 < groups && follower.group(cursor + 1).time_ <= t) ++cursor;
      } else {
        cursor = follower.groupAtOrBefore(t);
      }
      cursorTime = t;
      groupTerm = (cursor >= 0 ? follower.group(cursor).weight_ : 0.0) * 2.0 / 3.0;
      bin = binAt(t * kStepsPerTick);
      if (cursor >= 0 && follower.group(cursor).time_ == t) groupBin_[cursor] = bin;
    }
    noteMask_[j] = binResonators_[bin];
    const float accent = static_cast<float>(groupTerm + velocityTerm[e.velocity_]);
    accents[j] = accent;
    sumW += weight[j];
    sumWA += weight[j] * static_cast<double>(accent);
    lowest = std::min(lowest, static_cast<double>(accent));
    highest = std::max(highest, static_cast<double>(accent));
  }
  weightSum_ = sumW;
  const double takeMean = sumW > 0.0 ? sumWA / sumW : 0.0;
  // The largest distance from the mean: rounding keeps the order, so the extremes' distances
  // are the largest on their sides.
  const double takeRange = std::max({0.0, highest - takeMean, takeMean - lowest});
  normalise(accents, noteOnCount_, takeMean, takeRange);
  // Which such sets of resonators occur among the notes.
  uint32_t masks = 0;
  for (int32_t j = 0; j < noteOnCount_; ++j) masks |= 1u << noteMask_[j];
  noteMasks_ = masks;

  // The take's onset profile, then the warm-up of the resonators on it alone.
  std::fill(takeProfile_, takeProfile_ + bins_, 0.0);
  std::fill(liveMarks_, liveMarks_ + bins_, 0.0);
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t b = groupBin_[g] >= 0 ? groupBin_[g] : binAt(follower.group(g).time_ * kStepsPerTick);
    takeProfile_[b] = std::min(takeProfile_[b] + follower.group(g).weight_, 2.0);
  }
  std::complex<double> state[kResonators] = {};
  const int cycles = static_cast<int>(std::clamp(std::ceil(120.0 / cycleSteps_), 2.0, 64.0));
  for (int c = 0; c < cycles; ++c) runCycle(state, nullptr);
  std::copy(state, state + kResonators, baseState_);
  std::copy(state, state + kResonators, runningState_);
  updateProfile(baseState_);
  profileIsBase_ = 1;
}

int AccentListener::collectNoteOns(const Take& take) noexcept {
  // One walk over the events finds the note ons in take order with their weights (the time to
  // the end), the loudest velocity and the note lengths. With the positions sorted by ordinal (as
  // signed 32-bit), ties by position, a note on whose next entry is a note off of the same
  // ordinal weighs the note's length instead. That next entry is the next position holding the
  // same ordinal, so the walk remembers, per ordinal, the note on last seen there (none when the
  // last event there was no note on) and pairs it with a note off at that ordinal. Ordinals
  // beyond the map (only in a blob) take the sort.
  const TakeEvent* ev = take.events_.data();
  const double minWeight = kStepsPerTick;
  const double endTick = static_cast<double>(take.endTick_);
  auto weightUntil = [&](double fromTick, double toTick) {
    return std::clamp((toTick - fromTick) * kStepsPerTick, minWeight, cycleSteps_);
  };
  const int32_t capacity = static_cast<int32_t>(eventOrder_.size());
  int32_t* lastNote = eventOrder_.data();  // per ordinal: the note on (by count) last there, or -1
  bool mapped = true;
  int vmax = 0;
  int32_t count = 0;
  for (int32_t i = 0; i < eventCount_; ++i) {
    const TakeEvent& e = ev[i];
    const bool on = e.type_ == TakeEvent::noteOn;
    const uint32_t ordinal = e.index_;
    eventNote_[i] = static_cast<int16_t>(on ? count : -1);
    if (on) {
      noteOns_[count] = i;
      noteWeight_[count] = weightUntil(static_cast<double>(e.time_), endTick);
      vmax = std::max<int>(vmax, e.velocity_);
      mapped = mapped && ordinal < static_cast<uint32_t>(capacity);
    }
    if (ordinal < static_cast<uint32_t>(capacity)) {
      const int32_t j = lastNote[ordinal];
      if (j >= 0 && e.type_ == TakeEvent::noteOff)
        noteWeight_[j] = weightUntil(static_cast<double>(ev[noteOns_[j]].time_), static_cast<double>(e.time_));
      lastNote[ordinal] = on ? count : -1;
    }
    if (on) ++count;
  }
  noteOnCount_ = count;
  clearOrdinals(eventOrder_, ev, static_cast<uint32_t>(eventCount_));
  if (mapped) return vmax;

  for (int32_t j = 0; j < count; ++j)
    noteWeight_[j] = weightUntil(static_cast<double>(ev[noteOns_[j]].time_), endTick);
  for (int32_t i = 0; i < eventCount_; ++i) eventOrder_[i] = i;
  std::sort(eventOrder_.begin(), eventOrder_.begin() + eventCount_, [ev](int32_t a, int32_t b) {
    const int32_t ia = static_cast<int32_t>(ev[a].index_), ib = static_cast<int32_t>(ev[b].index_);
    return ia != ib ? ia < ib : a < b;
  });
  for (int32_t k = 0; k + 1 < eventCount_; ++k) {
    const TakeEvent& on = ev[eventOrder_[k]];
    const TakeEvent& off = ev[eventOrder_[k + 1]];
    if (on.type_ != TakeEvent::noteOn || off.type_ != TakeEvent::noteOff || on.index_ != off.index_) continue;
    const int32_t j = static_cast<int32_t>(std::lower_bound(noteOns_.data(), noteOns_.data() + count, eventOrder_[k]) -
                                           noteOns_.data());
    noteWeight_[j] = weightUntil(static_cast<double>(on.time_), static_cast<double>(off.time_));
  }
  std::fill(eventOrder_.begin(), eventOrder_.end(), -1);
  return vmax;
}

void AccentListener::runCycle(State& state, const double* input) noexcept {
  ResonatorLanes z;
  for (int k = 0; k < kResonators; ++k) {
    z.re_[k] = state[k].real();
    z.im_[k] = state[k].imag();
    z.w_[k] = omega_[k];
  }
  CycleDrive drive;
  drive.profile_ = takeProfile_;
  drive.input_ = input;
  drive.bins_ = bins_;
  drive.binWidth_ = binWidth_;
  drive.alpha_ = alpha_;
  cycle_(z, drive);
  for (int k = 0; k < kResonators; ++k) state[k] = {z.re_[k], z.im_[k]};
}

bool AccentListener::useCycleTarget(CycleTarget target) noexcept {
  const CycleFunction cycle = cycleFunction(target);
  if (cycle == nullptr) return false;
  cycle_ = cycle;
  return true;
}

void AccentListener::findResonatorBins() noexcept {
  std::fill(binResonators_, binResonators_ + kMaxBins, uint8_t{0});
  for (int k = 0; k < kResonators; ++k) {
    if (!(omega_[k] > 0.0)) continue;
    const double P = 2.0 * std::numbers::pi / omega_[k];
    const auto bit = static_cast<uint8_t>(1u << k);
    // The bin's start lies within half a bin of a multiple of the period.
    auto hit = [&](int32_t b) {
      const double r = std::fmod(b * binWidth_, P);
      return std::min(r, P - r) < binWidth_ / 2.0;
    };
    // Only the bins next to a multiple of P can pass (within half a bin plus rounding, far below
    // the next bin), so those are the ones tested, unless the multiples are so many that testing
    // every bin costs less.
    const double multiples = cycleSteps_ / P + 2.0;
    if (!(3.0 * multiples < bins_) || !std::isfinite(P)) {
      for (int32_t b = 0; b < bins_; ++b)
        if (hit(b)) binResonators_[b] = static_cast<uint8_t>(binResonators_[b] | bit);
      continue;
    }
    for (int32_t m = 0; m <= static_cast<int32_t>(multiples); ++m) {
      const double centre = m * P / binWidth_;
      if (centre > bins_ + 1.0) break;
      const auto nearest = static_cast<int32_t>(std::lround(centre));
      for (int32_t b = std::max(nearest - 1, 0); b <= std::min(nearest + 1, bins_ - 1); ++b)
        if (hit(b)) binResonators_[b] = static_cast<uint8_t>(binResonators_[b] | bit);
    }
  }
  binMasks_ = 0;
  for (int32_t b = 0; b < bins_; ++b) binMasks_ |= 1u << binResonators_[b];
}

void AccentListener::updateProfile(const State& state) noexcept {
  double amp[kResonators], sum = 0.0;
  for (int k = 0; k < kResonators; ++k) sum += amp[k] = std::abs(state[k]);
  double weight[kResonators], total = 0.0;
  for (int k = 0; k < kResonators; ++k) total += weight[k] = sum > 1e-12 ? amp[k] / sum + 0.25 : 0.25;
  // A bin's profile value depends only on which resonators mark it: one value per such set (32),
  // summed over the resonators in order as bin by bin; the largest over the sets the bins hold.
  constexpr int kSets = 1 << kResonators;
  double setProfile[kSets];
  double largest = 0.0;
  for (int m = 0; m < kSets; ++m) {
    double v = 0.0;
    for (int k = 0; k < kResonators; ++k)
      if ((m >> k) & 1) v += weight[k];
    setProfile[m] = v / total;
    if ((binMasks_ >> m) & 1u) largest = std::max(largest, setProfile[m]);
  }
  if (largest > 1e-12)
    for (double& v : setProfile) v /= largest;
  for (int32_t b = 0; b < bins_; ++b) profile_[b] = setProfile[binResonators_[b]];
  // A note on's listen accent is its bin's profile value normalised over the note ons: the mean
  // runs over the notes, the distances and the scaling over the sets they hold.
  float setAccent[kSets];
  for (int m = 0; m < kSets; ++m) setAccent[m] = static_cast<float>(setProfile[m]);
  double sumWA = 0.0;
  for (int32_t j = 0; j < noteOnCount_; ++j) sumWA += noteWeight_[j] * static_cast<double>(setAccent[noteMask_[j]]);
  const double mean = weightSum_ > 0.0 ? sumWA / weightSum_ : 0.0;
  double range = 0.0;
  for (int m = 0; m < kSets; ++m)
    if ((noteMasks_ >> m) & 1u) range = std::max(range, std::abs(setAccent[m] - mean));
  for (int m = 0; m < kSets; ++m) setAccent[m] = normalised(setAccent[m], mean, range);
  for (int32_t j = 0; j < noteOnCount_; ++j) listenAccent_[j] = setAccent[noteMask_[j]];
}

void AccentListener::reset() noexcept {
  std::fill(liveMarks_, liveMarks_ + bins_, 0.0);
  std::copy(baseState_, baseState_ + kResonators, runningState_);
  // The profile and listen accents depend only on the state and the analysis: when they are the
  // base state's already (a restart right after an analysis), they stay.
  if (bins_ > 0 && !profileIsBase_) updateProfile(baseState_);
  profileIsBase_ = bins_ > 0 ? 1 : 0;
}

void AccentListener::markOnset(double loopTicks) noexcept {
  if (bins_ > 0) liveMarks_[binOf(loopTicks * kStepsPerTick)] = 1.0;
}

void AccentListener::advanceCycle() noexcept {
  if (bins_ <= 0) return;
  std::copy(baseState_, baseState_ + kResonators, runningState_);
  runCycle(runningState_, liveMarks_);
  updateProfile(runningState_);
  profileIsBase_ = 0;
  std::fill(liveMarks_, liveMarks_ + bins_, 0.0);
}

float AccentListener::accentFor(int64_t i, double amount, double blend) const noexcept {
  const int32_t j = noteOf(i);
  if (j < 0) return 0.0f;
  const double v = amount * ((1.0 - blend) * takeAccent_[j] + blend * listenAccent_[j]);
  if (!std::isfinite(v)) return 0.0f;
  return static_cast<float>(std::clamp(v, -1.0, 1.0));
}

}  // namespace vessin
