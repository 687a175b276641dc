// Takes for the state tests of both plug-in formats.
#pragma once

#include "engine/Take.h"

namespace vessin::statetest {

/// A valid take with every field a blob carries away from its default: synced, mono, a start beat,
/// a bar count, both intervals at their ends, a first note before the bar line, a keyboard-mode
/// event, notes 0 and 127, velocities 1 and 127 and a reserved byte.
inline Take takeWithEveryFieldSet() {
  Take t;
  t.events_ = {{-kTicksPerStep / 4, 0, TakeEvent::noteOn, 0, 1, 0},
               {0, kModeEventIndex, TakeEvent::toPoly, 0, 0, 0},
               {0, 1, TakeEvent::noteOn, 127, 127, 9},
               {kTicksPerStep * 3, 0, TakeEvent::noteOff, 0, 0, 0},
               {kTicksPerStep * 3, 1, TakeEvent::noteOff, 127, 0, 0}};
  t.count_ = 5;
  t.endTick_ = kTicksPerStep * 32;
  t.synced_ = 1;
  t.mono_ = 1;
  t.startBeat_ = 12.0;
  t.osc2Interval_ = -12;
  t.osc3Interval_ = 24;
  t.bars_ = 2;
  t.valid_ = 1;
  return t;
}

}  // namespace vessin::statetest
