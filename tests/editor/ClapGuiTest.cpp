// The CLAP gui extension seen from a host: the fake host of tests/clap creates the plug-in through
// clap_entry, creates, sizes, parents and destroys its window (on the off-screen window), edits
// from the panel and flushes, and drives the editor tick; the host's timer and descriptor support
// reach the window through on_timer and on_fd. Also the tick's snapshot read on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clap/Plugin.h"
#include "clap/SnapshotBuffer.h"
#include "tests/clap/FakeHost.h"
#include "tests/editor/OffscreenPlatform.h"
#include "tests/window/TakeFixtures.h"
#include "ui/window/PanelWindow.h"
#include "ui/window/WindowState.h"

namespace vessin::clapplugin {

// Test access to what no host can see.
struct PluginInspector {
  // Keeps a reference, not a copy, so an inspector must not be used once its plug-in is destroyed.
  explicit PluginInspector(Plugin& p) : p_(p) {}
  // Hands out the live recorder: what a test pushes through it lands in the same command ring that
  // the window's command words fill.
  TakeRecorder& recorder() { return p_.engine_.recorder_; }
  uint32_t snapshotSeqSeen() const { return p_.snapshotSeqSeen_; }
  Plugin& p_;
};

namespace test {
namespace {

using vessin::testing::CountingHandler;
using vessin::testing::OffscreenPlatform;

// An X11 window id is a number, not an address. It is kept in pointer form here and turned back
// into an integer for clap_window, so it must not be dereferenced.
const void* const kParentId = reinterpret_cast<void*>(0x3c00002);

// Drives the plug-in through its C function tables as a host would, and looks behind them with
// object() and window(). Each test gets a fresh platform, host and plug-in, so counters such as
// resizeHintsChanged_ start anew.
class ClapGui : public ::testing::Test {
 protected:
  const clap_plugin* plugin() const { return instance_->plugin(); }
  const clap_plugin_gui& gui() const {
    return *static_cast<const clap_plugin_gui*>(plugin()->get_extension(plugin(), CLAP_EXT_GUI));
  }
  Plugin& object() const { return instance_->object(); }
  // Null before gui create and again after gui destroy, so tests that use it must create the
  // window first.
  ui::PanelWindow* window() const { return object().panelWindow(); }

  // The window has to exist before it can be given a parent, so the order is create, then
  // set_parent; a refused create ends it there.
  bool createAndAttach() {
    if (!gui().create(plugin(), CLAP_WINDOW_API_X11, false)) return false;
    clap_window parent{};
    // clap_window holds a union: api says which member is meant, so it has to match the x11 member
    // set below.
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = reinterpret_cast<uintptr_t>(kParentId);
    return gui().set_parent(plugin(), &parent);
  }
  std::pair<uint32_t, uint32_t> size() const {
    uint32_t w = 0, h = 0;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failure the caller compares against the zeros.
    EXPECT_TRUE(gui().get_size(plugin(), &w, &h));
    return {w, h};
  }
  clap_gui_resize_hints hints() const {
    clap_gui_resize_hints h{};
    EXPECT_TRUE(gui().get_resize_hints(plugin(), &h));
    return h;
  }
  /// A state with the saved values and this window block in place of the saved one.
  std::vector<uint8_t> stateWithWindow(const ui::WindowState& window) const {
    std::vector<uint8_t> bytes = instance_->save();
    const auto block = ui::encodeWindowState(window);
    // The window block is the last part of a state and has a fixed size, so it can be overwritten
    // in place and the length in front of it stays right. In a 703-byte state without a take, the
    // 12 bytes from 691 on are replaced.
    std::copy(block.begin(), block.end(), bytes.end() - static_cast<std::ptrdiff_t>(block.size()));
    return bytes;
  }
  /// A press and release on a panel hotspot (standard layout, scale 1.0).
  void click(float x, float y) const {
    platform_.last()->pressMouse(x, y);
    platform_.last()->releaseMouse(x, y);
  }

  // Members are destroyed in reverse order: the plug-in goes first, while the host it refers to
  // and the platform behind its window still exist. Keep instance_ last.
  OffscreenPlatform platform_;
  FakeHost host_;
  // Held by pointer so that a test can destroy the plug-in in mid-test with reset().
  std::unique_ptr<PluginInstance> instance_ = std::make_unique<PluginInstance>(host_);
};

TEST_F(ClapGui, OnlyTheEmbeddedX11Api) {
  const struct {
    const char* api;
    bool floating;
    bool supported;
  } cases[] = {{"x11", false, true}, {"x11", true, false}, {"X11", false, false}, {"win32", false, false},
               {"wayland", false, false}, {"", false, false}, {nullptr, false, false}};
  // Names are matched by content and case, so "X11" is refused, and so are a null name and a
  // floating window. create must give the same answer as is_api_supported.
  for (const auto& c : cases) {
    EXPECT_EQ(gui().is_api_supported(plugin(), c.api, c.floating), c.supported) << (c.api ? c.api : "(null)");
    EXPECT_EQ(gui().create(plugin(), c.api, c.floating), c.supported) << (c.api ? c.api : "(null)");
    // Called after refused creates as well, so the next case starts without a window.
    gui().destroy(plugin());
  }
  const char* api = nullptr;
  // Starts as the opposite of the expected answer, so the check below shows that the call wrote
  // it.
  bool floating = true;
  ASSERT_TRUE(gui().get_preferred_api(plugin(), &api, &floating));
  EXPECT_STREQ(api, "x11");
  EXPECT_FALSE(floating);
}

TEST_F(ClapGui, CreateMakesOneWindowAndDestroyRemovesIt) {
  EXPECT_EQ(window(), nullptr);
  ASSERT_TRUE(gui().create(plugin(), CLAP_WINDOW_API_X11, false));
  ui::PanelWindow* first = window();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(platform_.last()->attached()) << "created, not yet attached";
  ASSERT_TRUE(gui().create(plugin(), CLAP_WINDOW_API_X11, false));
  EXPECT_EQ(window(), first) << "a second create makes no second window";
  EXPECT_EQ(platform_.made(), 1u);
  EXPECT_TRUE(gui().show(plugin()));
  EXPECT_TRUE(gui().hide(plugin()));
  gui().destroy(plugin());
  EXPECT_EQ(window(), nullptr);
  gui().destroy(plugin());  // nothing left to destroy
}

TEST_F(ClapGui, SizesWithoutAWindowComeFromTheSavedWindowState) {
  EXPECT_EQ(size(), std::make_pair(1180u, 760u));
  EXPECT_EQ(hints().aspect_ratio_width, 1180u);
  EXPECT_EQ(hints().aspect_ratio_height, 760u);
  EXPECT_TRUE(hints().can_resize_horizontally && hints().can_resize_vertically && hints().preserve_aspect_ratio);
  // The larger of the two scales wins: 1300 / 1180 is about 1.10 and 900 / 760 about 1.18, so the
  // height stays and the width becomes 1180 x 900 / 760 = 1397.4, cut to 1397.
  uint32_t w = 1300, h = 900;
  ASSERT_TRUE(gui().adjust_size(plugin(), &w, &h));
  EXPECT_EQ(w, 1397u);
  EXPECT_EQ(h, 900u);
  EXPECT_TRUE(gui().can_resize(plugin()));

  ASSERT_TRUE(instance_->load(stateWithWindow({1, 1.5f})));
  // The compact layout is 1180 x 620, and 1.5 times that is 1770 x 930. The hints keep the
  // unscaled 620, since they describe a ratio and not a size.
  EXPECT_EQ(size(), std::make_pair(1770u, 930u));
  EXPECT_EQ(hints().aspect_ratio_height, 620u);
}

TEST_F(ClapGui, CallsThatNeedAWindowFailWithoutOne) {
  EXPECT_FALSE(gui().set_size(plugin(), 1180, 760));
  clap_window parent{};
  parent.api = CLAP_WINDOW_API_X11;
  // A well-formed parent, so the refusals below can come only from the missing window.
  parent.x11 = 0x1234;
  EXPECT_FALSE(gui().set_parent(plugin(), &parent));
  EXPECT_FALSE(gui().set_scale(plugin(), 2.0));
  EXPECT_FALSE(gui().set_transient(plugin(), &parent));
  // Returns nothing to check; the call just has to come back when there is no window.
  gui().suggest_title(plugin(), "title");

  ASSERT_TRUE(gui().create(plugin(), CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(gui().set_scale(plugin(), 1.0)) << "the display's own scale rules";
  EXPECT_FALSE(gui().set_parent(plugin(), nullptr));
  // The x11 member still holds a usable id, so the refusal rests on the api name alone.
  parent.api = CLAP_WINDOW_API_WIN32;
  EXPECT_FALSE(gui().set_parent(plugin(), &parent)) << "a parent of another api";
  parent.api = CLAP_WINDOW_API_X11;
  ASSERT_TRUE(gui().set_parent(plugin(), &parent));
  EXPECT_EQ(platform_.last()->nativeParent(), reinterpret_cast<void*>(0x1234));
  // 1298 x 836 is exactly 1.1 times 1180 x 760. The scale is worked back from these pixels into a
  // float, hence the tolerance below.
  ASSERT_TRUE(gui().set_size(plugin(), 1298, 836));
  EXPECT_EQ(platform_.last()->pixelWidth(), 1298);
  EXPECT_NEAR(object().windowState().scale_, 1.1f, 1e-4) << "a host size becomes the user's scale";
}

TEST_F(ClapGui, ALayoutSwitchChangesTheResizeHintsOnceThenAsksForTheSize) {
  ASSERT_TRUE(createAndAttach());
  click(1031, 22);  // the compact layout's hotspot
  EXPECT_EQ(host_.resizeHintsChanged_, 1);
  ASSERT_EQ(host_.resizeRequests_.size(), 1u);
  EXPECT_EQ(host_.resizeRequests_[0], std::make_pair(1180u, 620u));
  EXPECT_EQ(hints().aspect_ratio_height, 620u);
  EXPECT_EQ(object().windowState(), (ui::WindowState{1, 1.0f}));
  // A layout chosen by the user changes what would be saved, so the host is told once that the
  // state is dirty.
  EXPECT_EQ(host_.dirtyMarks_, 1);

  click(1031, 22);  // compact already: nothing
  // Same layout at a new scale: 1180 x 1.2 = 1416 and 620 x 1.2 = 744. A size is requested, but
  // the ratio is unchanged, so no new hints are announced.
  ASSERT_TRUE(window()->applyWindowState({1, 1.2f}, true));
  EXPECT_EQ(host_.resizeHintsChanged_, 1) << "the same layout keeps its hints";
  EXPECT_EQ(host_.resizeRequests_.back(), std::make_pair(1416u, 744u));

  // Mouse positions are in window pixels, so a hotspot moves with the scale: 949 becomes 1138.8
  // and 22 becomes 26.4.
  click(949 * 1.2f, 22 * 1.2f);  // back to the standard layout, at the new scale
  EXPECT_EQ(host_.resizeHintsChanged_, 2);
  EXPECT_EQ(hints().aspect_ratio_height, 760u);
}

TEST_F(ClapGui, ARefusedLayoutSwitchLeavesTheWindowAsItWasAndTheHostsHintsWithIt) {
  ASSERT_TRUE(createAndAttach());
  host_.grantResize_ = false;
  click(1031, 22);
  // One request only: going back to the old layout asks the host for nothing, as the window never
  // changed size.
  EXPECT_EQ(host_.resizeRequests_.size(), 1u);
  EXPECT_EQ(window()->requestedState(), (ui::WindowState{0, 1.0f}));
  EXPECT_EQ(window()->appliedLayout(), 0);
  EXPECT_EQ(object().windowState(), (ui::WindowState{0, 1.0f}));
  EXPECT_EQ(host_.dirtyMarks_, 0);
  EXPECT_EQ(host_.resizeHintsChanged_, 2) << "told of the compact ratio, then of the standard one again";
  EXPECT_EQ(hints().aspect_ratio_height, 760u);
}

// A loaded state asks for a size the host refuses: the window keeps what it shows, and so does
// the state saved next.
TEST_F(ClapGui, ARefusedRestoreSavesWhatTheWindowShows) {
  ASSERT_TRUE(createAndAttach());
  host_.grantResize_ = false;
  // The load itself succeeds although the host refuses the size; only the window part gives way to
  // what is on screen.
  ASSERT_TRUE(instance_->load(stateWithWindow({1, 1.3f})));
  EXPECT_EQ(window()->requestedState(), (ui::WindowState{0, 1.0f}));
  EXPECT_EQ(object().windowState(), (ui::WindowState{0, 1.0f}));
  EXPECT_EQ(host_.resizeHintsChanged_, 2);
  EXPECT_EQ(hints().aspect_ratio_height, 760u);
  const std::vector<uint8_t> saved = instance_->save();
  // Starts different from both the refused state and the expected one, so a decode that wrote
  // nothing would fail the comparison.
  ui::WindowState inSaved{1, 1.5f};
  ASSERT_TRUE(ui::decodeWindowState(saved.data() + saved.size() - ui::kWindowStateBytes, ui::kWindowStateBytes, inSaved));
  EXPECT_EQ(inSaved, (ui::WindowState{0, 1.0f}));
}

TEST_F(ClapGui, NothingIsDrawnWhileTheHostHidesTheWindow) {
  ASSERT_TRUE(createAndAttach());
  ui::OffscreenWindow& os = *platform_.last();
  ASSERT_TRUE(gui().hide(plugin()));
  EXPECT_FALSE(os.shown());
  // Changed while hidden, so there is something to draw and the refused frame is due to the
  // hiding. The change must not be lost: the first frame after show draws it.
  window()->setParam(filterCutoff, 0.2);
  EXPECT_FALSE(os.renderFrame());
  ASSERT_TRUE(gui().show(plugin()));
  EXPECT_TRUE(os.renderFrame()) << "what changed meanwhile";
}

TEST_F(ClapGui, WithoutTheHostsGuiExtensionEveryResizeIsRefused) {
  // The fixture's plug-in already lives with a fully equipped host, so a second one is built, with
  // the extensions withdrawn before it is created.
  FakeHost bare;
  bare.offerGui_ = false;
  bare.offerParams_ = false;
  bare.offerState_ = false;
  PluginInstance instance(bare);
  const auto& g = *static_cast<const clap_plugin_gui*>(instance.plugin()->get_extension(instance.plugin(), CLAP_EXT_GUI));
  ASSERT_TRUE(g.create(instance.plugin(), CLAP_WINDOW_API_X11, false));
  ui::PanelWindow* w = instance.object().panelWindow();
  EXPECT_FALSE(w->applyWindowState({1, 1.0f}, true));
  EXPECT_EQ(w->appliedLayout(), 0);
  // Edits still land in the store; nobody is asked to flush.
  instance.object().editParam(filterCutoff, 0.3, 1);
  EXPECT_DOUBLE_EQ(instance.object().paramValue(filterCutoff), 0.3);
}

TEST_F(ClapGui, AKnobDragAsksForAFlushAfterEachEditAndTheFlushCarriesThem) {
  ASSERT_TRUE(createAndAttach());
  const auto knob = vessin::testing::firstKnob(window()->panel());
  // Stops here when there is no valid knob id; a negative one would turn into a huge clap_id in
  // the casts below.
  ASSERT_GE(knob.param, 0);
  vessin::testing::dragKnob(*platform_.last(), knob, 2);
  EXPECT_EQ(host_.flushRequests_, 4) << "begin, two performs, end";

  // The input list stays empty, so the four events that come out can only be the panel's queued
  // edits.
  InputEvents in;
  OutputEvents out;
  instance_->flush(&in, &out);
  ASSERT_EQ(out.events_.size(), 4u);
  EXPECT_EQ(out.events_[0].type_, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(out.events_[1].type_, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(out.events_[2].type_, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(out.events_[3].type_, CLAP_EVENT_PARAM_GESTURE_END);
  for (const auto& e : out.events_) EXPECT_EQ(e.paramId_, static_cast<clap_id>(knob.param));
  // The last value sent to the host equals the stored one, so host and plug-in agree once the drag
  // is over.
  EXPECT_DOUBLE_EQ(out.events_[2].value_, instance_->value(static_cast<clap_id>(knob.param)));
}

TEST_F(ClapGui, TheTickPushesHostValuesAndNewTakes) {
  ASSERT_TRUE(createAndAttach());
  ui::OffscreenWindow& os = *platform_.last();
  InputEvents in;
  in.param(0, filterCutoff, 0.125);
  // A flush changes the stored value only. The panel keeps its old one until the tick copies it
  // over, which is why the value is checked on both sides of the tick.
  instance_->flush(&in, nullptr);
  EXPECT_NE(window()->panel().normalizedValue(filterCutoff), 0.125) << "not before the tick";
  ASSERT_TRUE(os.tick());
  EXPECT_DOUBLE_EQ(window()->panel().normalizedValue(filterCutoff), 0.125);

  // A take edited in the window travels to the audio thread and comes back through the tick.
  const Take take = vessin::testing::makeTake({{0, 1, 62}}, 4);
  object().windowHost().editTake_(take);
  ASSERT_TRUE(instance_->activate(48000.0));
  AudioBlock block(64);
  // The block installs the edited take and publishes a snapshot; without it the tick would find
  // nothing new to read.
  instance_->process(block);
  ASSERT_TRUE(os.tick());
  // One note makes two events, its note-on and its note-off.
  EXPECT_EQ(window()->committedTake().count_, 2u);
  EXPECT_EQ(window()->committedTake().valid_, 1);
  PluginInspector inspect(object());
  EXPECT_EQ(inspect.snapshotSeqSeen(), object().liveSnapshot().sequence()) << "the published snapshot was read";
  instance_->deactivate();
}

// With processing off no snapshot is published: the window's roll edits still follow one another,
// and the last of them is the take the recorder installs when processing resumes.
TEST_F(ClapGui, RollEditsFollowOneAnotherWithProcessingOff) {
  ASSERT_TRUE(createAndAttach());
  ui::OffscreenWindow& os = *platform_.last();
  InputEvents in;
  in.param(0, seqTiming, 2.0);  // Step: the roll
  instance_->flush(&in, nullptr);
  ASSERT_TRUE(instance_->activate(48000.0));
  AudioBlock block(64);
  // This block publishes the snapshot from which the next tick gives the window its mode. It has
  // to run before deactivate, since no snapshot follows after that.
  instance_->process(block);
  ASSERT_TRUE(os.tick());
  instance_->deactivate();
  ASSERT_EQ(window()->liveModel().mode_, 3);
  // Rows count up from the lowest note shown, so note 60 is in row 60 - lowNote_.
  const auto [x, y] = vessin::testing::rollCell(*window(), 3, 60 - window()->liveModel().lowNote_);  // note 60: the rows stay
  // The same cell is clicked three times. Each click must start from the edit before it, although
  // no block has installed that edit: two events, none, then two again.
  for (const uint32_t count : {2u, 0u, 2u}) {  // add, remove, add
    click(x, y);
    ASSERT_TRUE(os.tick());
    EXPECT_EQ(window()->committedTake().count_, count);
  }
  ASSERT_TRUE(instance_->activate(48000.0));
  instance_->process(block);
  ASSERT_TRUE(os.tick());
  EXPECT_EQ(window()->committedTake().count_, 2u);
  EXPECT_NE(window()->committedTake().generation_, 0u) << "the recorder's copy of the last edit";
  instance_->deactivate();
}

TEST_F(ClapGui, AnEditedTakeWhoseBlobCannotBeReadIsNotPosted) {
  // The step roll's rows can reach below note 0 (130 rows for a take from note 0 to 127): a note
  // added there comes as 254. Posted, it would make every later state of this instance unreadable.
  ASSERT_TRUE(createAndAttach());
  Take take = vessin::testing::makeTake({{0, 1, 0}, {2, 3, 127}, {5, 6, 0}}, 16);
  // Events 4 and 5 are the third note's pair. Both get the same number, so the note stays matched
  // and only its value, above MIDI's highest note 127, makes the blob unreadable.
  take.events_[4].note_ = 254;
  take.events_[5].note_ = 254;
  const std::vector<uint8_t> before = instance_->save();
  object().windowHost().editTake_(take);
  // Byte-identical to the state before the edit: the take was dropped whole, not clipped or stored
  // in part.
  EXPECT_EQ(instance_->save(), before);
  PluginInstance other(host_);
  EXPECT_TRUE(other.load(instance_->save()));

  // A readable edit still goes through, an empty one included.
  object().windowHost().editTake_(vessin::testing::makeTake({{0, 1, 62}}, 4));
  ASSERT_TRUE(other.load(instance_->save()));
  EXPECT_NE(other.save(), before);
  object().windowHost().editTake_(Take{});
  // An empty take clears the edit posted above, which brings the state back to the bytes it had
  // without a take.
  EXPECT_EQ(instance_->save(), before);
}

TEST_F(ClapGui, ANewWindowShowsTheStoredValuesAndNoSnapshotUntilOneIsPublished) {
  InputEvents in;
  in.param(0, filterCutoff, 0.75);
  instance_->flush(&in, nullptr);
  ASSERT_TRUE(createAndAttach());
  // The value was set before the window existed, so it comes from the store when the window is
  // made; no tick has run yet.
  EXPECT_DOUBLE_EQ(window()->panel().normalizedValue(filterCutoff), 0.75);
  ASSERT_TRUE(platform_.last()->tick());
  EXPECT_EQ(PluginInspector(object()).snapshotSeqSeen(), 0u);
}

TEST_F(ClapGui, CommandWordsReachTheRecorderExactly) {
  ASSERT_TRUE(gui().create(plugin(), CLAP_WINDOW_API_X11, false));
  const ui::WindowHost host = object().windowHost();
  PluginInspector inspect(object());
  // Words must match exactly: another case, a trailing space, an empty word or one that is no
  // recorder command does nothing.
  for (const char* ignored : {"Tie", "tie ", "UNDO", "", "about"}) host.command_(ignored);
  EXPECT_EQ(inspect.recorder().undoRequest_.load(), 0);
  host.command_("undo");
  EXPECT_EQ(inspect.recorder().undoRequest_.load(), 1);
  // Each of tie, rest and back takes one place in the 32-entry command ring.
  for (int k = 0; k < 10; ++k) {
    host.command_("tie");
    host.command_("rest");
    host.command_("back");
  }
  EXPECT_TRUE(inspect.recorder().pushCommand(0));
  // This last free place also shows that the ignored words above took none: with one more entry
  // this push would already fail.
  EXPECT_TRUE(inspect.recorder().pushCommand(0));
  EXPECT_FALSE(inspect.recorder().pushCommand(0)) << "30 words and 2 more fill the ring";
}

TEST_F(ClapGui, ALoadedStateReachesAnOpenWindow) {
  ASSERT_TRUE(createAndAttach());
  ASSERT_TRUE(instance_->load(stateWithWindow({1, 1.0f})));
  EXPECT_EQ(window()->requestedState(), (ui::WindowState{1, 1.0f}));
  ASSERT_EQ(host_.resizeRequests_.size(), 1u);
  EXPECT_EQ(host_.resizeRequests_[0], std::make_pair(1180u, 620u));
  EXPECT_EQ(host_.dirtyMarks_, 0) << "a restored state is not reported back";
}

TEST_F(ClapGui, TheHostsTimerAndDescriptorReachTheWindow) {
  FakeHost host;
  // Set before the plug-in is created, so that it meets a host with both kinds of support from the
  // start.
  host.offerTimerSupport_ = true;
  host.offerFdSupport_ = true;
  PluginInstance instance(host);
  const clap_plugin* p = instance.plugin();
  const auto& g = *static_cast<const clap_plugin_gui*>(p->get_extension(p, CLAP_EXT_GUI));
  const auto& timer = *static_cast<const clap_plugin_timer_support*>(p->get_extension(p, CLAP_EXT_TIMER_SUPPORT));
  const auto& fd = *static_cast<const clap_plugin_posix_fd_support*>(p->get_extension(p, CLAP_EXT_POSIX_FD_SUPPORT));
  ASSERT_TRUE(g.create(p, CLAP_WINDOW_API_X11, false));
  ui::HostRunLoop* loop = platform_.lastLoop();
  ASSERT_NE(loop, nullptr);

  CountingHandler handler;
  ASSERT_TRUE(loop->startTimer(&handler, 16));
  ASSERT_EQ(host.timers_.size(), 1u);
  EXPECT_EQ(host.timers_[0].second, 16u);
  // The host passes back the id it gave out at registration. Any other id is ignored, so the two
  // calls make one tick.
  timer.on_timer(p, host.timers_[0].first);
  timer.on_timer(p, host.timers_[0].first + 1);  // not ours
  EXPECT_EQ(handler.timers, 1);

  ASSERT_TRUE(loop->watchFd(&handler, 9));
  ASSERT_EQ(host.fds_.size(), 1u);
  EXPECT_EQ(host.fds_[0].first, 9);
  EXPECT_NE(host.fds_[0].second & CLAP_POSIX_FD_READ, 0u);
  fd.on_fd(p, 9, CLAP_POSIX_FD_READ);
  // Descriptor 10 was never watched, so the handler sees 9 alone.
  fd.on_fd(p, 10, CLAP_POSIX_FD_READ);
  EXPECT_EQ(handler.fds, std::vector<int>{9});

  loop->stopTimer();
  loop->unwatchFd();
  EXPECT_TRUE(host.timers_.empty());
  EXPECT_TRUE(host.fds_.empty());
  timer.on_timer(p, 100);
  EXPECT_EQ(handler.timers, 1) << "nothing after stopping";
}

TEST_F(ClapGui, WithoutTimerOrDescriptorSupportTheWindowIsNotAnimated) {
  ASSERT_TRUE(gui().create(plugin(), CLAP_WINDOW_API_X11, false));
  CountingHandler handler;
  // The fixture's host offers neither extension by default. Starting then reports failure, and the
  // window itself still exists.
  EXPECT_FALSE(platform_.lastLoop()->startTimer(&handler, 16));
  EXPECT_FALSE(platform_.lastLoop()->watchFd(&handler, 9));
}

TEST_F(ClapGui, ThePluginsDestructionTakesAnOpenWindowWithIt) {
  ASSERT_TRUE(createAndAttach());
  // No gui destroy comes first, and nothing is asserted: the test passes when the teardown runs
  // through with the window still open.
  instance_.reset();
}

// ---- the tick's snapshot read -----------------------------------------------------------------

// A publisher the test scripts: each tryRead answers from the list (the counter it saw, success).
struct ScriptedSource {
  // Answers the entry for the number of reads made so far and stays on the last one when the list
  // runs out: {7, 6} gives 7 before the first read and 6 ever after. With no list it is current_.
  uint32_t sequence() const { return sequences_.empty() ? current_ : sequences_[reads_ < sequences_.size() ? reads_ : sequences_.size() - 1]; }
  bool tryRead(DisplaySnapshot& out, uint32_t& seq) const {
    ++tries_;
    // Taken before reads_ moves on, so the caller gets the counter this try saw, while the next
    // sequence() call gives the following entry.
    seq = sequence();
    // Tries beyond the end of the list fail, so an empty list is a source that never succeeds.
    const bool ok = tries_ <= succeedOn_.size() && succeedOn_[tries_ - 1];
    if (ok) out.status_.state_ = 4;
    ++reads_;
    return ok;
  }
  uint32_t current_ = 0;
  std::vector<uint32_t> sequences_;  ///< what sequence() answers after each read
  std::vector<bool> succeedOn_;
  // Mutable because the reading methods are const and still have to count.
  mutable size_t reads_ = 0;
  mutable size_t tries_ = 0;
};

TEST(ClapSnapshotRead, ReadsOnlyANewSnapshotAndGivesUpAfterEightTries) {
  DisplaySnapshot out;
  // Shared by all the blocks below: the failed reads must leave it at 6, and the last block starts
  // from that 6.
  uint32_t seen = 6;
  {
    ScriptedSource unchanged;
    unchanged.current_ = 6;
    EXPECT_FALSE(readNewSnapshot(unchanged, out, seen));
    EXPECT_EQ(unchanged.tries_, 0u) << "no new snapshot: no read";
  }
  {
    ScriptedSource busy;  // always odd or changed
    // More entries than attempts, none equal to the 6 already seen, so the reader can stop only at
    // its own limit.
    busy.sequences_ = {9, 11, 13, 15, 17, 19, 21, 23, 25, 27};
    EXPECT_FALSE(readNewSnapshot(busy, out, seen));
    EXPECT_EQ(busy.tries_, static_cast<size_t>(kSnapshotReadAttempts));
    EXPECT_EQ(seen, 6u);
  }
  {
    ScriptedSource back;  // a failed try finds the counter back at what was seen
    // 7 differs from the 6 seen, so one try is made and fails. The counter then reads 6 again,
    // nothing is new, and the reader stops long before its limit.
    back.sequences_ = {7, 6};
    EXPECT_FALSE(readNewSnapshot(back, out, seen));
    EXPECT_EQ(back.tries_, 1u);
  }
  {
    ScriptedSource third;
    // The tries see 9, 9 and 10, and the third succeeds. What is remembered is the counter of the
    // successful try, 10, not the 9 that first showed something new.
    third.sequences_ = {9, 9, 10, 10};
    third.succeedOn_ = {false, false, true};
    EXPECT_TRUE(readNewSnapshot(third, out, seen));
    EXPECT_EQ(third.tries_, 3u);
    EXPECT_EQ(seen, 10u);
    EXPECT_EQ(out.status_.state_, 4);
  }
}

TEST(ClapSnapshotRead, TheRealBufferAfterAPublication) {
  SnapshotBuffer buffer;
  DisplaySnapshot out;
  uint32_t seen = 0;
  // The counter of an unused buffer is 0, the same as seen, so the default block does not count as
  // new.
  EXPECT_FALSE(readNewSnapshot(buffer, out, seen)) << "nothing published yet";
  buffer.draft().status_.state_ = 2;
  buffer.publish();
  ASSERT_TRUE(readNewSnapshot(buffer, out, seen));
  EXPECT_EQ(seen, buffer.sequence());
  EXPECT_EQ(out.status_.state_, 2);
  // The first read moved seen up to the buffer's counter, so the same publication is not handed
  // out twice.
  EXPECT_FALSE(readNewSnapshot(buffer, out, seen));
}

}  // namespace
}  // namespace test
}  // namespace vessin::clapplugin
