// Field access to the recorder's take slots, which the main thread copies while the audio thread
// may be changing them (under the recorder's sequence counter). The audio thread writes slot data
// only through these relaxed atomic stores; the main thread reads only through the loads.
#pragma once

#include "common/SeqLock.h"
#include "engine/Take.h"

namespace vessin {

/// [audio-thread, lock-free] Stores e into dst field by field.
inline void storeEvent(TakeEvent& dst, const TakeEvent& e) noexcept {
  relaxedStore(dst.time_, e.time_);
  relaxedStore(dst.index_, e.index_);
  relaxedStore(dst.type_, e.type_);
  relaxedStore(dst.note_, e.note_);
  relaxedStore(dst.velocity_, e.velocity_);
  relaxedStore(dst.reserved_, e.reserved_);
}

/// [any-thread, lock-free] Loads an event stored by storeEvent.
inline TakeEvent loadEvent(const TakeEvent& src) noexcept {
  TakeEvent e;
  e.time_ = relaxedLoad(src.time_);
  e.index_ = relaxedLoad(src.index_);
  e.type_ = relaxedLoad(src.type_);
  e.note_ = relaxedLoad(src.note_);
  e.velocity_ = relaxedLoad(src.velocity_);
  e.reserved_ = relaxedLoad(src.reserved_);
  return e;
}

/// The header fields of a take (everything but generation_ and the events).
struct TakeHeader {
  uint32_t count_ = 0;
  int64_t endTick_ = 0;
  uint8_t synced_ = 0;
  double startBeat_ = 0.0;
  uint8_t mono_ = 0;
  int32_t osc2Interval_ = 0;
  int32_t osc3Interval_ = 0;
  int32_t noteCount_ = 0;
  int32_t bars_ = 0;
  uint8_t valid_ = 0;
};

/// [audio-thread, lock-free] Stores every header field of a slot.
inline void storeHeader(Take& slot, const TakeHeader& h) noexcept {
  relaxedStore(slot.count_, h.count_);
  relaxedStore(slot.endTick_, h.endTick_);
  relaxedStore(slot.synced_, h.synced_);
  relaxedStore(slot.startBeat_, h.startBeat_);
  relaxedStore(slot.mono_, h.mono_);
  relaxedStore(slot.osc2Interval_, h.osc2Interval_);
  relaxedStore(slot.osc3Interval_, h.osc3Interval_);
  relaxedStore(slot.noteCount_, h.noteCount_);
  relaxedStore(slot.bars_, h.bars_);
  relaxedStore(slot.valid_, h.valid_);
}

/// [any-thread, lock-free] Loads every header field of a slot.
inline TakeHeader loadHeader(const Take& slot) noexcept {
  TakeHeader h;
  h.count_ = relaxedLoad(slot.count_);
  h.endTick_ = relaxedLoad(slot.endTick_);
  h.synced_ = relaxedLoad(slot.synced_);
  h.startBeat_ = relaxedLoad(slot.startBeat_);
  h.mono_ = relaxedLoad(slot.mono_);
  h.osc2Interval_ = relaxedLoad(slot.osc2Interval_);
  h.osc3Interval_ = relaxedLoad(slot.osc3Interval_);
  h.noteCount_ = relaxedLoad(slot.noteCount_);
  h.bars_ = relaxedLoad(slot.bars_);
  h.valid_ = relaxedLoad(slot.valid_);
  return h;
}

/// [audio-thread] The header of a slot, read by its only writer (plain reads).
inline TakeHeader headerOf(const Take& t) noexcept {
  return TakeHeader{t.count_, t.endTick_, t.synced_, t.startBeat_, t.mono_, t.osc2Interval_,
                    t.osc3Interval_, t.noteCount_, t.bars_, t.valid_};
}

/// [any-thread] Writes a loaded header into a plain take.
inline void applyHeader(Take& t, const TakeHeader& h) noexcept {
  t.count_ = h.count_;
  t.endTick_ = h.endTick_;
  t.synced_ = h.synced_;
  t.startBeat_ = h.startBeat_;
  t.mono_ = h.mono_;
  t.osc2Interval_ = h.osc2Interval_;
  t.osc3Interval_ = h.osc3Interval_;
  t.noteCount_ = h.noteCount_;
  t.bars_ = h.bars_;
  t.valid_ = h.valid_;
}

}  // namespace vessin
