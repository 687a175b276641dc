// The step roll's edit of a take: a click on a note removes it, a click on an empty cell adds a
// note one step long. Pure functions on copies: [main-thread] by use.
#pragma once

#include "engine/Take.h"

namespace vessin::ui {

/// The order in which an edited take's events are sorted (stably): by time; at equal times note
/// offs first, then keyboard-mode events, then note ons (and events of unknown type).
bool rollEditOrder(const TakeEvent& a, const TakeEvent& b);

/// The take edited at one grid cell (step, note): the note that sounds at the middle of the cell
/// is removed, else a one-step note of velocity 100 is added. loopSteps places notes played before
/// tick 0 at the end of the loop; synced is the Seq Sync setting for a take made from nothing.
/// Works on the events held (at most count_, the event list's size and 8192); a take that would
/// exceed 8192 events comes back unchanged. take itself is not changed.
Take editTakeAtCell(const Take& take, int step, int note, double loopSteps, bool synced);

}  // namespace vessin::ui
