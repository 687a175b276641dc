// Filling the display snapshot from the recorder: status, accents and the follow log.
#include <algorithm>
#include <cmath>

#include "engine/TakeRecorder.h"
#include "params/ParamTable.h"

namespace vessin {
namespace {

// Fills the display structures from the recorder's state without changing the recorder. Positions
// kept in ticks are divided by kTicks to become steps, except in the follow log, which stays in
// ticks. Each method rewrites its whole output, so nothing of an earlier fill survives. A null
// params makes status and accents read through param instead.
constexpr double kTicks = static_cast<double>(kTicksPerStep);

}  // namespace

void TakeRecorder::status(TakeStatus& out, const double* params) const noexcept {
  // The parameter pointer of the last block stays the recorder's own; read the given values here.
  auto p = [&](int id) { return params != nullptr ? params[id] : param(id); };
  // Truncates to a table index within 0..last: with last 3, 2.9 gives 2 and 7 gives 3. NaN would
  // pass through the clamp and make the cast undefined, so non-finite values give 0.
  auto choice = [&](int id, int last) {
    const double v = p(id);
    return std::isfinite(v) ? static_cast<int>(std::clamp(std::trunc(v), 0.0, double(last))) : 0;
  };
  static constexpr double kStepBeatTable[] = {1.0, 0.5, 0.25, 0.125};
  static constexpr int32_t kBars[] = {0, 1, 2, 4, 8, 16};
  const double sb = kStepBeatTable[choice(seqRateSync, 3)];
  const double den = std::max(1, transport_.denominator_);
  const bool syncHost = p(seqSync) > 0.5;

  out = TakeStatus{};
  out.state_ = static_cast<uint8_t>(state_);
  out.capacity_ = static_cast<int32_t>(kMaxTakeEvents);
  out.droppedEvents_ = dropped_;
  const Take& cur = currentTake();
  const bool valid = cur.valid_ != 0;
  out.takeValid_ = cur.valid_;
  out.takeSynced_ = cur.synced_;

  // In these states a valid take's own sync flag picks the grid, so switching seqSync doesn't
  // redraw a finished take; otherwise seqSync decides.
  const bool settled = state_ == TakeState::off || state_ == TakeState::recorded || state_ == TakeState::playing;
  const bool syncedDisplay = valid && settled ? cur.synced_ != 0 : syncHost;
  if (syncedDisplay) {
    // With sb 0.25 in 6/8 at 120 bpm: division 16, 0.125 s per step, 12 steps per bar and 2 per
    // beat.
    out.gridDivision_ = static_cast<int32_t>(std::lround(4.0 / sb));
    out.secondsPerStep_ = sb * 60.0 / (hostRunning_ ? transport_.tempo_ : 120.0);
    out.stepsPerBar_ = transport_.numerator_ * 4.0 / den / sb;
    out.stepsPerBeat_ = 4.0 / den / sb;
  } else {
    out.secondsPerStep_ = 1.0 / p(seqRate);
  }

  const bool playingValid = state_ == TakeState::playing && valid;
  if (state_ == TakeState::stepEntry) {
    out.recordedCount_ = static_cast<int32_t>(stepCount_);
    out.stepCursor_ = cursor_;
  } else if (playingValid) {
    out.waitingForHost_ = cur.synced_ && !hostRunning_ ? 1 : 0;
  } else {
    out.waitingForHost_ = state_ == TakeState::armed && syncHost && !hostRunning_ ? 1 : 0;
  }

  if (valid) {
    out.noteCount_ = cur.noteCount_;
    out.eventCount_ = static_cast<int32_t>(cur.heldCount());
    // A first event before tick 0 lengthens the take: -24 with endTick_ 960 gives 984 ticks.
    const double first = cur.count_ > 0 ? std::min(static_cast<double>(cur.events_[0].time_), 0.0) : 0.0;
    out.takeLengthSteps_ = (static_cast<double>(cur.endTick_) - first) / kTicks;
    out.loopLengthSteps_ = loopTicks(cur) / kTicks;
  }

  const FollowSettings settings = makeFollowSettings(p(followPull), p(followOnStop) > 0.5);
  if (playingValid) {
    if (position_ >= 0.0) out.playPositionSteps_ = position_ / kTicks;
    if (!cur.synced_) {
      out.tempoRatio_ = follower_.ratio();
      out.followStatus_ = follower_.status(settings);
    }
  }
  out.syncedPocketMs_ = syncedDisplay ? p(followPocket) : 0.0;
  const bool pocketActive = playingValid && cur.synced_ && hostRunning_ && p(followPull) > 0.0 && p(followPocket) > 0.0;
  if (pocketActive) {
    out.pocketOffsetMs_ = pocketOffset_ * 1000.0;
    out.pocketRangeMs_ = p(followPocket);
    // Once the follower has stopped, returning lasts until the offset is exactly 0, then
    // listening; without returnOnStop_ it reports holding.
    if (follower_.stopped())
      out.followStatus_ = !settings.returnOnStop_ ? followHolding : pocketOffset_ != 0.0 ? followReturning : followListening;
    else
      out.followStatus_ = follower_.status(settings);
  }

  out.bars_ = syncHost ? kBars[choice(seqLength, 5)] : 0;
  if (state_ == TakeState::recording) {
    const Take& w = writeTake();
    out.recordedCount_ = static_cast<int32_t>(nextOrdinal_);
    out.bars_ = w.bars_;
    if (w.synced_) {
      const double rec = (transport_.position_ - w.startBeat_) / sb;
      out.recordPositionSteps_ = rec;
      const double first = w.count_ > 0 ? std::min(static_cast<double>(w.events_[0].time_), 0.0) : 0.0;
      const double bpb = transport_.numerator_ * 4.0 / den;
      // Content is in beats: a fixed bar count sets it, otherwise what has been recorded so far,
      // including any lead before tick 0. At sb 0.25, 10 steps make 2.5 beats.
      const double content = w.bars_ > 0 ? w.bars_ * bpb : std::max(rec * kTicks - first, 0.0) / kTicks * sb;
      out.loopLengthSteps_ = syncedLoopTicks(content) / kTicks;
    } else {
      const double rec = freeTicks_ / kTicks;
      out.recordPositionSteps_ = rec;
      // Rounds up to whole groups of 16 steps, at least one: 0 and 16 give 16, 16.5 gives 32. The
      // 1e-9 keeps rounding noise just above a multiple from adding a group.
      out.loopLengthSteps_ = 16.0 * std::max(std::ceil(rec / 16.0 - 1e-9), 1.0);
    }
  }
}

void TakeRecorder::accents(AccentList& out, const double* params) const noexcept {
  const uint64_t seq = sequence_.load();
  out.sequence_ = seq;
  out.count_ = 0;
  out.reserved_ = 0;
  const Take& cur = currentTake();
  uint32_t n = 0;
  // Accents are listed only while the analysis matches both this sequence number and the current
  // loop length; otherwise the count stays 0.
  if (cur.valid_ && seq == analysisSequence_ && loopTicks(cur) == analysisLoopLength_) {
    n = std::min(cur.heldCount(), kAccentListCapacity);
    const double amount = params != nullptr ? params[listenAccent] : param(listenAccent);
    const double blend = params != nullptr ? params[listenBlend] : param(listenBlend);
    for (uint32_t k = 0; k < n; ++k) out.accents_[k] = listener_.accentFor(k, amount, blend);
  }
  out.count_ = n;
  std::fill(out.accents_ + n, out.accents_ + kAccentListCapacity, 0.0f);
}

void TakeRecorder::followLog(FollowLog& out) const noexcept {
  out = FollowLog{};
  if (state_ != TakeState::playing || position_ < 0.0 || !currentTake().valid_) return;
  // Loops already played count in full: 3 loops of 1920 ticks plus position 100 give 5860.
  out.playPosition_ = static_cast<double>(loops_) * loopTicks(currentTake()) + position_;
  const uint32_t total = follower_.logTotal();
  const uint32_t n = std::min(total, kFollowLogCapacity);
  // Copies the newest n entries, oldest first: a total of 40 reads entries 8 to 39.
  for (uint32_t k = 0; k < n; ++k) out.entries_[k] = follower_.logEntry(total - n + k);
  out.count_ = static_cast<int32_t>(n);
}

}  // namespace vessin
