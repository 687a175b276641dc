// The step roll's take edit: adding and removing a note at a cell, the event order of the edit,
// takes made from nothing, full takes and counts beyond the events held; and when an edit may be
// made while the window's copy trails the recorder.
#include "ui/window/RollEdit.h"

#include <gtest/gtest.h>

#include "TakeFixtures.h"

using namespace vessin;
using namespace vessin::ui;
using vessin::testing::makeTake;

namespace {

constexpr int64_t kStep = kTicksPerStep;

}  // namespace

TEST(RollEdit, ClickOnAnEmptyRollMakesAOneNoteTake) {
  const Take r = editTakeAtCell(Take{}, 35, 54, 0.0, true);
  EXPECT_EQ(r.valid_, 1);
  EXPECT_EQ(r.synced_, 1);
  EXPECT_EQ(r.count_, 2u);
  EXPECT_EQ(r.noteCount_, 1);
  EXPECT_EQ(r.bars_, 0);
  EXPECT_EQ(r.mono_, 0);
  EXPECT_EQ(r.endTick_, 36 * kStep);
  ASSERT_EQ(r.events_.size(), 2u);
  EXPECT_EQ(r.events_[0], (TakeEvent{35 * kStep, 0, TakeEvent::noteOn, 54, 100, 0}));
  EXPECT_EQ(r.events_[1], (TakeEvent{36 * kStep, 0, TakeEvent::noteOff, 54, 0, 0}));
}

TEST(RollEdit, TheSameClickTwiceAddsAndRemoves) {
  const Take take = makeTake({{0, 4, 60}}, 8);
  const Take added = editTakeAtCell(take, 10, 62, 8, false);
  EXPECT_EQ(added.count_, 4u);
  EXPECT_EQ(added.noteCount_, 2);
  EXPECT_EQ(added.endTick_, 11 * kStep);  // a click past the end lengthens the take
  EXPECT_EQ(added.events_[2].index_, 1u);
  const Take removed = editTakeAtCell(added, 10, 62, 8, false);
  EXPECT_EQ(removed.count_, 2u);
  EXPECT_EQ(removed.noteCount_, 1);
  EXPECT_EQ(removed.endTick_, 11 * kStep);  // the length stays
  EXPECT_EQ(removed.events_, take.events_);
  EXPECT_EQ(removed.valid_, 1);
  // Removing the last note leaves an invalid take.
  const Take empty = editTakeAtCell(removed, 2, 60, 8, false);
  EXPECT_EQ(empty.count_, 0u);
  EXPECT_EQ(empty.valid_, 0);
}

TEST(RollEdit, HitTestUsesTheMiddleOfTheCell) {
  // A note starting 0.6 steps into step 2 does not sound at the cell's middle (2.5).
  const Take take = makeTake({{2.6, 4, 60}}, 8);
  const Take r = editTakeAtCell(take, 2, 60, 8, false);
  EXPECT_EQ(r.count_, 4u);  // a new note was added instead
  // A note before tick 0 is tested where it sounds, at the end of the loop.
  const Take early = makeTake({{-0.5, 0.75, 60}}, 16, true);
  EXPECT_EQ(editTakeAtCell(early, 0, 60, 16, true).count_, 4u);   // the first cell does not hit it
  EXPECT_EQ(editTakeAtCell(early, 15, 60, 16, true).count_, 0u);  // step 15.5 = -0.5 + 16: hit
}

TEST(RollEdit, NewEventsFollowEqualTimes) {
  // A note ending at step 4 and one starting at step 4: the new note's on follows both.
  const Take take = makeTake({{0, 4, 60}, {4, 5, 64}}, 8);
  const Take r = editTakeAtCell(take, 4, 62, 8, false);
  ASSERT_EQ(r.count_, 6u);
  EXPECT_EQ(r.events_[1].type_, TakeEvent::noteOff);  // 60 off at 4
  EXPECT_EQ(r.events_[2].note_, 64);                  // the existing note on at 4
  EXPECT_EQ(r.events_[3].note_, 62);                  // then the new one
  EXPECT_EQ(r.events_[3].type_, TakeEvent::noteOn);
  // Mode events precede note ons at the same time.
  Take withMode = take;
  withMode.events_.insert(withMode.events_.begin(), {4 * kStep, kModeEventIndex, TakeEvent::toMono, 0, 0, 0});
  withMode.count_ += 1;
  EXPECT_TRUE(rollEditOrder(withMode.events_[0], TakeEvent{4 * kStep, 9, TakeEvent::noteOn, 1, 1, 0}));
  EXPECT_FALSE(rollEditOrder(withMode.events_[0], TakeEvent{4 * kStep, 9, TakeEvent::noteOff, 1, 1, 0}));
  const Take m = editTakeAtCell(withMode, 6, 70, 8, false);
  EXPECT_EQ(m.events_.back().index_, 2u);  // mode events (all bits set) count as -1
}

TEST(RollEdit, FullTakesAndCountsBeyondTheEvents) {
  Take full = makeTake({}, 8);
  for (uint32_t i = 0; i < 4095; ++i) {
    full.events_.push_back({i, i, TakeEvent::noteOn, 60, 90, 0});
    full.events_.push_back({i + 1, i, TakeEvent::noteOff, 60, 0, 0});
  }
  full.events_.push_back({5000, kModeEventIndex, TakeEvent::toPoly, 0, 0, 0});
  full.count_ = 8191;
  full.valid_ = 1;
  const Take r = editTakeAtCell(full, 20, 61, 32, false);
  EXPECT_EQ(r.count_, 8191u);  // no room for two more events: unchanged
  EXPECT_EQ(r.events_.size(), full.events_.size());

  // count_ above the events held: the edit works on the two events there are, never on padding.
  Take bad = makeTake({{0, 1, 60}}, 4);
  bad.count_ = 50;
  const Take added = editTakeAtCell(bad, 2, 62, 4, false);
  EXPECT_EQ(added.count_, 4u);
  EXPECT_EQ(added.events_.size(), 4u);
  for (const TakeEvent& e : added.events_) EXPECT_TRUE(e.note_ == 60 || e.note_ == 62);
  EXPECT_EQ(editTakeAtCell(bad, 0, 60, 4, false).count_, 0u);
}

TEST(RollEdit, AnEditWaitsOnlyForATakeTheWindowDoesNotKnow) {
  const Take recorder = [] {
    Take t = makeTake({{0, 1, 60}}, 4);  // 2 events, as the recorder sent it
    t.generation_ = 6;
    return t;
  }();
  const Take ownEdit = [&] {
    Take t = editTakeAtCell(recorder, 2, 62, 4, false);  // 4 events, on its way to the recorder
    t.generation_ = 0;
    return t;
  }();
  TakeStatus two;  // the snapshot's take facts: valid, 2 events
  two.takeValid_ = 1;
  two.eventCount_ = 2;
  TakeStatus four = two;
  four.eventCount_ = 4;
  const struct {
    const char* what;
    const TakeStatus& status;
    uint64_t snapshotSequence;
    const Take& copy;
    bool allowed;
  } cases[] = {
      {"the snapshot shows the copy's take", two, 6, recorder, true},
      {"own edits on their way, the recorder's take unchanged", two, 6, ownEdit, true},
      {"snapshots that stopped before the copy came", two, 4, recorder, true},
      {"no snapshot yet", TakeStatus{}, 0, ownEdit, true},
      {"the recorder changed its take since the copy", two, 8, recorder, false},
      {"the same, even with the same take facts", four, 8, recorder, false},
      {"an own edit the snapshot shows installed", four, 8, ownEdit, true},
      {"an own edit overtaken by another take", two, 8, ownEdit, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rollEditAllowed(c.status, c.snapshotSequence, c.copy, 6), c.allowed) << c.what;
  }
}
