// The step roll's edit of a take: a click on a note removes it, a click on an empty cell adds a
// note one step long; and whether the window's copy may be edited now. Pure functions on copies:
// [main-thread] by use.
#pragma once

#include <cstdint>

#include "engine/DisplaySnapshot.h"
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

/// Whether the window may edit its copy of the committed take. The copy trails the recorder, and an
/// edit of a stale copy would overwrite a take the recorder has just committed. snapshotSequence is
/// the recorder's take sequence when the snapshot (status) was made; copyBase is the generation of
/// the last committed take the wrapper pushed, on which the window's own edits (generation 0) rest.
/// Allowed while the recorder's take is no newer than copyBase, however many edits of the window's
/// own are on their way; once it is newer, only for an edit of the window's own that the snapshot's
/// take facts (valid flag, event count) show installed, never for a stale copy of the recorder's.
bool rollEditAllowed(const TakeStatus& status, uint64_t snapshotSequence, const Take& copy, uint64_t copyBase);

}  // namespace vessin::ui
