// The tempo follower's analysis of a take, its matching of played groups and its per-sample advance.
#include "engine/TempoFollower.h"

#include <algorithm>
#include <cmath>

namespace vessin {
namespace {

constexpr double kGroupSeconds = 0.07;   // onsets within 70 ms form one group
constexpr double kStopSeconds = 2.0;     // no group for 2 s: stopped
constexpr double kWindowSeconds = 0.6;   // widest matching half-width

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
// Lower notes count for more: note 36 and below gives 1, note 60 gives 0.5, note 84 and above
// gives 0.
double pitchTerm(int32_t lowestNote) { return clamp01((84.0 - lowestNote) / 48.0); }

}  // namespace

// Sizes every work array up front, so the noexcept analysis only writes into existing storage. One
// group per note is the worst case, so noteCapacity entries are enough for the groups too.
void TempoFollower::prepare(double sampleRate, uint32_t noteCapacity) {
  sampleRate_ = sampleRate;
  groups_.assign(noteCapacity, TakeGroup{});
  groupNotes_.assign(noteCapacity, 0);
  groupVelocity_.assign(noteCapacity, 0.0);
  groupDuration_.assign(noteCapacity, 0.0);
  groupGap_.assign(noteCapacity, 0.0);
  groupGapTerm_.assign(noteCapacity, 0.0);
  groupPitch_.assign(noteCapacity, 0.0);
  // The tables have an entry for each value a byte can hold, so out-of-range notes or velocities
  // above 127 still index inside them.
  for (int v = 0; v < 256; ++v) {
    velocityOf_[v] = v / 127.0;
    pitchTermOf_[v] = pitchTerm(v);
  }
  noteGroup_.assign(noteCapacity, -1);
  groupCount_ = 0;
  sampleCounter_ = 0;
  reset();
}

// Forgets the player but keeps the analysed groups and the sample counter. -1 in lastGroupStart_
// and lastErrorSample_ means "none yet", and 0 in minInterval_ means the spacing of matches is
// unknown.
void TempoFollower::reset() noexcept {
  ratio_ = 1.0;
  pendingPhase_ = 0.0;
  groupOpen_ = 0;
  played_ = PlayedGroup{};
  correctionPending_ = 0;
  saved_ = PlayedGroup{};
  savedWeight_ = 0.0;
  lastGroupStart_ = -1;
  stopped_ = 0;
  relaxStep_ = 0.0;
  errorCount_ = 0;
  errorMs_ = 0.0;
  lastErrorSample_ = -1;
  recordCount_ = 0;
  historyCount_ = 0;
  ratioTarget_ = 1.0;
  estimateValid_ = 0;
  phaseRate_ = 0.0;
  peakStrength_ = 0.0;
  minInterval_ = 0.0;
  logTotal_ = 0;
}

// Turns the take into weighted onset groups that closeGroup can match against. A rate that is not
// positive (or is NaN) or an invalid take returns early and leaves the earlier analysis in place.
// Events are expected in time order, since grouping compares each note only with the open group.
void TempoFollower::analyseTake(const Take& take, double loopTicks, double ticksPerSecond) noexcept {
  const double T = ticksPerSecond;
  if (!(T > 0.0) || !take.valid_) return;
  const int32_t capacity = static_cast<int32_t>(groups_.size());
  const size_t mapped = noteGroup_.size();  // ordinals the note map holds; all -1 between analyses
  const uint32_t n = take.heldCount();
  const TakeEvent* ev = take.events_.data();
  int32_t count = 0;
  // 1. Note ons into groups: a new group when more than 70 ms after the last group's first note.
  // The open group's first time and tallies stay in locals and are stored when the next group
  // opens. Its velocity is the loudest note's over 127 (the quotient grows with the velocity).
  const double groupTicks = kGroupSeconds * T;
  double start = 0.0;
  int32_t notes = 0, lowest = 0, loudest = 0;
  auto storeOpenGroup = [&] {
    groupNotes_[count - 1] = notes;
    groupPitch_[count - 1] = pitchTermOf_[lowest];
    groupVelocity_[count - 1] = velocityOf_[loudest];
  };
  for (uint32_t k = 0; k < n; ++k) {
    const TakeEvent& e = ev[k];
    if (e.type_ != TakeEvent::noteOn) continue;
    const double t = static_cast<double>(e.time_);
    // The distance runs from the group's first note, so a slow roll cannot stretch a group. At
    // 1920 ticks per second the limit is 134.4 ticks: notes at 0, 100 and 200 make two groups, the
    // second starting at 200.
    if (count == 0 || t - start > groupTicks) {
      // Later notes keep -1 in the note map, so their note offs are skipped below.
      if (count == capacity) break;
      if (count > 0) storeOpenGroup();
      groups_[count] = TakeGroup{t, 0.0, 0.0, 0.0};
      groupDuration_[count] = 0.0;
      start = t;
      notes = 0;
      lowest = e.note_;
      loudest = 0;
      ++count;
    }
    ++notes;
    lowest = std::min<int32_t>(lowest, e.note_);
    loudest = std::max<int32_t>(loudest, e.velocity_);
    // Ordinals beyond the map (possible in a blob) belong to no group.
    if (e.index_ < mapped) noteGroup_[e.index_] = count - 1;
  }
  groupCount_ = count;
  // No note on was mapped here, so the note map is still all -1 and needs no clearing.
  if (count == 0) return;
  storeOpenGroup();
  // 2. Longest duration per group, from the note offs: the longest tick span first, then one
  // division (dividing by T > 0 keeps the order, so the largest quotient is the largest span's).
  // A chord's note offs come together, so the span of the group last seen stays in a local.
  int32_t spanGroup = -1;
  double span = 0.0;
  for (uint32_t k = 0; k < n; ++k) {
    const TakeEvent& e = ev[k];
    if (e.type_ != TakeEvent::noteOff || e.index_ >= mapped) continue;
    const int32_t g = noteGroup_[e.index_];
    if (g < 0) continue;
    if (g != spanGroup) {
      if (spanGroup >= 0) groupDuration_[spanGroup] = span;
      spanGroup = g;
      // Reloading the stored span keeps the maximum when note offs of two groups interleave: a
      // group left at 480 ticks and met again at 960 ends with 960.
      span = groupDuration_[g];
    }
    span = std::max(span, static_cast<double>(e.time_) - groups_[g].time_);
  }
  if (spanGroup >= 0) groupDuration_[spanGroup] = span;
  // A leftover entry would tie a note off in the next take to a group of this one.
  clearOrdinals(noteGroup_, ev, n);
  // 3. Gaps and intervals around the loop: group k's gap to the next group is the next group's
  // gap from the one before (the last group's runs round the loop to the first).
  const double loop = std::max(groups_[count - 1].time_ + 1.0, loopTicks);
  double* gap = groupGap_.data();
  for (int32_t k = 0; k + 1 < count; ++k) gap[k] = groups_[k + 1].time_ - groups_[k].time_;
  // Groups at 0, 480 and 1440 in a loop of 1920 give gaps of 480, 960 and 480. The loop is held at
  // least one tick beyond the last group, so this gap stays positive for times from 0 up.
  gap[count - 1] = groups_[0].time_ + loop - groups_[count - 1].time_;
  double* gapTerm = groupGapTerm_.data();
  // Gaps and durations become seconds capped at 1, so anything longer than a second adds no
  // further weight.
  for (int32_t k = 0; k < count; ++k) gapTerm[k] = clamp01(gap[k] / T);
  for (int32_t k = 0; k < count; ++k) groupDuration_[k] = clamp01(groupDuration_[k] / T);
  // Each interval is the shorter of the gaps on either side, or the whole loop for a single group.
  // It has to be taken now because step 4 overwrites the gaps.
  for (int32_t k = 0; k < count; ++k)
    groups_[k].interval_ = count == 1 ? loop : std::min(gap[k], gap[k > 0 ? k - 1 : count - 1]);
  // 4. Raw weight, into the gaps' place (no longer needed), in a loop of plain arithmetic; the
  // first group's previous gap is the last one's.
  double* weight = gap;
  const double* duration = groupDuration_.data();
  const double* velocity = groupVelocity_.data();
  const double* pitch = groupPitch_.data();
  const int32_t* noteCounts = groupNotes_.data();
  // The factors add up to 1 for a long, low, loud chord of three or more notes with a second of
  // space on both sides. A single note 60 at velocity 127, lasting 0.5 s with gaps of 0.5 s, gets
  // 0.05 + 0.05 + 0.15 + 0.1 + 0 + 0.1 = 0.45.
  auto rawWeight = [&](int32_t k, double previousGapTerm) {
    return 0.1 * gapTerm[k] + 0.1 * previousGapTerm + 0.3 * duration[k] + 0.1 * velocity[k] +
           0.1 * (std::min(noteCounts[k], 3) - 1) + 0.2 * pitch[k];
  };
  weight[0] = rawWeight(0, gapTerm[count - 1]);
  for (int32_t k = 1; k < count; ++k) weight[k] = rawWeight(k, gapTerm[k - 1]);
  double largest = 0.0;
  for (int32_t k = 0; k < count; ++k) largest = std::max(largest, weight[k]);
  // Weights are relative to the take's heaviest group, which becomes 1. If every raw weight is
  // zero, all groups count equally.
  if (largest > 0.0) {
    for (int32_t k = 0; k < count; ++k) weight[k] /= largest;
  } else {
    std::fill_n(weight, count, 1.0);
  }
  for (int32_t k = 0; k < count; ++k) groups_[k].weight_ = weight[k];
  // 5. Matching window: distance to the nearest group at least as heavy, at most 0.6 s.
  const double widest = kWindowSeconds * T;
  for (int32_t k = 0; k < count; ++k) {
    TakeGroup& g = groups_[k];
    if (count == 1) {
      g.window_ = std::min(g.interval_, widest);
      continue;
    }
    // The small tolerance lets groups of equal weight limit each other despite rounding.
    const double floorWeight = g.weight_ - 1e-9;
    double best = widest;
    // Groups are visited in order of growing distance, so the walk can stop at the first one
    // beyond the best so far. Past the end the loop length is added: from 1440, the group at 0 in
    // a loop of 1920 is 480 away.
    for (int32_t j = 1; j < count; ++j) {  // forwards
      const int32_t idx = k + j < count ? k + j : k + j - count;
      const double d = groups_[idx].time_ - g.time_ + (k + j >= count ? loop : 0.0);
      if (d >= best) break;
      if (groups_[idx].weight_ >= floorWeight) { best = d; break; }
    }
    for (int32_t j = 1; j < count; ++j) {  // backwards, only improving
      const int32_t idx = k - j >= 0 ? k - j : k - j + count;
      const double d = g.time_ - groups_[idx].time_ + (k - j < 0 ? loop : 0.0);
      if (d >= best) break;
      if (groups_[idx].weight_ >= floorWeight) { best = d; break; }
    }
    g.window_ = best;
  }
}

// Binary search over the sorted groups. With groups at 0, 480 and 960, tick 480 gives index 1 and
// tick 479 gives 0; a time before the first group, or an empty list, gives -1.
int32_t TempoFollower::groupAtOrBefore(double ticks) const noexcept {
  const auto end = groups_.begin() + groupCount_;
  const auto it = std::upper_bound(groups_.begin(), end, ticks,
                                   [](double t, const TakeGroup& g) { return t < g.time_; });
  return static_cast<int32_t>(it - groups_.begin()) - 1;
}

// Only gathers the group; advance closes it 70 ms after its first note. The opening note also ends
// a stop and cancels the return to the original tempo.
void TempoFollower::noteOn(int pitch, double velocity, double loopPosition, double absolutePosition) noexcept {
  if (!groupOpen_) {
    groupOpen_ = 1;
    played_.groupStart_ = sampleCounter_;
    played_.loudestSample_ = sampleCounter_;
    played_.loudestPosition_ = loopPosition;
    played_.loudestAbsolute_ = absolutePosition;
    played_.loudestNote_ = pitch;
    played_.onsetCount_ = 1;
    played_.lowestNote_ = pitch;
    played_.maxVelocity_ = velocity;
    played_.sinceLastGroup_ =
        lastGroupStart_ >= 0 ? static_cast<double>(sampleCounter_ - lastGroupStart_) / sampleRate_ : -1.0;
    lastGroupStart_ = sampleCounter_;
    stopped_ = 0;
    relaxStep_ = 0.0;
    return;
  }
  ++played_.onsetCount_;
  played_.lowestNote_ = std::min(played_.lowestNote_, pitch);
  // The loudest note sets the position used for matching. On equal velocity the earlier note keeps
  // its place.
  if (velocity > played_.maxVelocity_) {
    played_.maxVelocity_ = velocity;
    played_.loudestSample_ = sampleCounter_;
    played_.loudestPosition_ = loopPosition;
    played_.loudestNote_ = pitch;
    played_.loudestAbsolute_ = absolutePosition;
  }
}

// Sums to at most 0.8 for velocities up to 1. The remaining 0.2 belongs to the space after the
// group, which is unknown until the next one arrives; closeGroup divides by 0.8 instead, and
// applyPendingCorrection adds the term later. A first group counts as having a full second before
// it.
double TempoFollower::strengthNumerator(const PlayedGroup& g) noexcept {
  const double since = g.sinceLastGroup_ < 0.0 ? 1.0 : g.sinceLastGroup_;
  return 0.15 * std::min(since, 1.0) + 0.15 * g.maxVelocity_ + 0.125 * (std::min(g.onsetCount_, 3) - 1) +
         0.25 * pitchTerm(g.lowestNote_);
}

// Strength 0.25 maps to 0 and 0.55 to 1. The relative path lets soft playing count: 0.3 alone
// gives about 0.17, but against a peak of 0.33 the ratio is 0.91 and confidence is 1.
double TempoFollower::confidence(double strength, bool relative) const noexcept {
  double c = clamp01((strength - 0.25) / 0.3);
  if (relative && peakStrength_ > 0.0) c = std::max(c, clamp01((strength / peakStrength_ - 0.6) / 0.3));
  return c;
}

// Must run once per sample, since sampleCounter_ is the follower's only clock. Returns the ticks
// to move for this sample, with tempo ratio and phase correction applied.
double TempoFollower::advance(double ticksPerSample, double loopTicks, const FollowSettings& settings) noexcept {
  ++sampleCounter_;
  if (groupOpen_ && static_cast<double>(sampleCounter_ - played_.groupStart_) >= kGroupSeconds * sampleRate_) {
    const bool matched = closeGroup(ticksPerSample, loopTicks, settings);
    // The log is a ring that overwrites its oldest entry; unmatched groups are logged too.
    FollowLogEntry& entry = log_[logTotal_ % kFollowLogCapacity];
    entry = FollowLogEntry{};
    entry.loopPosition_ = played_.loudestPosition_;
    entry.absolutePosition_ = played_.loudestAbsolute_;
    entry.note_ = static_cast<uint8_t>(std::clamp(played_.loudestNote_, 0, 127));
    entry.matched_ = matched ? 1 : 0;
    ++logTotal_;
  }
  if (lastGroupStart_ >= 0 && !groupOpen_ && !stopped_ &&
      static_cast<double>(sampleCounter_ - lastGroupStart_) >= kStopSeconds * sampleRate_) {
    stopped_ = 1;
    // No next group came to supply the space after the last match, and two seconds of silence
    // already exceed the one second at which that term saturates.
    if (correctionPending_) applyPendingCorrection(1.0, settings);
  }
  if (stopped_ && settings.returnOnStop_ && ratio_ != 1.0) {
    // The step is fixed once per stop, so the return is linear and takes four seconds from any
    // ratio. The max and min below land exactly on 1.0, which ends it.
    if (relaxStep_ == 0.0) relaxStep_ = std::abs(ratio_ - 1.0) / (4.0 * sampleRate_);
    ratio_ = ratio_ > 1.0 ? std::max(1.0, ratio_ - relaxStep_) : std::min(1.0, ratio_ + relaxStep_);
  }
  const double adv = ticksPerSample * ratio_;
  // The pending correction is spread out at no more than 2.5 % of the normal advance, so the
  // position never jumps. At 0.04 ticks per sample, 48 pending ticks take 48,000 samples.
  const double c = std::clamp(pendingPhase_, -0.025 * std::abs(adv), 0.025 * std::abs(adv));
  pendingPhase_ -= c;
  return adv + c;
}

bool TempoFollower::closeGroup(double ticksPerSample, double loopTicks, const FollowSettings& settings) noexcept {
  groupOpen_ = 0;
  // The previous match waited for the space after it, known only now. This must come before ratio_
  // is read below and before saved_ is replaced.
  if (correctionPending_) applyPendingCorrection(played_.sinceLastGroup_, settings);
  // Strength and confidence of the played group.
  const double s = strengthNumerator(played_) / 0.8;
  const double peakBefore = peakStrength_;
  peakStrength_ = std::max(0.85 * peakStrength_, s);
  // In synced mode the first group has no earlier peak; compared with itself it would always reach
  // full confidence.
  const double conf = confidence(s, !(settings.synced_ && peakBefore == 0.0));
  if (groupCount_ == 0 || !(loopTicks > 0.0)) return false;

  const double L = loopTicks;
  const double adv = ratio_ * ticksPerSample;
  const double onset = played_.loudestPosition_ + adv;
  const double R = adv * sampleRate_;
  if (!(R > 0.0)) return false;
  // Search half-width in seconds: 0.3 of the shortest spacing between recent records, so 0.8 s
  // gives 0.24. It stays at 0.15 while no spacing is known.
  const double W = minInterval_ > 0.0 ? std::clamp(0.3 * minInterval_, 0.15, 0.3) : 0.15;
  const double reach = W * R;

  // Expected position: continue from the last confident match when it is recent.
  double e = onset;
  if (recordCount_ > 0 && minInterval_ > 0.0) {
    const MatchRecord& last = records_[recordCount_ - 1];
    const double dt = static_cast<double>(played_.loudestSample_ - last.sample_) / sampleRate_;
    double p = dt * R + last.groupTime_ - onset;
    // Wraps the difference to the nearest way round the loop. With the last match at tick 480, 0.5
    // s ago at 1920 ticks per second, tick 1440 is expected; an onset at 1420 gives p = 20.
    p -= L * std::round(p / L);
    if (dt <= 2.0 && std::abs(p) < 0.5 * minInterval_ * R) e = onset + p;
  }

  // Search the take's groups around e, both ways round the loop.
  const int32_t n = groupCount_;
  const auto first = std::lower_bound(groups_.begin(), groups_.begin() + n, e,
                                      [](const TakeGroup& g, double t) { return g.time_ < t; });
  const int32_t j0 = static_cast<int32_t>(first - groups_.begin());
  bool found = false;
  double bestScore = 0.0, bestTime = 0.0, bestCloseness = 0.0;
  int32_t best = -1;
  // Returns false only when the group is out of reach, which ends the walk in that direction. A
  // group within reach but outside its own window is passed over and the walk goes on.
  auto consider = [&](int32_t idx, double groupTime) {
    const double d = groupTime - e;
    if (std::abs(d) > reach) return false;
    const double gw = std::min(reach, 0.5 * groups_[idx].window_);
    if (gw > 0.0 && std::abs(d) < gw) {
      const double q = d / gw;
      // The fourth power keeps the score flat near the centre: 0.94 at half the window, 0.34 at
      // nine tenths.
      const double closeness = 1.0 - q * q * q * q;
      const double score = groups_[idx].weight_ * closeness;
      if (!found || score > bestScore) {
        found = true;
        bestScore = score;
        best = idx;
        bestTime = groupTime;
        bestCloseness = closeness;
      }
    }
    return true;
  };
  for (int32_t m = 0; m < n; ++m) {
    const int32_t k = j0 + m;
    if (!consider(k % n, groups_[k % n].time_ + (k >= n ? L : 0.0))) break;
  }
  // Groups before the loop start are seen one loop earlier: tick 1900 in a loop of 1920 counts as
  // -20.
  for (int32_t m = 1; m <= n; ++m) {
    const int32_t k = j0 - m;
    if (k < -n) break;
    const int32_t idx = k < 0 ? k + n : k;
    if (!consider(idx, groups_[idx].time_ - (k < 0 ? L : 0.0))) break;
  }
  if (!found) return false;

  const TakeGroup& g = groups_[best];
  double corr = bestTime - onset;
  // Rounds up from a quarter quantum. Corrections from -0.75 up to just below 0.25 of a quantum
  // become 0, so late playing is tolerated further than early playing; 0.3 becomes one whole
  // quantum.
  if (settings.quantum_ > 0.0) corr = std::floor(corr / settings.quantum_ + 0.75) * settings.quantum_;
  const double strength = g.weight_ * conf * bestCloseness;
  if (!(strength > 0.0)) return false;
  if (settings.synced_ && conf < 0.9) return false;

  // Moves the pending phase towards the new correction instead of adding to it, so an unfinished
  // correction is not counted twice. With 10 pending, 30 wanted and gain times strength 0.4, it
  // becomes 18.
  pendingPhase_ += settings.phaseGain_ * strength * (corr - pendingPhase_);
  const double corrSec = corr / R;

  // Confident matches become records, from which the tempo is estimated.
  if (recordCount_ > 0 &&
      static_cast<double>(played_.loudestSample_ - records_[recordCount_ - 1].sample_) / sampleRate_ > 2.0)
    recordCount_ = 0;
  if (conf >= 0.9) {
    bool add = true;
    double accumulated = 0.0;
    if (recordCount_ > 0) {
      const MatchRecord& last = records_[recordCount_ - 1];
      const double dt = static_cast<double>(played_.loudestSample_ - last.sample_) / sampleRate_;
      const double diff = g.time_ - last.groupTime_;
      // Adds the number of whole loops that best fits the elapsed time. From group 1440 to group 0
      // in a loop of 1920 with 500 ticks elapsed, -1440 plus one loop gives 480. A step of zero or
      // less is not recorded.
      const double step = diff + L * std::round((dt * R - diff) / L);
      add = step > 0.0;
      accumulated = last.accumulated_ + step;
    }
    if (add) {
      if (recordCount_ == 5) {
        std::copy(records_ + 1, records_ + 5, records_);
        --recordCount_;
      }
      records_[recordCount_++] = MatchRecord{played_.loudestSample_, g.time_, accumulated};
    }
  }
  if (recordCount_ >= 2) {
    double shortest = 0.0;
    for (int32_t k = 1; k < recordCount_; ++k) {
      const double gap = static_cast<double>(records_[k].sample_ - records_[k - 1].sample_) / sampleRate_;
      shortest = k == 1 ? gap : std::min(shortest, gap);
    }
    minInterval_ = shortest;
    const MatchRecord& a = records_[recordCount_ - 2];
    const MatchRecord& b = records_[recordCount_ - 1];
    const double span = static_cast<double>(b.sample_ - a.sample_) / sampleRate_;
    estimateValid_ = 0;
    if (span >= 0.1) {
      // Ticks covered in the take over ticks at the nominal rate, independent of ratio_: 528 ticks
      // in 0.25 s at 1920 per second is 1.1. Estimates off by half or more are discarded.
      const double estimate = (b.accumulated_ - a.accumulated_) / (ticksPerSample * sampleRate_ * span);
      if (std::abs(estimate - 1.0) < 0.5) {
        estimateValid_ = 1;
        if (historyCount_ == 4) {
          std::copy(history_ + 1, history_ + 4, history_);
          --historyCount_;
        }
        history_[historyCount_++] = estimate;
        ratioTarget_ = trend();
      }
    }
    // The phase error as a rate, over the longest of the record span, the group's interval and 0.1
    // s, so close notes cannot produce a huge tempo change.
    phaseRate_ = corrSec / std::max({span, g.interval_ / R, 0.1});
    saved_ = played_;
    savedWeight_ = bestCloseness * g.weight_;
    correctionPending_ = 1;
  }
  if (strength > 0.2) {
    const double error = std::abs(corrSec) * 1000.0;
    // Smoothed error for status: the first value is taken as it is, then 10 ms followed by 20 ms
    // gives 13 ms.
    errorMs_ = errorCount_ == 0 ? error : 0.3 * error + 0.7 * errorMs_;
    ++errorCount_;
    lastErrorSample_ = sampleCounter_;
  }
  return true;
}

void TempoFollower::applyPendingCorrection(double spaceSeconds, const FollowSettings& settings) noexcept {
  correctionPending_ = 0;
  const double s0 = strengthNumerator(saved_);
  // Completes the strength with the space that followed, or rescales it when that space is unknown
  // (negative).
  const double s = spaceSeconds >= 0.0 ? s0 + 0.2 * std::min(spaceSeconds, 1.0) : s0 / 0.8;
  const double w = confidence(s, true) * savedWeight_;
  // Pulls the ratio towards the trend first, then nudges it by the phase rate. From 1.0 with
  // target 1.1, trend gain 0.5 and w = 0.8, the first part gives 1.04. The clamp limits following
  // to 25 % either way.
  if (estimateValid_) ratio_ += (ratioTarget_ - ratio_) * settings.trendGain_ * w;
  ratio_ *= 1.0 + w * settings.ratioGain_ * phaseRate_;
  ratio_ = std::clamp(ratio_, 0.75, 1.25);
}

// Needs at least one history entry, which closeGroup stores before calling. From three on, a
// least-squares line predicts the next value: 1.00, 1.02, 1.04 gives 1.06.
double TempoFollower::trend() const noexcept {
  const int32_t n = historyCount_;
  if (n < 3) return history_[n - 1];
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    sx += k;
    sy += history_[k];
    sxx += static_cast<double>(k) * k;
    sxy += k * history_[k];
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double intercept = (sy - slope * sx) / n;
  return intercept + slope * n;
}

// The order of the tests decides: a stop outranks good timing. Locked needs at least three
// measured errors, the latest within two seconds, and a smoothed error under 25 ms.
int32_t TempoFollower::status(const FollowSettings& settings) const noexcept {
  if (settings.phaseGain_ == 0.0 && ratio_ == 1.0) return followOff;
  if (lastGroupStart_ < 0) return followListening;
  if (stopped_) {
    if (!settings.returnOnStop_) return followHolding;
    return ratio_ != 1.0 ? followReturning : followListening;
  }
  if (errorCount_ > 2 && lastErrorSample_ >= 0 &&
      static_cast<double>(sampleCounter_ - lastErrorSample_) <= kStopSeconds * sampleRate_ && errorMs_ < 25.0)
    return followLocked;
  return followFollowing;
}

}  // namespace vessin
