// Small takes for the window tests: notes given in steps.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/Take.h"

namespace vessin::testing {

struct NoteSpec {
  double startSteps;
  double endSteps;
  int note;
};

/// A valid take of these notes (ordinals in order, events sorted by time, note offs first).
inline Take makeTake(const std::vector<NoteSpec>& notes, double endSteps, bool synced = false) {
  Take t;
  uint32_t ordinal = 0;
  for (const NoteSpec& n : notes) {
    const int64_t on = static_cast<int64_t>(n.startSteps * static_cast<double>(kTicksPerStep));
    const int64_t off = static_cast<int64_t>(n.endSteps * static_cast<double>(kTicksPerStep));
    t.events_.push_back({on, ordinal, TakeEvent::noteOn, static_cast<uint8_t>(n.note), 90, 0});
    t.events_.push_back({off, ordinal, TakeEvent::noteOff, static_cast<uint8_t>(n.note), 0, 0});
    ++ordinal;
  }
  std::stable_sort(t.events_.begin(), t.events_.end(), [](const TakeEvent& a, const TakeEvent& b) {
    if (a.time_ != b.time_) return a.time_ < b.time_;
    return a.type_ == TakeEvent::noteOff && b.type_ != TakeEvent::noteOff;
  });
  t.count_ = static_cast<uint32_t>(t.events_.size());
  t.noteCount_ = static_cast<int32_t>(notes.size());
  t.endTick_ = static_cast<int64_t>(endSteps * static_cast<double>(kTicksPerStep));
  t.synced_ = synced ? 1 : 0;
  t.valid_ = t.count_ > 0 ? 1 : 0;
  return t;
}

}  // namespace vessin::testing
