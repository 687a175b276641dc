// The live take view's builders: ring (take, armed, recording), step roll, follow marks, tick
// marks, and the roll's page and note texts; and the LiveView change test.
#include "ui/window/LiveViewBuilder.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "ui/window/LiveMath.h"

namespace vessin::ui {
namespace {

// Take events are stored in ticks while the views count in steps; as a double this also keeps
// every division by it fractional.
constexpr double kStepTicks = static_cast<double>(kTicksPerStep);
// Slack in steps for rounding errors: a length of 16.0000000001 still counts as 16 steps after
// ceil, not 17.
constexpr double kEpsilon = 1e-9;

// The pitch window of the ring: at least an octave wide, centred on the notes' range.
struct PitchRange {
  // The defaults equal what pitchRange gives for an empty list: note 60 in the middle of 54 to 66.
  double base = 54.0;
  double span = 12.0;
  // 0 at base and 1 at base + span, so note 60 in the default window lies at 0.5. A note outside
  // the window gives a value below 0 or above 1.
  double height(int32_t note) const { return (note - base) / span; }
};

// The highest and lowest note (both 60 when there is none).
void noteBounds(const std::vector<TakeNote>& notes, int32_t& hi, int32_t& lo) {
  // Starting from the first note rather than from 60 keeps a take that lies wholly above or below
  // 60 from being stretched towards it.
  hi = lo = notes.empty() ? 60 : notes.front().note;
  for (const TakeNote& n : notes) {
    hi = std::max(hi, n.note);
    lo = std::min(lo, n.note);
  }
}

PitchRange pitchRange(const std::vector<TakeNote>& notes) {
  int32_t hi = 60, lo = 60;
  noteBounds(notes, hi, lo);
  PitchRange range;
  // Notes 60 to 64 keep the span of 12 with base 56 and so lie at 1/3 and 2/3; notes 48 to 72 get
  // span 24 and base 48 and fill the height from 0 to 1.
  range.span = hi - lo >= 13 ? hi - lo : 12;
  range.base = (hi + lo) / 2.0 - range.span / 2.0;
  return range;
}

RingNote ringNote(const TakeNote& n, double cycle, const PitchRange& range, float accent) {
  RingNote r;
  // A note played ahead of the cycle's start is shown at its end: start -0.5 in a cycle of 16
  // gives 15.5 / 16 = 0.96875. A start beyond the cycle wraps around. The cycle must be above 0,
  // which both callers make sure of.
  r.turn_ = static_cast<float>(std::fmod(n.start < 0 ? cycle + n.start : n.start, cycle) / cycle);
  // Limited to 0..1 turn: a note longer than the cycle covers it once, and one that ends before
  // its start gets no length.
  r.span_ = static_cast<float>(std::min(cycle, std::max(0.0, n.end - n.start)) / cycle);
  r.height_ = static_cast<float>(range.height(n.note));
  r.accent_ = accent;
  return r;
}

// The ring shown when no cycle length is known: 16 marks, a bar mark at 0 and beat marks at 4, 8
// and 12.
std::vector<TickMark> defaultTicks() {
  std::vector<TickMark> ticks;
  for (int i = 0; i < 16; ++i) ticks.push_back({i / 16.0f, i == 0 ? 2 : (i % 4 == 0 ? 1 : 0)});
  return ticks;
}

void buildRecordingRing(LiveView& v, const TakeStatus& s, const Take& recording, double beat, double bar) {
  v.mode_ = 2;
  const double loop = s.loopLengthSteps_;
  const double r = s.recordPositionSteps_;
  // The record position is the open end, so a note still held grows with the recording.
  const std::vector<TakeNote> notes = collectTakeNotes(recording, r);
  // Without a loop length one bar serves as the cycle, so c is above 0 in the divisions below.
  const double c = loop > 0 ? loop : bar;
  const PitchRange range = pitchRange(notes);
  double first = 0.0;
  for (const TakeNote& n : notes) {
    v.ringNotes_.push_back(ringNote(n, c, range, 0.0f));
    // Stays at 0 unless a note starts before the cycle; the gap's end below needs the earliest
    // such start.
    first = std::min(first, n.start);
  }
  // A position before 0 is shown near the end of the ring, -4 of 16 at 0.75; one past the cycle
  // stays at the full turn.
  v.recordTurn_ = static_cast<float>((r < 0 ? r + c : std::min(c, r)) / c);
  v.recordedBars_ = static_cast<float>(c / bar);
  v.ticks_ = buildTicks(c, beat, bar, 0.0);
  if (s.stepsPerBar_ > 0 && s.bars_ != 0) {
    // A fixed-length recording: the part of the cycle beyond the fixed length.
    const double q = s.stepsPerBar_ * s.bars_ / c;
    // The gap ends where the earliest early note sounds. One bar of 16 steps in a cycle of 32 with
    // a note at -0.5 gives a gap from 0.5 to 0.984; a gap under 0.005 of a turn is left out.
    const double w = (c + first) / c;
    if (w - q >= 0.005) {
      v.gapStart_ = static_cast<float>(q);
      v.gapEnd_ = static_cast<float>(w);
    }
  }
}

void buildTakeRing(LiveView& v, const TakeStatus& s, const Take& committed, const AccentList* accents,
                   double beat, double bar) {
  const bool playing = s.state_ == static_cast<uint8_t>(TakeState::playing);
  v.mode_ = 0;
  v.playing_ = playing ? 1 : 0;
  const double loop = s.loopLengthSteps_;
  // All three are needed: the loop length is the divisor below, and the status and the take must
  // both say that there is a take. Otherwise only the mode, the playing flag and plain marks are
  // set.
  if (!(s.takeValid_ && committed.valid_ == 1 && loop > 0)) {
    v.ticks_ = defaultTicks();
    return;
  }
  v.iconShown_ = playing ? 1 : 0;
  // A value outside 0..5 becomes 0, so the view carries no other status.
  v.followStatus_ = s.followStatus_ >= 0 && s.followStatus_ < 6 ? static_cast<uint8_t>(s.followStatus_) : 0;
  // Values that are not finite are kept out of the view; a NaN would also make LiveView::equals
  // report a change each time, since it is not equal to itself.
  if (playing && s.takeSynced_ && std::isfinite(s.syncedPocketMs_) && s.syncedPocketMs_ > 0) {
    v.pocketShown_ = 1;
    v.pocketMs_ = static_cast<float>(s.syncedPocketMs_);
    v.pocketOffsetMs_ = std::isfinite(s.pocketOffsetMs_) ? static_cast<float>(s.pocketOffsetMs_) : 0.0f;
  }
  // Accents are looked up by event index, so the list counts only when it was made for this very
  // take; the capacity test keeps the index inside the array.
  const bool accentsApply = accents != nullptr && accents->sequence_ == committed.generation_ &&
                            accents->count_ == committed.count_ && accents->count_ <= kAccentListCapacity;
  const std::vector<TakeNote> notes = collectTakeNotes(committed, committed.endTick_ / kStepTicks);
  const PitchRange range = pitchRange(notes);
  for (const TakeNote& n : notes) {
    const float accent = accentsApply && n.event < accents->count_ ? accents->accents_[n.event] : 0.0f;
    v.ringNotes_.push_back(ringNote(n, loop, range, accent));
  }
  // The loop's tail after the take's end, up to where the next cycle's first note sounds.
  const double first = committed.heldCount() > 0 ? std::min(0.0, committed.events_[0].time_ / kStepTicks) : 0.0;
  // A loop of 16 steps with the take's end at 12 and the first event at -0.5 has its gap from 0.75
  // to 0.96875.
  const double q = committed.endTick_ / kStepTicks / loop;
  const double w = (loop + first) / loop;
  if (w - q >= 0.005) {
    v.gapStart_ = static_cast<float>(q);
    v.gapEnd_ = static_cast<float>(w);
  }
  v.ticks_ = buildTicks(loop, beat, bar, 0.0);
  // The position may count on over many cycles; fmod brings it into the loop. A negative one
  // leaves playTurn_ as the new view had it.
  if (playing && s.playPositionSteps_ >= 0) {
    v.playTurn_ = static_cast<float>(std::fmod(s.playPositionSteps_, loop) / loop);
  }
}

int32_t boundedSteps(double steps, int32_t fallback) {
  if (!std::isfinite(steps)) return fallback;
  return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(roundToInt64(steps), kMaxRollSteps)));
}

}  // namespace

std::vector<TakeNote> collectTakeNotes(const Take& take, double openEndSteps) {
  std::vector<TakeNote> notes;
  // Open note-ons by ordinal: the first later note off of an ordinal ends all of them.
  std::unordered_map<uint32_t, std::vector<size_t>> open;
  const uint32_t held = take.heldCount();
  for (uint32_t i = 0; i < held; ++i) {
    const TakeEvent& e = take.events_[i];
    // The note gets openEndSteps as its end at once, which stands if no note off follows. The open
    // list holds indices, not pointers, because notes may move its elements as it grows.
    if (e.type_ == TakeEvent::noteOn) {
      open[e.index_].push_back(notes.size());
      notes.push_back({e.time_ / kStepTicks, openEndSteps, e.note_, i});
    } else if (e.type_ == TakeEvent::noteOff) {
      const auto it = open.find(e.index_);
      // A note off without an open note-on is ignored.
      if (it == open.end()) continue;
      for (size_t k : it->second) notes[k].end = e.time_ / kStepTicks;
      // Forgetting the ordinal lets a later note-on with the same one start afresh, out of reach
      // of this note off.
      open.erase(it);
    }
  }
  return notes;
}

std::vector<TickMark> buildTicks(double c, double b, double r, double o) {
  std::vector<TickMark> ticks;
  // Written as a negation so that a NaN cycle also ends here.
  if (!(c > 0)) return ticks;
  // This must come before the cast below: an infinite or huge length does not fit an int64.
  if (!(c - kEpsilon <= static_cast<double>(kMaxTickSteps))) {
    ticks.push_back({0.0f, 2});  // too dense to draw: the start mark only
    return ticks;
  }
  const int64_t n = static_cast<int64_t>(std::ceil(c - kEpsilon));
  int32_t smallest = 0;
  // At 4 steps per beat, 128 steps keep all marks, 129 to 512 steps keep beats and bars, and 516
  // steps (129 beats) keep bars only. The max guards against a beat length of 0.
  if (n >= 129) smallest = c / std::max(1.0, b) <= 128 ? 1 : 2;
  const int64_t from = static_cast<int64_t>(std::floor(std::isfinite(o) ? o : 0.0));
  // Runs one step past n because a fractional offset shifts the window: with offset 0.5 and 16
  // steps the marks are steps 1 to 16.
  for (int64_t i = from; i <= from + n; ++i) {
    const double x = static_cast<double>(i);
    // The end is excluded, as it is the same place on the ring as the start: step 16 of a 16-step
    // cycle is dropped.
    if (!(o - kEpsilon <= x && x < c + o - kEpsilon)) continue;
    int32_t kind = 0;
    // Bars are tested first because a bar's start is usually a beat too. remainder measures to the
    // nearest multiple, so an error on either side of it is forgiven.
    if (i == 0 || (r > 0 && std::fabs(std::remainder(x, r)) < 1e-6)) {
      kind = 2;
    } else if (b > 0 && std::fabs(std::remainder(x, b)) < 1e-6) {
      kind = 1;
    }
    if (kind < smallest) continue;
    if (ticks.size() >= static_cast<size_t>(kMaxTickMarks)) return {{0.0f, 2}};  // too dense to draw
    ticks.push_back({static_cast<float>((x - o) / c), kind});
  }
  return ticks;
}

LiveView buildRingView(const TakeStatus& s, const Take& committed, const Take& recording,
                       const AccentList* accents) {
  LiveView v;
  const double perBar = s.stepsPerBar_;
  // Without a bar length from the status, 4 steps per beat and 16 per bar are assumed.
  const double beat = perBar > 0 ? s.stepsPerBeat_ : 4.0;
  const double bar = perBar > 0 ? perBar : 16.0;
  switch (static_cast<TakeState>(s.state_)) {
    case TakeState::recording:
      buildRecordingRing(v, s, recording, beat, bar);
      break;
    case TakeState::armed:
    case TakeState::recorded:
      v.mode_ = 1;
      if (perBar > 0 && s.bars_ != 0) {
        v.ticks_ = buildTicks(s.bars_ * perBar, s.stepsPerBeat_, perBar, 0.0);
      } else {
        v.ticks_ = defaultTicks();
      }
      break;
    // Playing, step entry and any other state show the committed take.
    default:
      buildTakeRing(v, s, committed, accents, beat, bar);
      break;
  }
  return v;
}

LiveView buildRollView(const TakeStatus& s, const Take& committed, const Take& recording, int columns, int rows,
                       int page) {
  LiveView v;
  v.mode_ = 3;
  const bool stepEntry = s.state_ == static_cast<uint8_t>(TakeState::stepEntry);
  const bool playing = s.state_ == static_cast<uint8_t>(TakeState::playing);
  const Take& shown = stepEntry ? recording : committed;
  const bool hasNotes = shown.count_ != 0 && shown.valid_ == 1;

  v.beatSteps_ = boundedSteps(s.stepsPerBar_ > 0 ? s.stepsPerBeat_ : 4.0, 1);
  v.barSteps_ = boundedSteps(s.stepsPerBar_ > 0 ? s.stepsPerBar_ : 16.0, 1);

  // At least 1, since it is the divisor of the page arithmetic.
  const int64_t c = std::max(1, columns);
  const double loop = s.takeValid_ ? s.loopLengthSteps_ : 0.0;
  const int64_t cursor = s.stepCursor_;
  // Steps the roll covers, limited so that a huge take end cannot overflow the page arithmetic.
  int64_t total = 0;
  if (stepEntry) {
    // The roll reaches the take's end or the cursor's step, whichever is further: an end at step
    // 10 with the cursor on 12 gives 13 steps.
    total = std::max(truncateClamped(std::ceil(recording.endTick_ / kStepTicks - kEpsilon), 0, kMaxRollSteps),
                     cursor + 1);
  } else {
    const int64_t k = std::max<int64_t>(1, truncateClamped(std::ceil(loop - kEpsilon), 1, kMaxRollSteps));
    // A take with notes shows exactly its loop; without notes at least one full page of columns is
    // covered.
    total = hasNotes ? k : std::max(c, k);
  }
  total = std::clamp<int64_t>(total, 1, kMaxRollSteps);
  // Rounds up: 33 steps in 16 columns make 3 pages.
  const int64_t pages = (c + total - 1) / c;
  v.totalSteps_ = static_cast<int32_t>(total);
  v.pages_ = static_cast<int32_t>(pages);

  const double p = s.playPositionSteps_;
  int64_t chosen = page;
  // A negative page follows the action: cursor 20 in 16 columns picks page 1, and play position 70
  // in a loop of 32 is step 6 on page 0.
  if (chosen < 0) {
    if (stepEntry) {
      chosen = cursor / c;
    } else if (playing && p >= 0 && loop > 0) {
      chosen = truncateClamped(std::floor(std::fmod(p, loop)), 0, kMaxRollSteps) / c;
    } else {
      chosen = 0;
    }
  }
  // A page asked for beyond the end, as when the take got shorter, falls back to the last one.
  chosen = std::clamp<int64_t>(chosen, 0, pages - 1);
  v.page_ = static_cast<int32_t>(chosen);
  v.firstStep_ = static_cast<int32_t>(chosen * c);
  v.columns_ = static_cast<int32_t>(c);

  std::vector<TakeNote> notes;
  if (hasNotes) notes = collectTakeNotes(shown, shown.endTick_ / kStepTicks);
  int32_t hi = 60, lo = 60;
  noteBounds(notes, hi, lo);
  // Leaves at least one free row above and below the notes: 60 to 64 need 7 rows.
  v.rows_ = std::max(hi - lo + 3, rows);
  // Centres the notes: 60 to 64 in 12 rows give a low note of 57, with 3 free rows below and 4
  // above.
  int32_t low = lo - (lo - hi - 1 + v.rows_) / 2;
  if (low < 0) low = 0;
  // Keeps the top row at note 127: a single note 126 in 12 rows would start at 121 and is moved to
  // 116.
  if (low > 128 - v.rows_) low = 128 - v.rows_;
  v.lowNote_ = low;

  for (const TakeNote& n : notes) {
    double start = n.start;
    // An early note is drawn at the loop's end, as on the ring.
    if (loop > 0 && start < 0) start += loop;
    const double x = start - v.firstStep_;
    const double length = std::max(0.0, n.end - n.start);
    // Any overlap with the page is enough. A note from step 14 with length 4 stays on the page
    // that starts at 16, with column -2 and its full length.
    if (x + length > 0 && x < static_cast<double>(c)) {
      v.rollNotes_.push_back({static_cast<float>(x), static_cast<float>(length), n.note});
    }
  }

  if (stepEntry) {
    const int64_t col = cursor - v.firstStep_;
    // -1 stands for a cursor on another page; playColumn_ uses the same convention.
    v.cursorColumn_ = col >= 0 && col < c ? static_cast<int32_t>(col) : -1;
  } else if (playing && p >= 0 && loop > 0) {
    const double x = std::fmod(p, loop) - v.firstStep_;
    v.playColumn_ = x >= 0 && x < static_cast<double>(c) ? static_cast<float>(x) : -1.0f;
  }
  return v;
}

void addFollowMarks(LiveView& v, const TakeStatus& s, const FollowLog& log, const Take& committed) {
  // Cleared before the test, so that old marks vanish when playing stops.
  v.followMarks_.clear();
  const double loop = s.loopLengthSteps_;
  const double p = s.playPositionSteps_;
  if (!(v.mode_ == 0 && v.playing_ == 1 && v.playTurn_ >= 0 && loop > 0 && p >= 0 && log.playPosition_ >= 0 &&
        log.count_ != 0)) {
    return;
  }
  const double loopTicks = loop * kStepTicks;
  double ahead = v.playTurn_ * loopTicks - p * kStepTicks;  // how far the shown position runs ahead
  // Brings the difference to within half a loop, since playTurn_ has lost its count of cycles. In
  // a loop of 16, position 47.5 shown at step 0.5 gives -47, and adding three loops leaves 1 step
  // ahead.
  ahead -= static_cast<double>(roundToInt64(ahead / loopTicks)) * loopTicks;
  const double barTicks = (s.stepsPerBar_ > 0 ? s.stepsPerBar_ : 16.0) * kStepTicks;
  // The same window as the ring's notes, so a mark lies level with the note of its pitch.
  const PitchRange range = pitchRange(collectTakeNotes(committed, committed.endTick_ / kStepTicks));
  const int32_t count = std::clamp<int32_t>(log.count_, 0, static_cast<int32_t>(kFollowLogCapacity));
  for (int32_t k = 0; k < count; ++k) {
    const FollowLogEntry& e = log.entries_[k];
    if (e.absolutePosition_ < 0) continue;
    const double age = (log.playPosition_ - e.absolutePosition_) + ahead;
    // Entries the shown position has not reached yet and those more than a bar old are left out.
    if (age < 0 || age > barTicks) continue;
    double where = std::fmod(e.loopPosition_, loopTicks);
    // fmod keeps the sign, so an entry before the loop's start is moved up by one loop.
    if (where < 0) where += loopTicks;
    FollowMark mark;
    mark.turn_ = static_cast<float>(where / loopTicks);
    mark.height_ = static_cast<float>(std::clamp(range.height(e.note_), 0.0, 1.0));
    mark.matched_ = e.matched_;
    // Falls from 1.0 for a note just played to 0.2 at one bar; half a bar gives 0.6.
    mark.fade_ = static_cast<float>(1.0 - 0.8 * age / barTicks);
    v.followMarks_.push_back(mark);
  }
}

std::string rollPageText(int firstStep, int columns, int totalSteps) {
  const int64_t first = firstStep;
  // The last page ends at the total: first step 16, 16 columns and 24 steps give "17-24 of 24".
  // The inner max keeps the range from running backwards, and int64 keeps the sum from
  // overflowing.
  const int64_t last = std::min<int64_t>(std::max<int64_t>(totalSteps, first + 1), first + columns);
  return std::to_string(first + 1) + "-" + std::to_string(last) + " of " + std::to_string(totalSteps);
}

std::string noteName(int note) {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  // The second modulo keeps the index within 0..11 for a negative note too.
  const int pitchClass = ((note % 12) + 12) % 12;
  return std::string(kNames[pitchClass]) + std::to_string(note / 12 - 1);
}

namespace {

// Floats are compared exactly here and below, so the smallest movement counts as a change.
bool sameRing(const RingNote& a, const RingNote& b) {
  return a.turn_ == b.turn_ && a.span_ == b.span_ && a.height_ == b.height_ && a.accent_ == b.accent_;
}
bool sameTick(const TickMark& a, const TickMark& b) { return a.turn_ == b.turn_ && a.kind_ == b.kind_; }
bool sameMark(const FollowMark& a, const FollowMark& b) {
  return a.turn_ == b.turn_ && a.height_ == b.height_ && a.matched_ == b.matched_ && a.fade_ == b.fade_;
}
bool sameRoll(const RollNote& a, const RollNote& b) {
  return a.column_ == b.column_ && a.length_ == b.length_ && a.note_ == b.note_;
}

template <typename T, typename Same>
bool sameList(const std::vector<T>& a, const std::vector<T>& b, Same same) {
  // The sizes must be compared first: std::equal reads as many elements of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

}  // namespace

// The ring's single values come before its lists, so a moved play position settles the answer
// without walking through the notes.
bool LiveView::equals(const LiveView& o) const {
  return mode_ == o.mode_ && playing_ == o.playing_ && gapStart_ == o.gapStart_ && gapEnd_ == o.gapEnd_ &&
         playTurn_ == o.playTurn_ && recordTurn_ == o.recordTurn_ && iconShown_ == o.iconShown_ &&
         followStatus_ == o.followStatus_ && pocketShown_ == o.pocketShown_ &&
         pocketOffsetMs_ == o.pocketOffsetMs_ && pocketMs_ == o.pocketMs_ &&
         sameList(ringNotes_, o.ringNotes_, sameRing) && sameList(ticks_, o.ticks_, sameTick) &&
         sameList(followMarks_, o.followMarks_, sameMark) && firstStep_ == o.firstStep_ &&
         columns_ == o.columns_ && lowNote_ == o.lowNote_ && rows_ == o.rows_ &&
         cursorColumn_ == o.cursorColumn_ && playColumn_ == o.playColumn_ && page_ == o.page_ &&
         pages_ == o.pages_ && totalSteps_ == o.totalSteps_ && sameList(rollNotes_, o.rollNotes_, sameRoll);
}

}  // namespace vessin::ui
