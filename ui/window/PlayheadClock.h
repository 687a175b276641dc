// The window's play-position estimator between display snapshots: it extrapolates the loop's play
// position and a running recording's record position from the last snapshot, moves the shown
// positions towards those estimates smoothly and never backwards (a jump only when they are far
// off), wraps the play position at the loop length, smooths the pocket offset and holds back brief
// changes of the shown follow state. Times are seconds of a monotonic clock, positions are steps.
// A plain value type used by the window only: [main-thread], no allocation.
#pragma once

#include <cstdint>

#include "engine/DisplaySnapshot.h"

namespace vessin::ui {

class PlayheadClock {
 public:
  /// Longest extrapolation beyond a snapshot (s).
  static constexpr double kMaxExtrapolationSeconds = 0.25;
  /// Longest time one smoothing step covers (s).
  static constexpr double kMaxStepSeconds = 0.1;
  /// Time constant of the positions (s); also the travel beyond which a position jumps.
  static constexpr double kPositionSeconds = 0.1;
  /// Time constant of the pocket offset (s).
  static constexpr double kPocketSeconds = 0.12;
  /// Distance (ms) from the shown whole milliseconds at which a new whole value is shown.
  static constexpr double kPocketShowMs = 0.75;
  /// How long (s) a follow state of 2 or above must hold before it replaces a shown state other than 0.
  static constexpr double kFollowHoldSeconds = 0.25;

  /// Takes a new snapshot's status, received at now.
  void update(double now, const TakeStatus& status);
  /// Steps the estimates to now; the window calls it every timer tick while it follows something.
  void advance(double now);

  bool playActive_ = false;       ///< following the playback of a take
  double playAnchorPos_ = 0.0;    ///< play position of the last snapshot that showed playback (steps)
  double playAnchorTime_ = 0.0;   ///< when that snapshot arrived
  double playRate_ = 0.0;         ///< steps per second: tempo ratio / seconds per step
  double loopLength_ = 1.0;       ///< loop length (steps)
  double shownPlayPos_ = -1.0;    ///< shown play position, 0 <= p < loopLength_ while following; -1 when not
  double shownPocket_ = 0.0;      ///< smoothed pocket offset (ms)
  double targetPocket_ = 0.0;     ///< pocket offset of the last snapshot (ms)
  int32_t shownPocketMs_ = 0;     ///< whole milliseconds of the pocket offset that are shown
  uint8_t rawFollow_ = 0;         ///< follow status of the last snapshot, 0..5
  uint8_t shownFollow_ = 0;       ///< follow state that is shown
  double rawFollowSince_ = 0.0;   ///< when rawFollow_ last changed
  double lastTime_ = 0.0;         ///< time of the last playback step
  bool recActive_ = false;        ///< following a recording
  double recAnchorPos_ = 0.0;     ///< record position of the last snapshot (steps)
  double recAnchorTime_ = 0.0;    ///< when that snapshot arrived
  double recRate_ = 0.0;          ///< steps per second: 1 / seconds per step
  double shownRecPos_ = 0.0;      ///< shown record position (steps)
  double lastRecTime_ = 0.0;      ///< time of the last recording step

 private:
  void latchFollow(double now);
};

}  // namespace vessin::ui
