// What the sequence ring or the step roll shows now: a plain model copied by value from the
// window into the panel. The window builds it from the recorder's snapshot and takes
// (ui/window/LiveViewBuilder.h); the panel's painter, ring drawing and press handling read it.
// Turns are fractions of one full circle, 0 at 12 o'clock, growing clockwise. [main-thread]
#pragma once

#include <cstdint>
#include <vector>

namespace vessin::ui {

/// One note on the ring: start and length as fractions of the cycle, pitch position 0..1, accent -1..1.
struct RingNote {
  float turn_ = 0.0f;
  float span_ = 0.0f;
  float height_ = 0.0f;
  float accent_ = 0.0f;
};

/// A mark on the ring: kind 0 step, 1 beat, 2 bar.
struct TickMark {
  float turn_ = 0.0f;
  int32_t kind_ = 0;
};

/// A recently played note group shown on the ring; fade 1.0 for one played now, 0.2 a bar ago.
struct FollowMark {
  float turn_ = 0.0f;
  float height_ = 0.0f;
  uint8_t matched_ = 0;
  float fade_ = 1.0f;
};

/// A note of the step roll's current page, in steps relative to the first column.
struct RollNote {
  float column_ = 0.0f;
  float length_ = 0.0f;
  int32_t note_ = 0;
};

/// The live display model. Mode 0 take ring, 1 armed ring, 2 recording ring, 3 step roll.
struct LiveView {
  int32_t mode_ = 0;
  uint8_t playing_ = 0;                 ///< take ring: the take plays
  std::vector<RingNote> ringNotes_;
  std::vector<TickMark> ticks_;
  float gapStart_ = 1.0f;               ///< turns of the loop part without take (hatched) ...
  float gapEnd_ = 1.0f;                 ///< ... shown only when gapEnd_ > gapStart_
  float playTurn_ = -1.0f;              ///< below 0: no play position
  float recordTurn_ = 0.0f;             ///< recording ring
  float recordedBars_ = 0.0f;           ///< recording ring: cycle length in bars (drawn by the painter)
  uint8_t iconShown_ = 0;               ///< take ring: the follow icon is drawn
  uint8_t followStatus_ = 0;            ///< 0..5
  uint8_t pocketShown_ = 0;             ///< take ring: the pocket meter is drawn
  float pocketOffsetMs_ = 0.0f;         ///< negative: behind
  float pocketMs_ = 0.0f;               ///< Follow Pocket width
  std::vector<FollowMark> followMarks_;
  int32_t firstStep_ = 0;               ///< step roll: step of the leftmost column
  int32_t columns_ = 16;
  int32_t lowNote_ = 54;                ///< step roll: MIDI note of the bottom row
  int32_t rows_ = 13;
  std::vector<RollNote> rollNotes_;
  int32_t cursorColumn_ = -1;           ///< step-entry cursor column, -1 when not on this page
  float playColumn_ = -1.0f;            ///< fractional play column, -1 when not on this page
  int32_t page_ = 0;
  int32_t pages_ = 1;
  int32_t totalSteps_ = 16;
  int32_t beatSteps_ = 4;               ///< grid lines
  int32_t barSteps_ = 16;

  /// The change test: every drawn field equal (floats as numbers, so a NaN is never equal);
  /// recordedBars_, beatSteps_ and barSteps_ are not compared.
  bool equals(const LiveView& other) const;
};

}  // namespace vessin::ui
