// The take recorder's status block beside the sequence ring: the state word, the red lamp, rows of
// a label and a value, and the instruction lines that tell the player what to do next, composed
// from the snapshot's TakeStatus and written into the panel's "state", "lamp", "labelN" and
// "valueN" statuses. [main-thread]; the compose functions are pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/DisplaySnapshot.h"

namespace vessin::ui {

class Panel;

/// One row: a label and a value, or one instruction line (note) with both empty, or nothing.
struct StatusRow {
  std::string label;
  std::string value;
  std::string note;

  friend bool operator==(const StatusRow&, const StatusRow&) = default;
};

/// The composed status block.
struct TakeStatusTexts {
  std::string state;           ///< the state word
  bool lamp = false;           ///< the recorder lamp is lit
  std::vector<StatusRow> rows; ///< always exactly as many as the panel has label rows
};

/// Names of the shown follow states 1..5 ("waiting" ... "easing back"); empty for 0 and others.
std::string followStateName(int32_t followState);

/// "1 bar", "4 bars" when x is within 0.01 of a whole number, else "2.5 bars".
std::string barsText(double bars);
/// "1 note", "0 notes", "12 notes".
std::string notesText(uint32_t count);
/// Appends the DROPPED row, or while playing a take that is at least 90 % full the FULL row.
void addCapacityRow(std::vector<StatusRow>& rows, const TakeStatus& status, bool playing);

/// The status block for a status (whose follow status and pocket offset the caller has replaced
/// by the values the play-position clock shows) and a panel with labelRows label rows.
TakeStatusTexts composeTakeStatus(const TakeStatus& status, int32_t labelRows);

/// Writes the texts into the panel: "state", "lamp" ("on" or empty), then "labelN" and "valueN"
/// for every row, an instruction line in the label's second style.
void applyTakeStatus(Panel& panel, const TakeStatusTexts& texts);

}  // namespace vessin::ui
