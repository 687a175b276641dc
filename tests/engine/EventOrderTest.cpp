// The event order both wrappers hand Engine::process: by offset, parameter changes before notes,
// host order among equals. Checked against std::stable_sort over random blocks of boundary sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/EventOrder.h"

namespace vessin {
namespace {

TEST(EventOrder, MatchesAStableSortByOffsetWithParameterChangesFirst) {
  std::mt19937 random(7);
  for (int32_t n : {0, 1, 2, 7, 64, 4095, 4096}) {
    std::vector<EngineEvent> events(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
      EngineEvent& e = events[static_cast<size_t>(k)];
      e.offset_ = static_cast<int32_t>(random() % 40) - 4;  // many equal offsets, some negative
      e.kind_ = static_cast<uint8_t>(random() % 3);
      e.noteId_ = k;  // the host order, to see that equals keep it
    }
    std::vector<EngineEvent> expected = events;
    std::stable_sort(expected.begin(), expected.end(), [](const EngineEvent& a, const EngineEvent& b) {
      const bool aParam = a.kind_ == EngineEvent::paramChange, bParam = b.kind_ == EngineEvent::paramChange;
      return a.offset_ != b.offset_ ? a.offset_ < b.offset_ : aParam && !bParam;
    });
    std::vector<EngineEvent> scratch(static_cast<size_t>(n));
    sortEngineEvents(events.data(), n, scratch.data());
    for (int32_t k = 0; k < n; ++k) {
      ASSERT_EQ(events[static_cast<size_t>(k)].noteId_, expected[static_cast<size_t>(k)].noteId_) << n << " " << k;
    }
  }
}

}  // namespace
}  // namespace vessin
