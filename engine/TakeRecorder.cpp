// The recorder's state machine: Seq Mode application, recording, fixed-length takes, undo,
// transport tracking, slot rotation and the lock-free copies for the main thread.
#include "engine/TakeRecorder.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/TakeSlot.h"
#include "params/ParamTable.h"

namespace vessin {
namespace {

constexpr double kTicks = static_cast<double>(kTicksPerStep);
// Indexed by the seqLength choice; 0 leaves the length open.
constexpr int32_t kBarCounts[] = {0, 1, 2, 4, 8, 16};
// Quarter notes per step, indexed by the seqRateSync choice: 0.25 is a sixteenth note.
constexpr double kStepBeats[] = {1.0, 0.5, 0.25, 0.125};

// Nearest whole number (halves away from zero) as ticks, clamped far inside int64.
int64_t roundTicks(double x) noexcept {
  if (!std::isfinite(x)) return 0;
  // Casting a double outside the int64 range is undefined, so the clamp must come before the cast.
  return static_cast<int64_t>(std::clamp(std::round(x), -4.0e18, 4.0e18));
}

// Maps 0..1 to a MIDI velocity no lower than lowest: 0.5 gives 63.5, which rounds to 64.
uint8_t velocityByte(double velocity, int lowest) noexcept {
  const float v = static_cast<float>(velocity) * 127.0f;
  return static_cast<uint8_t>(std::clamp(static_cast<int>(std::round(v)), lowest, 127));
}

double cleanVelocity(float velocity) noexcept {
  return std::isfinite(velocity) ? std::clamp(static_cast<double>(velocity), 0.0, 1.0) : 0.0;
}

// The time signature and positions of a transport as the recorder uses them: a transport with a
// non-finite position, tempo or bar start counts as none; a numerator or denominator below 1 as 4/4.
bool usableTransport(const Transport& t) noexcept {
  return std::isfinite(t.position_) && std::isfinite(t.tempo_) && std::isfinite(t.barStart_);
}

}  // namespace

TakeRecorder::TakeRecorder() {
  // Each slot gets its full size here, so recording can store events by index without allocating.
  for (Take& t : takes_) t.events_.assign(kMaxTakeEvents, TakeEvent{});
  prepareStepEntry();
  follower_.prepare(sampleRate_, kMaxTakeEvents);
  listener_.prepare(kMaxTakeEvents);
  std::fill(std::begin(openIndex_), std::end(openIndex_), -1);
}

void TakeRecorder::prepare(double sampleRate) {
  sampleRate_ = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
  for (Take& t : takes_) {
    const uint64_t generation = t.generation_;
    t = Take{};
    t.generation_ = generation;
    t.events_.assign(kMaxTakeEvents, TakeEvent{});
  }
  // Moving the counter by two keeps it even, so waitEven does not wait, yet answers kept under the
  // old value, such as nextDue_, stop matching.
  sequence_.advance(2);
  // The three indices must stay a permutation of 0, 1 and 2: the take being played, the undo take
  // and the slot being written.
  current_.store(0, std::memory_order_release);
  previous_ = 1;
  write_.store(2, std::memory_order_release);
  liveCount_.store(0, std::memory_order_release);
  live_.store(0, std::memory_order_release);
  state_ = TakeState::off;
  appliedMode_ = 0;
  hostRunning_ = 0;
  beatsPerSample_ = transport_.tempo_ / 60.0 / sampleRate_;
  expectedBeat_ = -1.0;
  heldCount_ = 0;
  std::fill(std::begin(openIndex_), std::end(openIndex_), -1);
  intervalsPending_ = 0;
  forcedPlay_ = 0;
  dropped_ = 0;
  prepareStepEntry();
  commands_.discardAll();
  resetPlayback();
  follower_.prepare(sampleRate_, kMaxTakeEvents);
  listener_.prepare(kMaxTakeEvents);
  // This value matches no ordinary counter value, so the next player step analyses the take
  // afresh.
  analysisSequence_ = ~uint64_t{0};
}

// ---- Parameters -----------------------------------------------------------------------------

double TakeRecorder::stepBeats() const noexcept { return kStepBeats[paramChoice(seqRateSync, 3)]; }

double TakeRecorder::beatsPerBar() const noexcept {
  return transport_.numerator_ * 4.0 / std::max(1, transport_.denominator_);
}

int32_t TakeRecorder::barCountSetting() const noexcept { return kBarCounts[paramChoice(seqLength, 5)]; }

double TakeRecorder::syncedLoopTicks(double contentBeats) const noexcept {
  const double delay = param(seqDelaySync);
  const double delayBeats = (std::isfinite(delay) ? delay : 0.0) * 4.0 / std::max(1, transport_.denominator_);
  const double bpb = beatsPerBar();
  // Delay and content are rounded up to whole bars, at least one. In 4/4 with no delay, 5 beats
  // become 2 bars, or 32 steps of 0.25 beat. The small subtraction keeps content of exactly one
  // bar from being rounded up to two.
  const double bars = std::max(std::ceil((delayBeats + contentBeats) / bpb - 1e-9), 1.0);
  return bars * bpb / stepBeats() * kTicks;
}

double TakeRecorder::loopTicks(const Take& take) const noexcept {
  if (!take.synced_) {
    // seqDelay times seqRate is the pause in steps: 0.5 at rate 4 adds 2 steps after endTick_. The
    // floor of one step keeps the loop from having zero or negative length.
    const double L = param(seqDelay) * param(seqRate) * kTicks + static_cast<double>(take.endTick_);
    return std::isfinite(L) ? std::max(L, kTicks) : kTicks;
  }
  double content;
  if (take.bars_ > 0) {
    content = take.bars_ * beatsPerBar();
  } else {
    // A lead-in before tick 0 counts as content, so an early first event lengthens the span that
    // must fit into whole bars.
    const double first = take.count_ > 0 ? std::min<double>(static_cast<double>(take.events_[0].time_), 0.0) : 0.0;
    content = (static_cast<double>(take.endTick_) - first) / kTicks * stepBeats();
  }
  return syncedLoopTicks(content);
}

// At 120 BPM, 48000 Hz and steps of 0.25 beat, a synced take moves about 174.76 ticks per sample.
double TakeRecorder::ticksPerSample(const Take& take) const noexcept {
  if (take.synced_) return kTicks / stepBeats() * beatsPerSample_;
  return kTicks * param(seqRate) / sampleRate_;
}

// ---- Block start ----------------------------------------------------------------------------

void TakeRecorder::syncTransport(const Transport* transport, const double* params) noexcept {
  params_ = params;
  // This must be read before hostRunning_ is overwritten, as stops and jumps are found by
  // comparing the two.
  const bool wasRunning = hostRunning_ != 0;
  if (transport != nullptr && usableTransport(*transport)) {
    transport_ = *transport;
    if (transport_.numerator_ < 1 || transport_.denominator_ < 1) {
      transport_.numerator_ = 4;
      transport_.denominator_ = 4;
    }
    hostRunning_ = transport_.playing_ && transport_.tempo_ > 0.0 ? 1 : 0;
    beatsPerSample_ = transport_.tempo_ / 60.0 / sampleRate_;
  } else {
    // Without a usable transport just the running flag drops. The last tempo and time signature
    // stay, so loop lengths can still be computed.
    hostRunning_ = 0;
  }

  // A synced take restarts when the host stops or jumps by more than a millisecond.
  if (state_ == TakeState::playing && currentTake().synced_) {
    // Tempo / 60 x 0.001 is one millisecond in beats: 0.002 at 120 BPM.
    const bool jumped = wasRunning && hostRunning_ &&
                        std::abs(transport_.position_ - expectedBeat_) > transport_.tempo_ / 60.0 * 0.001;
    if ((wasRunning && !hostRunning_) || jumped) requestRestart();
  }

  stepEntryCheck();

  uint8_t code;
  // The queue is emptied in every state, so commands sent outside step entry or during an open
  // chord are discarded and do not act later.
  while (commands_.tryPop(code))
    if (state_ == TakeState::stepEntry && !chordOpen_) stepCommand(code);

  // The exchange comes first and clears the request even if a later condition fails, so an undo
  // during recording is dropped, not postponed. Undo swaps two indices without copying events, and
  // a second undo swaps them back.
  if (undoRequest_.exchange(0, std::memory_order_acq_rel) != 0 && previousTake().valid_ &&
      state_ != TakeState::recording && state_ != TakeState::stepEntry) {
    sequence_.beginWrite();
    const int32_t cur = current_.load(std::memory_order_relaxed);
    current_.store(previous_, std::memory_order_relaxed);
    previous_ = cur;
    sequence_.endWrite();
    requestRestart();
    if (state_ == TakeState::off && appliedMode_ == 1) state_ = TakeState::playing;
  }
}

// ---- Seq Mode -------------------------------------------------------------------------------

void TakeRecorder::applySeqMode(int i) noexcept {
  int mode = paramChoice(seqMode, 2);
  // After a fixed-length take has finished, the parameter may still say record. forcedPlay_ makes
  // that setting act as play, so the recorder does not arm again.
  if (mode == 2 && forcedPlay_) mode = 1;
  if (mode != appliedMode_) {
    if (appliedMode_ == 1) requestRestart();  // leaving Play: release the sequence part
    // The recording is closed before the new state is chosen. endRecording makes its take the
    // current one, so a change from record to play finds it at once.
    if (state_ == TakeState::recording) endRecording(recordTick(i));
    if (state_ == TakeState::stepEntry) leaveStepEntry();
    switch (mode) {
      case 1:
        state_ = currentTake().valid_ ? TakeState::playing : TakeState::off;
        position_ = -1.0;
        break;
      case 2:
        clearWriteSlotForArming();
        state_ = TakeState::armed;
        break;
      default:
        state_ = TakeState::off;
        break;
    }
    appliedMode_ = mode;
  }
  stepEntryCheck();
}

void TakeRecorder::clearWriteSlotForArming() noexcept {
  Take& w = writeSlot();
  relaxedStore(w.count_, 0u);
  relaxedStore(w.valid_, uint8_t{0});
}

void TakeRecorder::requestRestart() noexcept {
  // The note release is left to playerStep, which has the output buffer. sounding_ stays set until
  // then, so a second request before that step does not lose the release.
  stopRequest_ = sounding_;
  position_ = -1.0;
}

// ---- Recording ------------------------------------------------------------------------------

int64_t TakeRecorder::recordTick(int i) const noexcept {
  const Take& w = takes_[write_.load(std::memory_order_relaxed)];
  // A synced take measures from startBeat_ and can give a negative tick when the first note comes
  // just before the bar line.
  const double x = w.synced_ ? (i * beatsPerSample_ + transport_.position_ - w.startBeat_) / stepBeats() * kTicks
                             : freeTicks_;
  // Below 0.5, seqTiming snaps to the nearest whole step: 2.6 steps become 3.
  if (param(seqTiming) < 0.5) return roundTicks(std::round(x / kTicks) * kTicks);
  return roundTicks(x);
}

void TakeRecorder::append(TakeEvent e) noexcept {
  Take& w = writeSlot();
  const uint32_t n = w.count_;
  if (n >= kMaxTakeEvents) {
    ++dropped_;
    return;
  }
  // Snapping or a host that moves back can give an earlier tick. Raising it to the last event's
  // time keeps the take in the order that the playback searches need.
  if (n > 0 && e.time_ < w.events_[n - 1].time_) e.time_ = w.events_[n - 1].time_;
  storeEvent(w.events_[n], e);
  relaxedStore(w.count_, n + 1);
  // The count is published with release order after the event is stored, so copyRecording, which
  // loads it with acquire order, does not count an event whose contents it cannot yet see.
  liveCount_.store(static_cast<int32_t>(n + 1), std::memory_order_release);
}

void TakeRecorder::startRecording(int i) noexcept {
  // The header, live_ and liveCount_ change while the counter is odd, so a copy on the main thread
  // waits or starts again and does not mix two recordings.
  sequence_.beginWrite();
  TakeHeader h = startHeader();
  if (h.synced_) {
    const double bpb = beatsPerBar();
    // Tick 0 goes to the nearest bar line, which may lie ahead. Starting 3.5 beats into a 4/4 bar
    // gives round(0.875) = 1, the next bar, so the first note lands at -0.5 beat.
    const double n = std::round((i * beatsPerSample_ + transport_.position_ - transport_.barStart_) / bpb);
    h.startBeat_ = n * bpb + transport_.barStart_;
    h.bars_ = barCountSetting();
  }
  storeHeader(writeSlot(), h);
  intervalsPending_ = 1;
  pendingOsc2_ = h.osc2Interval_;
  pendingOsc3_ = h.osc3Interval_;
  freeTicks_ = 0.0;
  nextOrdinal_ = 0;
  dropped_ = 0;
  std::fill(std::begin(openIndex_), std::end(openIndex_), -1);
  heldCount_ = 0;
  recordedMono_ = h.mono_;
  state_ = TakeState::recording;
  liveCount_.store(0, std::memory_order_release);
  live_.store(1, std::memory_order_release);
  sequence_.endWrite();
}

TakeHeader TakeRecorder::startHeader() const noexcept {
  TakeHeader h;
  h.synced_ = paramOn(seqSync) ? 1 : 0;
  h.mono_ = paramOn(ParamId::keyboardMode) ? 1 : 0;
  // Truncation is toward zero, so -2.7 becomes -2.
  h.osc2Interval_ = static_cast<int32_t>(std::trunc(param(osc2Interval)));
  h.osc3Interval_ = static_cast<int32_t>(std::trunc(param(osc3Interval)));
  return h;
}

void TakeRecorder::releaseAllHeld() noexcept {
  std::fill(std::begin(openIndex_), std::end(openIndex_), -1);
  heldCount_ = 0;
}

// Closes the held notes at tick, then makes the take current. Returns false and arms again if
// nothing was recorded, in which case the slots keep their roles.
bool TakeRecorder::endRecording(int64_t tick) noexcept {
  for (int pitch = 0; pitch < 128; ++pitch) {
    if (openIndex_[pitch] < 0) continue;
    append(TakeEvent{tick, static_cast<uint32_t>(openIndex_[pitch]), TakeEvent::noteOff, static_cast<uint8_t>(pitch), 0, 0});
    openIndex_[pitch] = -1;
  }
  heldCount_ = 0;
  live_.store(0, std::memory_order_release);
  Take& w = writeSlot();
  if (w.count_ == 0) {
    state_ = TakeState::armed;
    return false;
  }
  sequence_.beginWrite();
  // append may have raised a time above tick, so the end is the later of the two and no event lies
  // beyond endTick_.
  relaxedStore(w.endTick_, std::max(w.events_[w.count_ - 1].time_, tick));
  relaxedStore(w.noteCount_, static_cast<int32_t>(nextOrdinal_));
  relaxedStore(w.valid_, uint8_t{1});
  sequence_.endWrite();
  rotate();
  state_ = TakeState::recorded;
  return true;
}

// Just the indices move. From current 0, previous 1, write 2 the result is current 2, previous 0,
// write 1: the old take becomes the undo take and the oldest slot is recorded over next.
void TakeRecorder::rotate() noexcept {
  sequence_.beginWrite();
  const int32_t oldWrite = write_.load(std::memory_order_relaxed);
  const int32_t oldCurrent = current_.load(std::memory_order_relaxed);
  current_.store(oldWrite, std::memory_order_relaxed);
  write_.store(previous_, std::memory_order_relaxed);
  previous_ = oldCurrent;
  sequence_.endWrite();
}

void TakeRecorder::finishFixedLength(int i) noexcept {
  if (state_ != TakeState::recording || !hostRunning_) return;
  const Take& w = writeSlot();
  if (!w.synced_ || w.bars_ <= 0) return;
  const double bpb = beatsPerBar();
  // The allowance of a millionth of a sample keeps rounding from ending the take one sample late.
  if (i * beatsPerSample_ + transport_.position_ - w.startBeat_ < w.bars_ * bpb - beatsPerSample_ * 0.000001) return;
  if (endRecording(roundTicks(w.bars_ * bpb / stepBeats() * kTicks))) {
    // appliedMode_ and forcedPlay_ are set together. With just one of them, the next applySeqMode
    // would see a mode change and either arm again or restart playback.
    state_ = TakeState::playing;
    appliedMode_ = 1;
    position_ = -1.0;
    forcedPlay_ = 1;
  }
}

void TakeRecorder::noteEvent(bool on, int pitch, int32_t noteId, float velocity, int i) noexcept {
  (void)noteId;
  if (pitch < 0 || pitch > 127) return;
  const double vel = cleanVelocity(velocity);
  // Mode changes and a due take end are handled before the note. A note on at the very end of the
  // last bar therefore meets the playing state and is not added to the finished take.
  applySeqMode(i);
  finishFixedLength(i);

  if (state_ == TakeState::playing && on && position_ >= 0.0) {
    const double L = loopTicks(currentTake());
    // The follower gets the place in the loop and also a running time that counts the completed
    // loops.
    follower_.noteOn(pitch, vel, position_, static_cast<double>(loops_) * L + position_);
    listener_.markOnset(position_);
  }
  if (state_ == TakeState::stepEntry) {
    stepKey(on, pitch, vel);
    return;
  }
  if (state_ == TakeState::armed && on) {
    // A synced take needs a moving host to place its notes, so a key pressed while the host is
    // stopped leaves the recorder armed.
    if (paramOn(seqSync) && !hostRunning_) return;
    startRecording(i);
  }
  if (state_ != TakeState::recording) return;

  const int64_t t = recordTick(i);
  const Take& w = writeSlot();
  if (on) {
    // Notes are paired by pitch, so a second note on for a held key is ignored and one note off
    // closes the pair.
    if (openIndex_[pitch] >= 0) return;
    // Room is kept for this note on, its note off and the note offs of the keys already held. With
    // one key held, 8189 events still admit a note (8189 + 1 + 2 = 8192), but 8190 do not.
    // endRecording can then close the held notes within the limit.
    if (static_cast<int64_t>(w.count_) + heldCount_ + 2 > kMaxTakeEvents) {
      ++dropped_;
      return;
    }
    const uint32_t ordinal = nextOrdinal_++;
    openIndex_[pitch] = static_cast<int32_t>(ordinal);
    ++heldCount_;
    append(TakeEvent{t, ordinal, TakeEvent::noteOn, static_cast<uint8_t>(pitch), velocityByte(vel, 0), 0});
    return;
  }
  if (openIndex_[pitch] < 0) return;
  if (w.count_ < kMaxTakeEvents)
    append(TakeEvent{t, static_cast<uint32_t>(openIndex_[pitch]), TakeEvent::noteOff, static_cast<uint8_t>(pitch), 0, 0});
  else
    ++dropped_;
  openIndex_[pitch] = -1;
  --heldCount_;
  // A free take ends when the last held key is released, so a phrase lasts as long as its notes
  // overlap. A synced take goes on until its bars are full, the host stops or the mode changes.
  if (heldCount_ == 0 && !w.synced_) endRecording(t);
}

void TakeRecorder::keyboardMode(bool mono, int i) noexcept {
  applySeqMode(i);
  if (state_ != TakeState::recording || (mono ? 1 : 0) == recordedMono_) return;
  // A mode event must leave space for the pending note offs. recordedMono_ changes after this
  // test, so a refused change can be tried again.
  if (static_cast<int64_t>(writeSlot().count_) + heldCount_ + 1 > kMaxTakeEvents) {
    ++dropped_;
    return;
  }
  recordedMono_ = mono ? 1 : 0;
  append(TakeEvent{recordTick(i), kModeEventIndex, mono ? TakeEvent::toMono : TakeEvent::toPoly, 0, 0, 0});
}

// Hands over the intervals once per recording; later calls return false and leave the arguments
// alone.
bool TakeRecorder::takePendingIntervals(int32_t& osc2, int32_t& osc3) noexcept {
  if (!intervalsPending_) return false;
  intervalsPending_ = 0;
  osc2 = pendingOsc2_;
  osc3 = pendingOsc3_;
  return true;
}

// ---- Take exchange --------------------------------------------------------------------------

void TakeRecorder::setTake(const Take& take) noexcept {
  // The incoming take is written into the write slot, so a step entry or recording in progress
  // there is abandoned first.
  if (state_ == TakeState::stepEntry) {
    clearStepKeys();
    stepCount_ = 0;
    cursor_ = 0;
    state_ = TakeState::armed;
  } else if (state_ == TakeState::recording) {
    releaseAllHeld();
    state_ = TakeState::armed;
  }
  sequence_.beginWrite();
  live_.store(0, std::memory_order_release);
  Take& w = writeSlot();
  const uint32_t n = take.heldCount();
  int32_t notes = 0;
  for (uint32_t k = 0; k < n; ++k) {
    storeEvent(w.events_[k], take.events_[k]);
    if (take.events_[k].type_ == TakeEvent::noteOn) ++notes;
  }
  TakeHeader h = headerOf(take);
  h.count_ = n;
  h.noteCount_ = notes;
  h.valid_ = n > 0 && take.valid_ ? 1 : 0;
  storeHeader(w, h);
  sequence_.endWrite();
  // Rotating keeps the replaced take as the previous one, so an undo can bring it back.
  rotate();
  requestRestart();
  if (appliedMode_ == 1) state_ = currentTake().valid_ ? TakeState::playing : TakeState::off;
}

namespace {

// Waits (main thread) until the audio thread is outside a slot change; returns the even counter.
uint64_t waitEven(const SeqCounter<uint64_t>& counter) {
  for (;;) {
    const uint64_t s = counter.readBegin();
    if (!SeqCounter<uint64_t>::isOdd(s)) return s;
    std::this_thread::yield();
  }
}

// Copies n events of a slot, calling the hook once midway when one is still due.
void copyEvents(Take& destination, const Take& slot, uint32_t n, TakeRecorder::CopyHook& hook, void* argument) {
  destination.events_.resize(n);
  for (uint32_t k = 0; k < n; ++k) {
    // The hook is held by reference and cleared after its call, so a retry by the caller does not
    // run it again. With n = 0 the loop does not run and the call after it takes over.
    if (hook != nullptr && k == n / 2) {
      hook(argument);
      hook = nullptr;
    }
    destination.events_[k] = loadEvent(slot.events_[k]);
  }
  if (hook != nullptr) {
    hook(argument);
    hook = nullptr;
  }
}

}  // namespace

void TakeRecorder::copyTake(Take& destination, CopyHook hook, void* hookArgument) {
  // The copy is made without a lock and is kept just when the counter is the same before and
  // after. If a slot change came between, the whole copy is repeated.
  for (;;) {
    const uint64_t s = waitEven(sequence_);
    const int32_t cur = std::clamp(current_.load(std::memory_order_relaxed), 0, 2);
    const Take& slot = takes_[cur];
    TakeHeader h = loadHeader(slot);
    const uint32_t n = std::min(h.count_, kMaxTakeEvents);
    copyEvents(destination, slot, n, hook, hookArgument);
    h.count_ = n;
    applyHeader(destination, h);
    destination.generation_ = s;
    if (sequence_.readUnchanged(s)) return;
  }
}

bool TakeRecorder::copyRecording(Take& destination, CopyHook hook, void* hookArgument) {
  for (;;) {
    const uint64_t s = waitEven(sequence_);
    if (!live_.load(std::memory_order_acquire)) {
      // live_ may have been read during a change, so false is returned just when the counter
      // confirms the reading.
      if (sequence_.readUnchanged(s)) return false;
      continue;
    }
    const int32_t w = std::clamp(write_.load(std::memory_order_relaxed), 0, 2);
    const Take& slot = takes_[w];
    // append does not move the sequence counter, so recording can go on during the copy without
    // forcing a retry. Events added after this load are left out.
    const int32_t live = liveCount_.load(std::memory_order_acquire);
    const uint32_t n = static_cast<uint32_t>(std::clamp<int64_t>(live, 0, kMaxTakeEvents));
    TakeHeader h = loadHeader(slot);
    copyEvents(destination, slot, n, hook, hookArgument);
    int32_t notes = 0;
    // Notes are counted from the copied events because the slot's noteCount_ is not filled in
    // until the recording ends.
    for (uint32_t k = 0; k < n; ++k) notes += destination.events_[k].type_ == TakeEvent::noteOn ? 1 : 0;
    h.count_ = n;
    h.noteCount_ = notes;
    h.valid_ = live > 0 ? 1 : 0;
    applyHeader(destination, h);
    destination.generation_ = s;
    if (sequence_.readUnchanged(s)) return true;
  }
}

bool TakeRecorder::pushCommand(uint8_t code) noexcept { return commands_.tryPush(code); }

}  // namespace vessin
