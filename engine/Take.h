// A take: one recorded phrase of the sequencer, copied by value, plus the small code sets the
// recorder shares with the wrappers and the window (TakeState, StepCommand).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vessin {

/// Ticks per sequencer step (2^20).
inline constexpr int64_t kTicksPerStep = int64_t{1} << 20;
/// Largest number of events in a take.
inline constexpr uint32_t kMaxTakeEvents = 8192;
/// index_ of keyboard-mode events (all bits set).
inline constexpr uint32_t kModeEventIndex = 0xFFFFFFFFu;

/// One event of a take; 16 bytes, also its byte form inside a take blob.
struct TakeEvent {
  enum Type : uint8_t { noteOn = 0, noteOff = 1, toMono = 2, toPoly = 3 };

  int64_t time_ = 0;     ///< ticks; never decreasing along a take; may be negative in a synced take
  uint32_t index_ = 0;   ///< note ordinal (a note off carries its note on's); kModeEventIndex for mode events
  uint8_t type_ = 0;     ///< Type
  uint8_t note_ = 0;     ///< MIDI note 0..127 (0 for mode events)
  uint8_t velocity_ = 0; ///< note-on velocity 0..127, else 0
  uint8_t reserved_ = 0; ///< always 0

  friend bool operator==(const TakeEvent&, const TakeEvent&) = default;
};
static_assert(sizeof(TakeEvent) == 16);

/// A recorded phrase. In the recorder's slots events_ always holds kMaxTakeEvents entries and only
/// the first count_ are in use; elsewhere events_ may hold exactly count_.
struct Take {
  uint64_t generation_ = 0;       ///< recorder sequence counter when copied out; 0 when read from a blob
  std::vector<TakeEvent> events_;
  uint32_t count_ = 0;            ///< events in use, 0..kMaxTakeEvents
  int64_t endTick_ = 0;           ///< length in ticks from tick 0
  uint8_t synced_ = 0;            ///< recorded against the host's bars
  double startBeat_ = 0.0;        ///< synced: host beat (quarter notes) of tick 0; else 0
  uint8_t mono_ = 0;              ///< keyboard mode at tick 0: 1 mono
  int32_t osc2Interval_ = 0;      ///< Kbd Osc 2 Interval captured at record start (semitones)
  int32_t osc3Interval_ = 0;      ///< Kbd Osc 3 Interval captured at record start (semitones)
  int32_t noteCount_ = 0;         ///< number of note-on events
  int32_t bars_ = 0;              ///< fixed length of a synced take: 0 open, or 1, 2, 4, 8, 16
  uint8_t valid_ = 0;             ///< 1 when playable; an invalid take counts as no take

  /// [any-thread] Events that are really present: min(count_, events_.size(), kMaxTakeEvents).
  uint32_t heldCount() const noexcept {
    uint64_t n = count_;
    if (events_.size() < n) n = events_.size();
    if (n > kMaxTakeEvents) n = kMaxTakeEvents;
    return static_cast<uint32_t>(n);
  }
};

/// [any-thread] Sets map[ordinal] to -1 for the ordinal of each of the first n events that the
/// map holds (a map from note ordinals that is all -1 between uses): by one fill when the events
/// are many against the map, else one by one.
template <class T>
void clearOrdinals(std::vector<T>& map, const TakeEvent* events, uint32_t n) noexcept {
  if (n >= map.size() / 8) {
    std::fill(map.begin(), map.end(), T(-1));
    return;
  }
  for (uint32_t k = 0; k < n; ++k)
    if (events[k].index_ < map.size()) map[events[k].index_] = T(-1);
}

/// The recorder's state, also carried in the display snapshot.
enum class TakeState : uint8_t { off = 0, armed = 1, recording = 2, recorded = 3, playing = 4, stepEntry = 5 };

/// A step-entry command byte (TakeRecorder::pushCommand).
enum StepCommand : uint8_t { stepRest = 1, stepTie = 2, stepBack = 3 };

}  // namespace vessin
