// The VST3 editor's live take displays in a host that offers the run loop only to the view, as most
// Linux hosts do: the processor has no timer, the window's own timer asks it for takes and snapshots
// ("VessinPoll"), and the ring, the roll and the status texts follow a take recorded freely, played,
// and entered step by step, over the host's data exchange and over the message path; roll edits
// follow one another with processing off. With a run loop on the host context the processor's
// timers send as before and the window asks for nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/editor/OffscreenPlatform.h"
#include "tests/vst3/FakeHost.h"
#include "ui/window/PanelWindow.h"
#include "vst3/Editor.h"
#include "vst3/Protocol.h"
#include "vst3/abi/View.h"

namespace vessin::vst3::test {
namespace {

using vessin::testing::OffscreenPlatform;

void* const kParent = reinterpret_cast<void*>(0x2a00002);

// The host's plug frame: it offers its run loop and refuses every resize.
class LoopFrame final : public RefCounted, public IPlugFrame {
 public:
  VESSIN_VST3_REFCOUNT
  tresult queryInterface(const char* iid, void** obj) override {
    if (answer<IPlugFrame>(this, iid, obj) || answer<FUnknown>(this, iid, obj)) return kResultOk;
    if (sameIid(iid, IRunLoop::iid)) return loop_->queryInterface(iid, obj);
    return noInterface(obj);
  }
  tresult resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }
  IPtr<FakeRunLoop> loop_ = IPtr<FakeRunLoop>::adopt(new FakeRunLoop);
};

// One plug-in instance with its editor open, driven as a host drives it.
struct LiveRig {
  LiveRig(bool contextRunLoop, bool hostExchange) : host_(makeHost(contextRunLoop, hostExchange)), inst_(host_) {
    inst_.activate(48000.0, 256);
    view_ = IPtr<IPlugView>::adopt(inst_.controller_->createView("editor"));
    view_->setFrame(frame_.get());
    view_->attached(kParent, kPlatformTypeX11EmbedWindowID);
  }
  ~LiveRig() { view_->removed(); }

  static IPtr<FakeHostApp> makeHost(bool contextRunLoop, bool hostExchange) {
    auto host = IPtr<FakeHostApp>::adopt(new FakeHostApp);
    host->offerRunLoop_ = contextRunLoop;
    host->offerDataExchange_ = hostExchange;
    return host;
  }

  ui::PanelWindow& window() { return *static_cast<Editor*>(view_.get())->panelWindow(); }
  std::string status(const char* name) {
    const ui::PanelStatus* s = window().panel().findStatus(name);
    return s != nullptr ? s->text : "(none)";
  }
  /// The value of the status row whose label is label, or "(none)".
  std::string row(const std::string& label) {
    for (int i = 0; i < 12; ++i) {
      if (status(("label" + std::to_string(i)).c_str()) == label) return status(("value" + std::to_string(i)).c_str());
    }
    return "(none)";
  }

  /// A parameter change as the host makes it: to the controller now, to the processor with the
  /// next block.
  void set(ParamID id, double value) {
    inst_.controller_->setParamNormalized(id, value);
    changes_.emplace_back(id, value);
  }
  /// Blocks of 256 samples; the first carries the pending changes and these notes (pitch > 0 a
  /// note on, < 0 a note off).
  void play(std::vector<int> notes, int blocks = 1) {
    for (int b = 0; b < blocks; ++b) {
      Block block(256);
      for (const auto& [id, value] : changes_) block.in_->add(id, 0, value);
      changes_.clear();
      for (int n : notes) {
        if (n > 0) block.events_->noteOn(0, static_cast<int16_t>(n), 0.8f);
        else block.events_->noteOff(0, static_cast<int16_t>(-n));
      }
      notes.clear();
      block.run(inst_.processor_.get());
    }
  }
  /// One tick of the window's timer, 16 ms on; the host's own data exchange delivers first.
  void tick() {
    auto receiver = IPtr<IDataExchangeReceiver>::query(inst_.controller_.get());
    host_->dataExchange_->deliver(receiver.get());
    now_ += 0.016;
    platform_.last()->setTime(now_);
    ASSERT_TRUE(platform_.last()->tick());
  }
  size_t polls() const {
    const auto& ids = inst_.toProcessor_->ids_;
    return static_cast<size_t>(std::count(ids.begin(), ids.end(), std::string(kMessagePoll)));
  }

  OffscreenPlatform platform_;
  IPtr<FakeHostApp> host_;
  Instance inst_;
  IPtr<LoopFrame> frame_ = IPtr<LoopFrame>::adopt(new LoopFrame);
  IPtr<IPlugView> view_;
  std::vector<std::pair<ParamID, double>> changes_;
  double now_ = 100.0;
};

TEST(Vst3Live, TheWindowFollowsAFreeTakeItsPlaybackAndStepEntry) {
  for (const bool hostExchange : {true, false}) {
    SCOPED_TRACE(hostExchange ? "the host's data exchange" : "the message path");
    LiveRig rig(false, hostExchange);
    EXPECT_EQ(rig.host_->runLoop_->timerCount(), 0u);
    rig.tick();
    EXPECT_EQ(rig.polls(), 1u) << "each tick asks";
    EXPECT_EQ(rig.status("state"), "OFF");

    // Record: armed, then the first key starts a free recording.
    rig.set(seqSync, 0.0);
    rig.set(seqMode, 1.0);
    rig.play({});
    rig.tick();
    EXPECT_EQ(rig.status("state"), "RECORD");
    EXPECT_EQ(rig.window().liveModel().mode_, 1) << "the armed ring";
    rig.play({60}, 4);
    rig.tick();
    EXPECT_EQ(rig.status("state"), "RECORDING");
    EXPECT_EQ(rig.row("NOTES"), "1");
    EXPECT_EQ(rig.window().liveModel().mode_, 2);
    EXPECT_EQ(rig.window().liveModel().ringNotes_.size(), 1u);
    rig.play({64}, 4);
    rig.play({-60, -64}, 4);  // every key released: the take is committed
    rig.tick();
    EXPECT_EQ(rig.window().committedTake().noteCount_, 2);
    EXPECT_NE(rig.window().committedTake().generation_, 0u) << "the recorder's take";

    // Play it: the ring shows its notes and the play position moves with the snapshots.
    rig.set(seqMode, 0.5);
    rig.play({}, 2);
    rig.tick();
    EXPECT_EQ(rig.status("state"), "PLAYING");
    EXPECT_EQ(rig.row("TAKE"), "2 notes");
    const ui::LiveView playing = rig.window().liveModel();
    EXPECT_EQ(playing.mode_, 0);
    EXPECT_EQ(playing.playing_, 1);
    EXPECT_EQ(playing.ringNotes_.size(), 2u);
    rig.play({}, 3);
    rig.tick();
    EXPECT_NE(rig.window().liveModel().playTurn_, playing.playTurn_);

    // Step entry: the roll, its cursor and the STEP row follow the keys and the REST button.
    rig.set(seqTiming, 1.0);
    rig.set(seqMode, 1.0);
    rig.play({});
    rig.tick();
    EXPECT_EQ(rig.status("state"), "STEP");
    EXPECT_EQ(rig.window().liveModel().mode_, 3);
    EXPECT_EQ(rig.window().liveModel().cursorColumn_, 0);
    // A snapshot with an unchanged state follows every 1,600 samples: 7 blocks of 256.
    rig.play({62});
    rig.play({-62}, 7);
    rig.tick();
    EXPECT_EQ(rig.row("STEP"), "2");
    EXPECT_EQ(rig.window().liveModel().cursorColumn_, 1);
    EXPECT_EQ(rig.window().liveModel().rollNotes_.size(), 1u);
    rig.platform_.last()->pressMouse(300, 694);  // REST
    rig.platform_.last()->releaseMouse(300, 694);
    rig.play({}, 7);
    rig.tick();
    EXPECT_EQ(rig.row("STEP"), "3");
    EXPECT_EQ(rig.window().liveModel().cursorColumn_, 2);
  }
}

// With processing off no snapshot comes: the window's roll edits still follow one another, and
// the last of them is the take the recorder installs when processing resumes.
TEST(Vst3Live, RollEditsFollowOneAnotherWithProcessingOff) {
  LiveRig rig(false, false);
  rig.set(seqTiming, 1.0);
  rig.play({});
  rig.tick();
  rig.inst_.deactivate();
  const auto [x, y] = vessin::testing::rollCell(rig.window(), 3, 60 - rig.window().liveModel().lowNote_);  // note 60: the rows stay
  for (const uint32_t count : {2u, 0u, 2u}) {  // add, remove, add
    rig.platform_.last()->pressMouse(x, y);
    rig.platform_.last()->releaseMouse(x, y);
    rig.tick();
    EXPECT_EQ(rig.window().committedTake().count_, count);
  }
  const auto& ids = rig.inst_.toProcessor_->ids_;
  EXPECT_EQ(std::count(ids.begin(), ids.end(), std::string(kMessageEdit)), 3);
  rig.inst_.activate(48000.0, 256);
  rig.play({});
  rig.tick();
  EXPECT_EQ(rig.window().committedTake().count_, 2u);
  EXPECT_NE(rig.window().committedTake().generation_, 0u) << "the recorder's copy of the last edit";
}

TEST(Vst3Live, WithARunLoopOnTheContextTheTimersSendAndTheWindowAsksNothing) {
  LiveRig rig(true, false);
  EXPECT_EQ(rig.host_->runLoop_->timerCount(66), 1u);
  EXPECT_EQ(rig.host_->runLoop_->timerCount(16), 1u) << "the message path's timer";
  rig.set(seqSync, 0.0);
  rig.set(seqMode, 1.0);
  rig.play({60}, 2);
  rig.tick();
  EXPECT_EQ(rig.polls(), 0u);
  EXPECT_EQ(rig.status("state"), "OFF") << "nothing arrives before the host's timers run";
  rig.host_->runLoop_->fire();
  EXPECT_EQ(rig.status("state"), "RECORDING");
  EXPECT_EQ(rig.window().liveModel().ringNotes_.size(), 1u);
}

}  // namespace
}  // namespace vessin::vst3::test
