// A timetable of events rendered through an engine block by block, as a host hands them over:
// each event at its absolute sample, the blocks cut to the sizes given in turn.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/Engine.h"

namespace vessin::test {

/// An event at an absolute sample of the whole render.
struct TimedEvent {
  long sample = 0;
  EngineEvent event;
};

/// A note event (velocity 0.8) of a part, with an accent.
inline EngineEvent noteEvent(bool on, int pitch, float accent = 0.0f, uint8_t part = 0) {
  EngineEvent e;
  e.kind_ = on ? EngineEvent::noteOn : EngineEvent::noteOff;
  e.pitch_ = static_cast<int16_t>(pitch);
  e.velocity_ = 0.8f;
  e.accent_ = accent;
  e.part_ = part;
  return e;
}

/// A parameter change to a plain value.
inline EngineEvent paramEvent(int32_t id, double value) {
  EngineEvent e;
  e.paramId_ = id;
  e.value_ = value;
  return e;
}

/// Renders total samples through engine; returns the left output and fills right with the
/// right one. blockSizes (at least one, all positive) are used in turn.
inline std::vector<float> renderTimetable(Engine& engine, std::vector<TimedEvent> events, long total,
                                          const std::vector<int>& blockSizes, std::vector<float>& right) {
  std::stable_sort(events.begin(), events.end(),
                   [](const TimedEvent& a, const TimedEvent& b) { return a.sample < b.sample; });
  std::vector<float> left(static_cast<size_t>(total), 0.0f);
  right.assign(left.size(), 0.0f);
  std::vector<EngineEvent> block;
  size_t next = 0;
  for (long start = 0, b = 0; start < total; ++b) {
    const int n = static_cast<int>(std::min<long>(blockSizes[static_cast<size_t>(b) % blockSizes.size()], total - start));
    block.clear();
    for (; next < events.size() && events[next].sample < start + n; ++next) {
      EngineEvent e = events[next].event;
      e.offset_ = static_cast<int32_t>(events[next].sample - start);
      block.push_back(e);
    }
    engine.process(block.data(), static_cast<int>(block.size()), left.data() + start, right.data() + start, n, nullptr);
    start += n;
  }
  return left;
}

}  // namespace vessin::test
