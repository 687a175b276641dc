// PanelWindow driven on the off-screen platform window as a user and a wrapper would: edits and
// command words reaching the WindowHost, the about box, layout switches with the host's answer,
// the timer, the pushed values, takes and snapshots, the step-roll edits and the window's teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "TakeFixtures.h"
#include "WindowRig.h"
#include "ui/window/LiveViewBuilder.h"

using namespace vessin;
using namespace vessin::ui;
using vessin::testing::kSeqTimingFree;
using vessin::testing::kSeqTimingStep;
using vessin::testing::makeTake;
using vessin::testing::WindowRig;

namespace {

// Standard layout: the osc 1 gain knob, the about button, the compact hotspot, the step buttons.
constexpr float kKnobX = 270, kKnobY = 107.6f;
constexpr float kAboutX = 1112, kAboutY = 22;
constexpr float kCompactX = 1031, kCompactY = 22;

TakeStatus offWith(const Take& take, double loop) {
  TakeStatus s;
  s.state_ = static_cast<uint8_t>(TakeState::off);
  s.takeValid_ = take.valid_;
  s.eventCount_ = static_cast<int32_t>(take.count_);
  s.noteCount_ = take.noteCount_;
  s.loopLengthSteps_ = loop;
  s.secondsPerStep_ = 0.125;
  s.capacity_ = 8192;
  return s;
}

}  // namespace

TEST(PanelWindow, KnobDragIsOneBeginPerformsAndOneEnd) {
  WindowRig rig;
  rig.os->pressMouse(kKnobX, kKnobY);
  for (int dy = 10; dy <= 60; dy += 10) rig.os->moveMouse(kKnobX, kKnobY + static_cast<float>(dy));
  rig.os->releaseMouse(kKnobX, kKnobY + 60);
  ASSERT_GE(rig.edits.size(), 3u);
  EXPECT_EQ(rig.edits.front().gesture, Panel::begin);
  EXPECT_EQ(rig.edits.back().gesture, Panel::end);
  int performs = 0;
  for (size_t i = 0; i < rig.edits.size(); ++i) {
    EXPECT_EQ(rig.edits[i].id, osc1Gain);
    if (i > 0 && i + 1 < rig.edits.size()) {
      EXPECT_EQ(rig.edits[i].gesture, Panel::perform);
      ++performs;
    }
  }
  EXPECT_EQ(performs, 6);
  // 60 pixels down of the knob's 200 for the whole range.
  EXPECT_NEAR(rig.edits.back().value - rig.edits.front().value, -0.3, 1e-6);
}

TEST(PanelWindow, DrawScaleDividesPointerPositions) {
  WindowRig rig(WindowState{0, 1.5f});
  EXPECT_FLOAT_EQ(rig.window->drawScale(), 1.5f);
  rig.os->pressMouse(kKnobX * 1.5f, kKnobY * 1.5f);
  rig.os->releaseMouse(kKnobX * 1.5f, kKnobY * 1.5f);
  ASSERT_EQ(rig.edits.size(), 2u);
  EXPECT_EQ(rig.edits[0].id, osc1Gain);
}

TEST(PanelWindow, RecorderWordsReachTheHostUnchanged) {
  WindowRig rig;
  rig.setParam(seqTiming, kSeqTimingStep);  // the step buttons show in step entry
  rig.click(300, 694);    // rest
  rig.click(390.5f, 694);  // tie
  rig.click(481, 694);    // back
  rig.click(776, 510);    // undo
  EXPECT_EQ(rig.commands, (std::vector<std::string>{"rest", "tie", "back", "undo"}));
  // Without the step condition the step buttons are not there.
  rig.setParam(seqTiming, kSeqTimingFree);
  rig.click(300, 694);
  EXPECT_EQ(rig.commands.size(), 4u);
}

TEST(PanelWindow, AboutButtonOpensTheBoxAndAnyClickClosesIt) {
  WindowRig rig;
  rig.click(kAboutX, kAboutY);
  EXPECT_TRUE(rig.commands.empty());  // "about" reaches no wrapper
  EXPECT_EQ(rig.window->panel().aboutOpen_, 1);
  EXPECT_EQ(rig.window->panel().aboutVersion_, "1.0.0");
  // Pressing the about button again only closes the box; its release sends nothing.
  rig.click(kAboutX, kAboutY);
  EXPECT_EQ(rig.window->panel().aboutOpen_, 0);
  rig.click(kAboutX, kAboutY);
  rig.click(kKnobX, kKnobY);  // a press on a knob while open closes the box and edits nothing
  EXPECT_EQ(rig.window->panel().aboutOpen_, 0);
  EXPECT_TRUE(rig.edits.empty());
}

TEST(PanelWindow, LayoutHotspotSwitchesOnReleaseWhenTheHostGrants) {
  WindowRig rig;
  rig.os->pressMouse(kCompactX, kCompactY);
  EXPECT_EQ(rig.window->appliedLayout(), 0);
  EXPECT_TRUE(rig.resizeRequests.empty());
  rig.os->releaseMouse(kCompactX, kCompactY);
  ASSERT_EQ(rig.resizeRequests.size(), 1u);
  EXPECT_EQ(rig.resizeRequests[0], std::make_pair(1180, 620));
  EXPECT_EQ(rig.window->appliedLayout(), 1);
  EXPECT_EQ(rig.window->panel().height_, 620);
  EXPECT_EQ(rig.os->pixelHeight(), 620);
  ASSERT_EQ(rig.windowChanges.size(), 1u);
  EXPECT_EQ(rig.windowChanges[0], (WindowState{1, 1.0f}));
  EXPECT_EQ(rig.window->panel().countEntries("label"), 4);
  EXPECT_EQ(rig.window->panel().findStatus("state")->text, "OFF");  // every live text applied anew
  rig.click(kCompactX, kCompactY);  // already compact: nothing
  EXPECT_EQ(rig.resizeRequests.size(), 1u);
}

TEST(PanelWindow, RefusedLayoutSwitchRollsBack) {
  WindowRig rig(WindowState{0, 1.2f});
  rig.grantResize = false;
  rig.click(kCompactX * 1.2f, kCompactY * 1.2f);
  ASSERT_EQ(rig.resizeRequests.size(), 1u);
  EXPECT_EQ(rig.resizeRequests[0], std::make_pair(1416, 744));  // 1180 x 1.2, 620 x 1.2
  EXPECT_EQ(rig.window->appliedLayout(), 0);
  EXPECT_EQ(rig.window->panel().height_, 760);
  EXPECT_EQ(rig.window->requestedState(), (WindowState{0, 1.2f}));
  EXPECT_TRUE(rig.windowChanges.empty());
  // An empty requestResize_ refuses too.
  WindowHost host = rig.host({});
  host.requestResize_ = nullptr;
  PanelWindow bare(host, std::make_unique<OffscreenWindow>());
  EXPECT_FALSE(bare.applyWindowState({1, 1.0f}, true));
  EXPECT_EQ(bare.appliedLayout(), 0);
}

TEST(PanelWindow, RestoredWindowStateIsOfferedButNotReported) {
  WindowRig rig;
  rig.window->setWindowState({0, 1.0f});  // the same state: nothing
  EXPECT_TRUE(rig.resizeRequests.empty());
  rig.window->setWindowState({1, 1.5f});
  ASSERT_EQ(rig.resizeRequests.size(), 1u);
  EXPECT_EQ(rig.resizeRequests[0], std::make_pair(1770, 930));
  EXPECT_EQ(rig.window->appliedLayout(), 1);
  EXPECT_TRUE(rig.windowChanges.empty());
}

TEST(PanelWindow, ScaleCornerDragAndDoubleClick) {
  WindowRig rig;
  // The corner's cursor, and the corner is inactive while the about box is open.
  rig.os->moveMouse(1175, 755);
  EXPECT_EQ(rig.os->cursor(), MouseCursor::resizeBottomRight);
  rig.os->moveMouse(1000, 755);
  EXPECT_EQ(rig.os->cursor(), MouseCursor::arrow);

  rig.os->pressMouse(1175, 755, 2);  // double click at scale 1.0: nothing
  rig.os->releaseMouse(1175, 755);
  EXPECT_TRUE(rig.resizeRequests.empty());

  rig.os->pressMouse(1175, 755);
  rig.os->moveMouse(1195, 755);  // 20 pixels right: scale 1200 / 1180
  ASSERT_EQ(rig.resizeRequests.size(), 1u);
  EXPECT_EQ(rig.resizeRequests[0], std::make_pair(1200, 773));
  ASSERT_EQ(rig.windowChanges.size(), 1u);
  EXPECT_NEAR(rig.windowChanges[0].scale_, 1200.0 / 1180, 1e-6);
  rig.os->moveMouse(1199, 755);  // 4 more pixels: a change below 0.004
  EXPECT_EQ(rig.resizeRequests.size(), 1u);
  rig.os->releaseMouse(1199, 755);
  EXPECT_TRUE(rig.edits.empty());  // the panel got none of it

  WindowRig big(WindowState{0, 1.3f});
  big.os->pressMouse(1530, 985, 2);
  ASSERT_EQ(big.resizeRequests.size(), 1u);
  EXPECT_EQ(big.resizeRequests[0], std::make_pair(1180, 760));
  ASSERT_EQ(big.windowChanges.size(), 1u);
  EXPECT_EQ(big.windowChanges[0], (WindowState{0, 1.0f}));
}

TEST(PanelWindow, HostImposedSizeBecomesTheScale) {
  WindowRig rig;
  rig.window->setPixelSize(1298, 836);
  EXPECT_NEAR(rig.window->drawScale(), 1.1f, 1e-6);
  ASSERT_EQ(rig.windowChanges.size(), 1u);
  EXPECT_NEAR(rig.windowChanges[0].scale_, 1.1f, 1e-6);
  rig.window->setPixelSize(0, 836);  // nothing for an empty size
  EXPECT_NEAR(rig.window->drawScale(), 1.1f, 1e-6);
  EXPECT_EQ(rig.windowChanges.size(), 1u);
  // Sizes on a display of scale 1.5.
  WindowRig hi(WindowState{0, 1.25f}, 1.5f);
  int32_t w = 0, h = 0;
  hi.window->pixelSize(w, h);
  EXPECT_EQ(w, 2213);
  EXPECT_EQ(h, 1425);
  EXPECT_EQ(hi.os->pixelWidth(), 2213);
  EXPECT_FLOAT_EQ(hi.window->dpiScale(), 1.5f);
}

TEST(PanelWindow, TimerCallsTickAndAdvancesTheClock) {
  WindowRig rig;
  EXPECT_EQ(rig.os->timerPeriodMs(), 16);
  rig.os->runFor(0.048);
  EXPECT_EQ(rig.ticks, 3);
  const Take take = makeTake({{0, 2, 60}}, 16);
  rig.window->setTakes(take, Take{});
  TakeStatus s = offWith(take, 16);
  s.state_ = static_cast<uint8_t>(TakeState::playing);
  s.playPositionSteps_ = 2.0;
  s.secondsPerStep_ = 0.25;
  rig.pushSnapshot(s);
  EXPECT_DOUBLE_EQ(rig.window->clock().shownPlayPos_, 2.0);
  EXPECT_FLOAT_EQ(rig.window->liveModel().playTurn_, 2.0f / 16);
  rig.os->runFor(0.16);
  EXPECT_EQ(rig.ticks, 13);
  EXPECT_GT(rig.window->clock().shownPlayPos_, 2.5);
  EXPECT_GT(rig.window->liveModel().playTurn_, 2.5f / 16);
}

TEST(PanelWindow, PushedValuesTakesAndSnapshotsChangeTheDisplays) {
  WindowRig rig;
  EXPECT_EQ(rig.window->liveModel().mode_, 0);
  EXPECT_EQ(rig.window->liveModel().ticks_.size(), 16u);  // no take: the default ring
  const Take take = makeTake({{0, 2, 60}, {4, 6, 64}}, 16);
  rig.window->setTakes(take, Take{});
  rig.pushSnapshot(offWith(take, 16));
  EXPECT_EQ(rig.window->liveModel().ringNotes_.size(), 2u);
  EXPECT_EQ(rig.window->panel().findStatus("value0")->text, "2 notes");

  rig.setParam(seqTiming, kSeqTimingStep);  // the step roll: 32 x 24 cells in the standard layout
  EXPECT_EQ(rig.window->liveModel().mode_, 3);
  EXPECT_EQ(rig.window->liveModel().columns_, 32);
  EXPECT_EQ(rig.window->liveModel().rows_, 24);
  EXPECT_EQ(rig.window->panel().findStatus("rollPage")->text, "1-16 of 16");
  EXPECT_TRUE(rig.window->panel().conditionHolds("step"));

  rig.window->setParam(static_cast<ParamId>(54), 0.0);  // ignored
  rig.window->setParam(static_cast<ParamId>(-1), 0.0);
  EXPECT_EQ(rig.window->liveModel().mode_, 3);

  WindowRig compact(WindowState{1, 1.0f});
  compact.setParam(seqTiming, kSeqTimingStep);
  EXPECT_EQ(compact.window->liveModel().columns_, 16);
  EXPECT_EQ(compact.window->liveModel().rows_, 13);
}

TEST(PanelWindow, UnchangedSnapshotsCauseNoRedraw) {
  WindowRig rig;
  const Take take = makeTake({{0, 2, 60}}, 16);
  rig.window->setTakes(take, Take{});
  rig.pushSnapshot(offWith(take, 16));
  rig.os->renderFrame();
  const int window = rig.os->redrawRequests(), layer = rig.os->layerRedrawRequests();
  for (int i = 0; i < 5; ++i) rig.pushSnapshot(offWith(take, 16));
  EXPECT_EQ(rig.os->redrawRequests(), window);
  EXPECT_EQ(rig.os->layerRedrawRequests(), layer);
  EXPECT_FALSE(rig.os->renderFrame());
  TakeStatus armed = offWith(take, 16);
  armed.state_ = static_cast<uint8_t>(TakeState::armed);
  rig.pushSnapshot(armed);  // new texts and a new ring
  EXPECT_TRUE(rig.os->redrawPending());
}

TEST(PanelWindow, StepRollClickAddsAndRemovesANote) {
  WindowRig rig;
  // A take of 40 steps: two pages of 32 columns. Its notes lie so low that the bottom row stays
  // note 0 when a note is added there (the rows centre on the notes otherwise).
  const Take take = makeTake({{0, 1, 2}, {38, 39, 5}}, 40);
  rig.window->setTakes(take, Take{});
  rig.pushSnapshot(offWith(take, 40));
  rig.setParam(seqTiming, kSeqTimingStep);
  const SequenceArea& a = rig.window->panel().sequence_;
  rig.click(a.rollX + a.rollW - 6, a.rollY + 7);  // next page
  ASSERT_EQ(rig.window->liveModel().page_, 1);
  EXPECT_EQ(rig.window->panel().findStatus("rollPage")->text, "33-40 of 40");

  const LiveView& v = rig.window->liveModel();
  const float cellW = a.rollW / static_cast<float>(v.columns_);
  const float bottom = a.rollY + 16 + (a.rollH - 16);
  const float cellH = (a.rollH - 16) / static_cast<float>(v.rows_);
  const float x = a.rollX + 3.75f * cellW, y = bottom - 0.5f * cellH;  // column 3, row 0, right half
  const int lowNote = v.lowNote_;
  rig.click(x, y);
  ASSERT_EQ(rig.editedTakes.size(), 1u);
  const Take edited = rig.editedTakes[0];
  EXPECT_EQ(edited.generation_, 0u);
  EXPECT_EQ(edited.count_, take.count_ + 2);
  const auto on = std::find_if(edited.events_.begin(), edited.events_.end(), [&](const TakeEvent& e) {
    return e.type_ == TakeEvent::noteOn && e.note_ == lowNote;
  });
  ASSERT_NE(on, edited.events_.end());
  EXPECT_EQ(on->time_, 35 * kTicksPerStep);

  // The window's own edits follow one another without a snapshot: the same cell again removes the
  // note, and the take keeps the length the first click gave it.
  rig.click(x, y);
  ASSERT_EQ(rig.editedTakes.size(), 2u);
  EXPECT_EQ(rig.editedTakes[1].count_, take.count_);
  EXPECT_EQ(rig.editedTakes[1].events_, take.events_);
  EXPECT_EQ(rig.editedTakes[1].endTick_, edited.endTick_);
}

TEST(PanelWindow, StepRollEditsWaitForATakeTheRecorderJustCommitted) {
  WindowRig rig;
  Take take = makeTake({{0, 1, 60}}, 16);
  take.generation_ = 6;  // the recorder's take sequence when it was copied
  rig.window->setTakes(take, Take{});
  rig.pushSnapshot(offWith(take, 16), 6);
  rig.setParam(seqTiming, kSeqTimingStep);
  const SequenceArea& a = rig.window->panel().sequence_;
  const LiveView& v = rig.window->liveModel();
  const float x = a.rollX + 4.5f * a.rollW / static_cast<float>(v.columns_);
  const float y = a.rollY + 16 + (a.rollH - 16) * 0.5f;
  rig.click(x, y);
  ASSERT_EQ(rig.editedTakes.size(), 1u);

  // A snapshot of a take committed meanwhile: no edit of the copy, however often it is clicked.
  Take committed = makeTake({{0, 1, 60}, {2, 3, 64}, {4, 5, 67}}, 16);
  rig.pushSnapshot(offWith(committed, 16), 8);
  rig.click(x, y);
  rig.click(x, y);
  EXPECT_EQ(rig.editedTakes.size(), 1u);
  // Its copy arrives; then edits follow one another again, snapshots or none.
  committed.generation_ = 8;
  rig.window->setTakes(committed, Take{});
  rig.click(x, y);
  rig.click(x, y);
  rig.click(x, y);
  ASSERT_EQ(rig.editedTakes.size(), 4u);
  EXPECT_EQ(rig.editedTakes[1].count_, committed.count_ + 2) << "the committed take was edited";
  EXPECT_EQ(rig.editedTakes[2].events_, committed.events_);
  EXPECT_EQ(rig.editedTakes[3].count_, committed.count_ + 2);
}

TEST(PanelWindow, StepRollRefusesEditsWhileRecording) {
  WindowRig rig;
  rig.setParam(seqTiming, kSeqTimingStep);
  TakeStatus rec;
  rec.state_ = static_cast<uint8_t>(TakeState::stepEntry);
  rig.pushSnapshot(rec);
  const SequenceArea& a = rig.window->panel().sequence_;
  rig.click(a.rollX + 5, a.rollY + a.rollH - 5);
  EXPECT_TRUE(rig.editedTakes.empty());
  rig.pushSnapshot(TakeStatus{});  // off, no take: an empty roll makes a one-note take
  rig.setParam(seqSync, 0.0);      // with the current Seq Sync setting
  rig.click(a.rollX + 5, a.rollY + a.rollH - 5);
  ASSERT_EQ(rig.editedTakes.size(), 1u);
  EXPECT_EQ(rig.editedTakes[0].count_, 2u);
  EXPECT_EQ(rig.editedTakes[0].synced_, 0);
  rig.click(a.rollX + a.rollW - 24, a.rollY + 7);  // the faint left arrow of the only page
  EXPECT_EQ(rig.editedTakes.size(), 1u);
}

TEST(PanelWindow, StepRollRowsBeyondTheKeyboardTakeNoEdit) {
  WindowRig rig;
  // Notes 0 and 127 make the roll show rows beyond both ends of the keyboard.
  const Take take = makeTake({{0, 1, 0}, {2, 3, 127}}, 8);
  rig.window->setTakes(take, Take{});
  rig.pushSnapshot(offWith(take, 8));
  rig.setParam(seqTiming, kSeqTimingStep);
  const LiveView& v = rig.window->liveModel();
  ASSERT_LT(v.lowNote_, 0);
  const SequenceArea& a = rig.window->panel().sequence_;
  const float bottom = a.rollY + 16 + (a.rollH - 16);
  const float cellW = a.rollW / static_cast<float>(v.columns_);
  const float cellH = (a.rollH - 16) / static_cast<float>(v.rows_);
  const float x = a.rollX + 5.5f * cellW;
  rig.click(x, bottom - 0.5f * cellH);  // the bottom row lies below note 0
  EXPECT_TRUE(rig.editedTakes.empty());
  const int rowOfNote0 = -v.lowNote_;
  rig.click(x, bottom - (static_cast<float>(rowOfNote0) + 0.5f) * cellH);
  ASSERT_EQ(rig.editedTakes.size(), 1u);
  EXPECT_EQ(rig.editedTakes[0].count_, take.count_ + 2);
}

TEST(PanelWindow, DestroyedMidDragEndsTheOpenEdit) {
  WindowRig rig;
  rig.os->pressMouse(kKnobX, kKnobY);
  rig.os->moveMouse(kKnobX, kKnobY - 40);
  ASSERT_EQ(rig.edits.back().gesture, Panel::perform);
  rig.window.reset();
  ASSERT_FALSE(rig.edits.empty());
  EXPECT_EQ(rig.edits.back().gesture, Panel::end);
  EXPECT_EQ(rig.edits.back().id, osc1Gain);
}

TEST(PanelWindow, LayoutRestoredMidDragEndsTheOpenEditFirst) {
  WindowRig rig;
  rig.os->pressMouse(kKnobX, kKnobY);
  rig.os->moveMouse(kKnobX, kKnobY + 20);
  rig.window->setWindowState({1, 1.0f});
  ASSERT_EQ(rig.window->appliedLayout(), 1);
  ASSERT_GE(rig.edits.size(), 3u);
  EXPECT_EQ(rig.edits.back().gesture, Panel::end);
  const size_t edits = rig.edits.size();
  rig.os->moveMouse(kKnobX, kKnobY + 40);  // the new panel has no press in progress
  rig.os->releaseMouse(kKnobX, kKnobY + 40);
  EXPECT_EQ(rig.edits.size(), edits);
}

TEST(PanelWindow, AttachNeedsAParentAndDetachHidesTheWindow) {
  WindowRig rig({}, 1.0f, false);
  EXPECT_FALSE(rig.window->attach(nullptr));
  EXPECT_FALSE(rig.os->attached());
  EXPECT_FLOAT_EQ(rig.window->dpiScale(), 1.0f);  // the system's scale before attaching
  int parent = 0;
  EXPECT_TRUE(rig.window->attach(&parent));
  EXPECT_EQ(rig.os->nativeParent(), &parent);
  EXPECT_EQ(rig.os->pixelWidth(), 1180);
  rig.window->detach();
  EXPECT_FALSE(rig.os->attached());
  rig.setParam(osc1Gain, 0.5);  // no redraw of a window that is not shown
  EXPECT_FALSE(rig.os->redrawPending());
}

TEST(PanelWindow, ConstructionFailuresReachTheCallerOnly) {
  WindowRig rig;
  WindowHost host = rig.host({});
  host.getParam_ = [](ParamId) -> double { throw std::runtime_error("no value"); };
  std::string error;
  auto window = PanelWindow::create(host, std::make_unique<OffscreenWindow>(), error);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(error, "no value");
  window = PanelWindow::create(rig.host({}), std::make_unique<OffscreenWindow>(), error);
  EXPECT_NE(window, nullptr);
  EXPECT_TRUE(error.empty());
}

TEST(PanelWindow, KeysAreNotHandledWithoutNaming) {
  WindowRig rig;
  EXPECT_TRUE(rig.os->acceptsKeystrokes());
  EXPECT_FALSE(rig.os->pressKey('a'));
  EXPECT_FALSE(rig.os->pressKey(kKeyEscape));
  EXPECT_FALSE(rig.os->typeText("a"));
}
