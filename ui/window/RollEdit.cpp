// Adding and removing a note at a step-roll cell.
#include "ui/window/RollEdit.h"

#include <algorithm>
#include <cmath>

#include "ui/window/LiveMath.h"

namespace vessin::ui {
namespace {

// 0 note off, 1 keyboard mode, 2 note on (and anything else).
int eventClass(const TakeEvent& e) {
  if (e.type_ == TakeEvent::noteOff) return 0;
  if (e.type_ == TakeEvent::toMono || e.type_ == TakeEvent::toPoly) return 1;
  return 2;
}

// Ticks of a loop length in steps, to the nearest tick; 0 for a negative or unusable length.
int64_t loopTicks(double loopSteps) {
  const double ticks = loopSteps * static_cast<double>(kTicksPerStep);
  if (!(ticks > 0)) return 0;
  return roundToInt64(std::min(ticks, 0x1p62));
}

// Removes the note of this pitch that sounds at tick m; false when there is none.
bool removeNoteAt(Take& r, int note, int64_t m, int64_t loop) {
  std::vector<TakeEvent>& ev = r.events_;
  for (size_t i = 0; i + 1 < ev.size(); ++i) {
    if (ev[i].type_ != TakeEvent::noteOn || ev[i].note_ != note) continue;
    size_t j = i + 1;
    while (j < ev.size() && !(ev[j].type_ == TakeEvent::noteOff && ev[j].index_ == ev[i].index_)) ++j;
    if (j == ev.size()) continue;  // a note on without its note off is never hit
    // A note played before the take's start sounds at the end of the loop.
    const int64_t shift = ev[i].time_ < 0 ? loop : 0;
    if (ev[i].time_ + shift <= m && m < ev[j].time_ + shift) {
      ev.erase(ev.begin() + static_cast<std::ptrdiff_t>(j));
      ev.erase(ev.begin() + static_cast<std::ptrdiff_t>(i));
      r.count_ -= 2;
      r.noteCount_ = std::max(r.noteCount_ - 1, 0);
      r.valid_ = r.count_ > 0 ? 1 : 0;
      return true;
    }
  }
  return false;
}

}  // namespace

bool rollEditOrder(const TakeEvent& a, const TakeEvent& b) {
  if (a.time_ != b.time_) return a.time_ < b.time_;
  return eventClass(a) < eventClass(b);
}

Take editTakeAtCell(const Take& take, int step, int note, double loopSteps, bool synced) {
  Take r;
  if (take.valid_) {
    r = take;
  } else {
    r.synced_ = synced ? 1 : 0;
  }
  // Work on the events really held: a count beyond them (or beyond 8192) is not padded out.
  r.count_ = take.valid_ ? take.heldCount() : 0;
  r.events_.resize(r.count_);

  const int64_t t0 = static_cast<int64_t>(step) * kTicksPerStep;
  const int64_t middle = t0 + kTicksPerStep / 2;
  if (removeNoteAt(r, note, middle, loopTicks(loopSteps))) return r;

  if (r.count_ > kMaxTakeEvents - 2) return take;
  int64_t largest = -1;
  for (const TakeEvent& e : r.events_) largest = std::max<int64_t>(largest, static_cast<int32_t>(e.index_));
  const uint32_t ordinal = static_cast<uint32_t>(largest + 1);
  const uint8_t pitch = static_cast<uint8_t>(note);
  r.events_.push_back({t0, ordinal, TakeEvent::noteOn, pitch, 100, 0});
  r.events_.push_back({t0 + kTicksPerStep, ordinal, TakeEvent::noteOff, pitch, 0, 0});
  std::stable_sort(r.events_.begin(), r.events_.end(), rollEditOrder);
  r.count_ += 2;
  r.noteCount_ += 1;
  r.endTick_ = std::max(r.endTick_, t0 + kTicksPerStep);
  r.valid_ = 1;
  return r;
}

bool rollEditAllowed(const TakeStatus& status, uint64_t snapshotSequence, const Take& copy, uint64_t copyBase) {
  if (snapshotSequence <= copyBase) return true;
  if (copy.generation_ != 0) return false;  // the recorder's own take, older than the snapshot
  const bool copyValid = copy.valid_ == 1;
  return (status.takeValid_ != 0) == copyValid &&
         (!copyValid || static_cast<uint32_t>(status.eventCount_) == copy.count_);
}

}  // namespace vessin::ui
