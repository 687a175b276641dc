// Builders of the live take view: from the snapshot's TakeStatus, AccentList and FollowLog and the
// committed and recording takes they make the LiveView that the ring or the step roll draws, plus
// the step roll's page and row texts. Pure functions of their inputs: [main-thread] by use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/DisplaySnapshot.h"
#include "engine/Take.h"
#include "ui/panel/LiveView.h"

namespace vessin::ui {

/// Most steps a step roll covers; a longer take (a loaded take with a huge end) is cut here.
inline constexpr int32_t kMaxRollSteps = 1 << 20;
/// Most marks the ring draws, and the longest cycle (steps) whose marks are worked out one by one;
/// a cycle with more marks, or a longer one, shows only its start mark.
inline constexpr int32_t kMaxTickMarks = 4096;
inline constexpr int64_t kMaxTickSteps = 1 << 16;

/// One note of a take: start and end in steps, its note and the index of its note-on event.
struct TakeNote {
  double start = 0.0;
  double end = 0.0;
  int32_t note = 0;
  uint32_t event = 0;
};

/// The notes of a take in note-on order. A note ends at the first later note off of the same
/// ordinal; one without a note off ends at openEndSteps. Reads only the events held.
std::vector<TakeNote> collectTakeNotes(const Take& take, double openEndSteps);

/// The ring's marks of a cycle of cycleSteps: bars (kind 2), beats (1) and steps (0), thinned to
/// beats and bars from 129 steps on, and to bars when there are more than 128 beats.
std::vector<TickMark> buildTicks(double cycleSteps, double beatSteps, double barSteps, double offsetSteps);

/// The take ring (mode 0), armed ring (1) or recording ring (2). accents may be null.
LiveView buildRingView(const TakeStatus& status, const Take& committed, const Take& recording,
                       const AccentList* accents);

/// The step roll (mode 3) with this grid; page -1 follows the cursor or the play position.
LiveView buildRollView(const TakeStatus& status, const Take& committed, const Take& recording, int columns,
                       int rows, int page);

/// Replaces the view's follow marks by the played note groups of the last bar.
void addFollowMarks(LiveView& view, const TakeStatus& status, const FollowLog& log, const Take& committed);

/// "1-16 of 32".
std::string rollPageText(int firstStep, int columns, int totalSteps);
/// "C4" for 60, "F#3" for 54.
std::string noteName(int note);

}  // namespace vessin::ui
