// The tempo follower's take analysis as first written, kept as the reference for the faster one:
// the take's note groups with their times, weights, intervals and matching windows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/Take.h"
#include "engine/TempoFollower.h"

namespace vessin::test {

inline std::vector<TakeGroup> referenceTakeGroups(const Take& take, double loopTicks, double ticksPerSecond) {
  constexpr double kGroupSeconds = 0.07;
  constexpr double kWindowSeconds = 0.6;
  auto clamp01 = [](double x) { return std::clamp(x, 0.0, 1.0); };
  auto pitchTerm = [&](int32_t lowestNote) { return clamp01((84.0 - lowestNote) / 48.0); };
  std::vector<TakeGroup> groups_(kMaxTakeEvents);
  std::vector<int32_t> groupNotes_(kMaxTakeEvents), groupLowest_(kMaxTakeEvents), noteGroup_(kMaxTakeEvents, -1);
  std::vector<double> groupVelocity_(kMaxTakeEvents), groupDuration_(kMaxTakeEvents);
  const double T = ticksPerSecond;
  if (!(T > 0.0) || !take.valid_) return {};
  const int32_t capacity = static_cast<int32_t>(groups_.size());
  std::fill(noteGroup_.begin(), noteGroup_.end(), -1);
  const uint32_t n = take.heldCount();
  int32_t count = 0;
  // 1. Note ons into groups: a new group when more than 70 ms after the last group's first note.
  for (uint32_t k = 0; k < n; ++k) {
    const TakeEvent& e = take.events_[k];
    if (e.type_ != TakeEvent::noteOn) continue;
    const double t = static_cast<double>(e.time_);
    if (count == 0 || t - groups_[count - 1].time_ > kGroupSeconds * T) {
      if (count == capacity) break;
      groups_[count] = TakeGroup{t, 0.0, 0.0, 0.0};
      groupNotes_[count] = 0;
      groupLowest_[count] = e.note_;
      groupVelocity_[count] = 0.0;
      groupDuration_[count] = 0.0;
      ++count;
    }
    const int32_t g = count - 1;
    ++groupNotes_[g];
    groupLowest_[g] = std::min<int32_t>(groupLowest_[g], e.note_);
    groupVelocity_[g] = std::max(groupVelocity_[g], e.velocity_ / 127.0);
    // Ordinals beyond the map (possible in a blob) belong to no group.
    if (e.index_ < noteGroup_.size()) noteGroup_[e.index_] = g;
  }
  groups_.resize(static_cast<size_t>(count));
  if (count == 0) return groups_;
  // 2. Longest duration per group, from the note offs.
  for (uint32_t k = 0; k < n; ++k) {
    const TakeEvent& e = take.events_[k];
    if (e.type_ != TakeEvent::noteOff || e.index_ >= noteGroup_.size()) continue;
    const int32_t g = noteGroup_[e.index_];
    if (g < 0) continue;
    groupDuration_[g] = std::max(groupDuration_[g], (static_cast<double>(e.time_) - groups_[g].time_) / T);
  }
  // 3. Gaps and intervals around the loop.
  const double loop = std::max(groups_[count - 1].time_ + 1.0, loopTicks);
  double largest = 0.0;
  for (int32_t k = 0; k < count; ++k) {
    const double t = groups_[k].time_;
    const double next = (k + 1 < count ? groups_[k + 1].time_ : groups_[0].time_ + loop) - t;
    const double prev = k > 0 ? t - groups_[k - 1].time_ : groups_[0].time_ + loop - groups_[count - 1].time_;
    groups_[k].interval_ = count == 1 ? loop : std::min(next, prev);
    // 4. Raw weight.
    const double w = 0.1 * clamp01(next / T) + 0.1 * clamp01(prev / T) + 0.3 * clamp01(groupDuration_[k]) +
                     0.1 * groupVelocity_[k] + 0.1 * (std::min(groupNotes_[k], 3) - 1) +
                     0.2 * pitchTerm(groupLowest_[k]);
    groups_[k].weight_ = w;
    largest = std::max(largest, w);
  }
  for (int32_t k = 0; k < count; ++k) groups_[k].weight_ = largest > 0.0 ? groups_[k].weight_ / largest : 1.0;
  // 5. Matching window: distance to the nearest group at least as heavy, at most 0.6 s.
  const double widest = kWindowSeconds * T;
  for (int32_t k = 0; k < count; ++k) {
    TakeGroup& g = groups_[k];
    if (count == 1) {
      g.window_ = std::min(g.interval_, widest);
      continue;
    }
    const double floorWeight = g.weight_ - 1e-9;
    double best = widest;
    for (int32_t j = 1; j < count; ++j) {  // forwards
      const int32_t idx = (k + j) % count;
      const double d = groups_[idx].time_ - g.time_ + (k + j >= count ? loop : 0.0);
      if (d >= best) break;
      if (groups_[idx].weight_ >= floorWeight) { best = d; break; }
    }
    for (int32_t j = 1; j < count; ++j) {  // backwards, only improving
      const int32_t idx = (k - j + count) % count;
      const double d = g.time_ - groups_[idx].time_ + (k - j < 0 ? loop : 0.0);
      if (d >= best) break;
      if (groups_[idx].weight_ >= floorWeight) { best = d; break; }
    }
    g.window_ = best;
  }
  return groups_;
}

}  // namespace vessin::test
