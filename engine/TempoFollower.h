// The tempo follower: matches the player's note groups to the looping take's groups and bends the
// loop's speed and phase towards the player's timing. Audio thread only; sized in prepare.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/DisplaySnapshot.h"
#include "engine/Take.h"

namespace vessin {

/// How strongly to follow, built per player step by makeFollowSettings.
struct FollowSettings {
  double phaseGain_ = 0.0;   ///< Follow Pull / 2 (pull clamped to 0..1)
  double ratioGain_ = 0.0;   ///< phaseGain_ / 4; 0 for a synced take
  double trendGain_ = 0.0;   ///< phaseGain_; 0 for a synced take
  uint8_t returnOnStop_ = 0; ///< Follow On Stop is Return
  uint8_t synced_ = 0;       ///< the player sets 1 for a synced take
  double quantum_ = 0.0;     ///< phase quantum in ticks (synced: ticks per sample / 16)
};

/// [any-thread] Settings from Follow Pull and Follow On Stop (Return when returnOnStop). Inline:
/// the player step makes them on every sample.
inline FollowSettings makeFollowSettings(double followPull, bool returnOnStop) {
  FollowSettings s;
  const double p = std::isfinite(followPull) ? std::clamp(followPull, 0.0, 1.0) : 0.0;
  s.phaseGain_ = p / 2.0;
  s.ratioGain_ = s.phaseGain_ / 4.0;
  s.trendGain_ = s.phaseGain_;
  s.returnOnStop_ = returnOnStop ? 1 : 0;
  return s;
}

/// One group of the take's note ons.
struct TakeGroup {
  double time_ = 0.0;      ///< tick of the group's first note on
  double weight_ = 0.0;    ///< 0..1
  double interval_ = 0.0;  ///< ticks to the nearer neighbouring group
  double window_ = 0.0;    ///< matching half-width in ticks
};

/// Follow status codes (also in the display snapshot).
enum FollowStatus : int32_t { followOff = 0, followListening = 1, followFollowing = 2, followLocked = 3,
                              followHolding = 4, followReturning = 5 };

class TempoFollower {
 public:
  /// [main-thread, allocates] Sizes every buffer for noteCapacity notes and resets.
  void prepare(double sampleRate, uint32_t noteCapacity = kMaxTakeEvents);

  /// [audio-thread] Forgets what was played (ratio 1, no groups, log emptied); keeps the analysis.
  void reset() noexcept;

  /// [audio-thread] Groups the take's note ons for a loop of loopTicks at ticksPerSecond.
  void analyseTake(const Take& take, double loopTicks, double ticksPerSecond) noexcept;

  /// [audio-thread] A played note on (velocity 0..1) at a loop position and absolute position in ticks.
  void noteOn(int pitch, double velocity, double loopPosition, double absolutePosition) noexcept;

  /// [audio-thread] Once per playing sample; returns this sample's position advance in ticks.
  double advance(double ticksPerSample, double loopTicks, const FollowSettings& settings) noexcept;

  /// [audio-thread] The follow status code (FollowStatus).
  int32_t status(const FollowSettings& settings) const noexcept;

  /// [audio-thread] Read-outs for the player, the listener and the snapshot.
  double ratio() const noexcept { return ratio_; }
  bool stopped() const noexcept { return stopped_ != 0; }
  int32_t groupCount() const noexcept { return groupCount_; }
  const TakeGroup& group(int32_t k) const noexcept { return groups_[static_cast<size_t>(k)]; }
  uint32_t logTotal() const noexcept { return logTotal_; }
  const FollowLogEntry& logEntry(uint32_t ringIndex) const noexcept { return log_[ringIndex % kFollowLogCapacity]; }
  /// Index of the last group whose time is not after ticks, or -1.
  int32_t groupAtOrBefore(double ticks) const noexcept;

 private:
  struct PlayedGroup {
    int64_t groupStart_ = 0;
    int64_t loudestSample_ = 0;
    double loudestPosition_ = 0.0;
    int32_t onsetCount_ = 0;
    int32_t lowestNote_ = 0;
    double maxVelocity_ = 0.0;
    double sinceLastGroup_ = -1.0;
    int32_t loudestNote_ = 0;
    double loudestAbsolute_ = 0.0;
  };
  struct MatchRecord {
    int64_t sample_ = 0;
    double groupTime_ = 0.0;
    double accumulated_ = 0.0;
  };

  static double strengthNumerator(const PlayedGroup& g) noexcept;
  double confidence(double strength, bool relative) const noexcept;
  bool closeGroup(double ticksPerSample, double loopTicks, const FollowSettings& settings) noexcept;
  void applyPendingCorrection(double spaceSeconds, const FollowSettings& settings) noexcept;
  double trend() const noexcept;

  double sampleRate_ = 48000.0;
  std::vector<TakeGroup> groups_;
  std::vector<int32_t> groupNotes_;
  std::vector<double> groupPitch_;     // pitch term of the lowest note
  std::vector<double> groupVelocity_;  // the loudest velocity over 127
  std::vector<double> groupDuration_;  // longest note: ticks, then seconds clamped to 0..1
  std::vector<double> groupGap_;       // ticks to the next group (the last: round the loop), then weights
  std::vector<double> groupGapTerm_;   // the gap in seconds clamped to 0..1
  std::vector<int32_t> noteGroup_;  // per note ordinal: its group, -1 none (all -1 between analyses)
  int32_t groupCount_ = 0;
  double velocityOf_[256] = {};   // per velocity byte: velocity / 127
  double pitchTermOf_[256] = {};  // per note byte: its pitch term
  int64_t sampleCounter_ = 0;
  double ratio_ = 1.0;
  double pendingPhase_ = 0.0;
  uint8_t groupOpen_ = 0;
  PlayedGroup played_;
  int64_t lastGroupStart_ = -1;
  uint8_t stopped_ = 0;
  double relaxStep_ = 0.0;
  uint8_t correctionPending_ = 0;
  PlayedGroup saved_;
  double savedWeight_ = 0.0;
  double ratioTarget_ = 1.0;
  uint8_t estimateValid_ = 0;
  double phaseRate_ = 0.0;
  double history_[4] = {};
  int32_t historyCount_ = 0;
  double minInterval_ = 0.0;
  int32_t errorCount_ = 0;
  double errorMs_ = 0.0;
  int64_t lastErrorSample_ = -1;
  double peakStrength_ = 0.0;
  MatchRecord records_[5] = {};
  int32_t recordCount_ = 0;
  FollowLogEntry log_[kFollowLogCapacity] = {};
  uint32_t logTotal_ = 0;
};

}  // namespace vessin
