// What the fuzz targets share: a check that names the broken promise before it stops the run (so a
// crash report says what went wrong, not only where), and the comparison of two takes field by field.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "engine/Take.h"

namespace vessin::fuzz {

/// Stops the run, which makes libFuzzer keep the input, when a promise does not hold.
inline void require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

/// Every field of two takes, the events in use included, is equal.
inline bool sameTake(const Take& a, const Take& b) {
  return a.generation_ == b.generation_ && a.events_ == b.events_ && a.count_ == b.count_ &&
         a.endTick_ == b.endTick_ && a.synced_ == b.synced_ && a.startBeat_ == b.startBeat_ && a.mono_ == b.mono_ &&
         a.osc2Interval_ == b.osc2Interval_ && a.osc3Interval_ == b.osc3Interval_ && a.noteCount_ == b.noteCount_ &&
         a.bars_ == b.bars_ && a.valid_ == b.valid_;
}

}  // namespace vessin::fuzz
