// The VST3 editor view seen from a host: made by the controller of an instance of the fake host
// (tests/vst3/FakeHost.h), sized before and after attachment, embedded (on the off-screen window),
// edited from the panel, fed by the controller, resized through a plug frame that grants or
// refuses, and given the host's run loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/TakeBlob.h"
#include "tests/editor/OffscreenPlatform.h"
#include "tests/vst3/FakeHost.h"
#include "tests/window/TakeFixtures.h"
#include "ui/window/PanelWindow.h"
#include "vst3/Controller.h"
#include "vst3/Editor.h"
#include "vst3/Protocol.h"
#include "vst3/abi/View.h"

namespace vessin::vst3::test {
namespace {

using vessin::testing::CountingHandler;
using vessin::testing::OffscreenPlatform;

// The host's plug frame: logs resize requests, grants them (calling onSize, as hosts do) or refuses,
// and offers a run loop when given one.
class FakeFrame final : public RefCounted, public IPlugFrame {
 public:
  VESSIN_VST3_REFCOUNT
  tresult queryInterface(const char* iid, void** obj) override {
    // The frame answers for itself first. Only a query for the run loop goes on to loop_, so the
    // caller then gets an interface of another object. With loop_ empty that query fails like an
    // unknown one.
    if (answer<IPlugFrame>(this, iid, obj) || answer<FUnknown>(this, iid, obj)) return kResultOk;
    if (loop_ && sameIid(iid, IRunLoop::iid)) return loop_->queryInterface(iid, obj);
    return noInterface(obj);
  }
  // The request is logged before grant_ is looked at, so refused requests count in requests_ too.
  // A granted one calls back into the view's onSize while the view is still waiting for this
  // answer.
  tresult resizeView(IPlugView* view, ViewRect* rect) override {
    requests_.push_back(*rect);
    // This has to be sampled before onSize runs: it shows what a host would see on asking from
    // within its own resizeView.
    resizableDuring_.push_back(view->canResize() == kResultTrue);
    if (!grant_) return kResultFalse;
    return view->onSize(rect);
  }
  bool grant_ = true;
  IPtr<FakeRunLoop> loop_;
  std::vector<ViewRect> requests_;
  std::vector<bool> resizableDuring_;  ///< canResize as seen inside each request
};

// An arbitrary non-null handle. The tests only pass it on and compare it with what the off-screen
// window reports as its parent.
void* const kParent = reinterpret_cast<void*>(0x2a00001);

// The order of the members matters. platform_ comes first, so the off-screen factory is in place
// before the instance and view exist and is put back after they are gone. view_ comes last, so it
// is built from a finished inst_ and released before the frame and the controller.
class Vst3Editor : public ::testing::Test {
 protected:
  Vst3Editor() : view_(IPtr<IPlugView>::adopt(inst_.controller_->createView("editor"))) {}

  // The downcasts hold because the view and the controller come from the plug-in's own code; a
  // host would see only the interfaces.
  Editor& editor() { return *static_cast<Editor*>(view_.get()); }
  Controller& controller() { return *static_cast<Controller*>(inst_.controller_.get()); }
  // Null until an attachment with a parent window has succeeded, and null again after removed(),
  // so tests assert on it before use.
  ui::PanelWindow* window() { return editor().panelWindow(); }

  // The frame goes in before attached(), since the window is made there and takes its run loop
  // from the frame.
  tresult attach() {
    view_->setFrame(frame_.get());
    return view_->attached(kParent, kPlatformTypeX11EmbedWindowID);
  }
  /// The controller state a host restores: the default presetter chunk and this window block.
  void restoreWindowState(const ui::WindowState& state) {
    // The window block must come last: the presetter chunk opens the stream, and the saved state
    // is read back from its final kWindowStateBytes.
    std::vector<uint8_t> bytes = ui::encodePresetterState(ui::PresetterState{});
    const auto block = ui::encodeWindowState(state);
    bytes.insert(bytes.end(), block.begin(), block.end());
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(bytes));
    // A failed ASSERT here leaves only this helper, not the calling test, which would go on with
    // the state unrestored.
    ASSERT_EQ(inst_.controller_->setState(stream.get()), kResultOk);
  }
  // Computed as right minus left and bottom minus top, so it holds for a rect with any origin. If
  // getSize fails, the rect stays zeroed and the result is {0, 0}.
  std::pair<int32_t, int32_t> size() {
    ViewRect r{};
    EXPECT_EQ(view_->getSize(&r), kResultOk);
    return {r.right - r.left, r.bottom - r.top};
  }

  OffscreenPlatform platform_;
  Instance inst_;
  IPtr<FakeFrame> frame_ = IPtr<FakeFrame>::adopt(new FakeFrame);
  IPtr<IPlugView> view_;
};

TEST_F(Vst3Editor, SizesBeforeAttachmentComeFromTheControllersWindowState) {
  ASSERT_TRUE(view_);
  EXPECT_EQ(size(), std::make_pair(1180, 760));
  EXPECT_EQ(view_->getSize(nullptr), kInvalidArgument);
  EXPECT_EQ(view_->checkSizeConstraint(nullptr), kInvalidArgument);
  EXPECT_EQ(view_->canResize(), kResultTrue);
  ViewRect proposed{10, 20, 10 + 1770, 20 + 760};
  ASSERT_EQ(view_->checkSizeConstraint(&proposed), kResultOk);
  EXPECT_EQ(proposed.left, 10);
  EXPECT_EQ(proposed.right - proposed.left, 1770);
  EXPECT_EQ(proposed.bottom - proposed.top, 1140) << "the width's candidate 1.5 wins";

  // Layout 1 is 1180 x 620 at scale 1.0, so 1.5 gives 1770 x 930. The view made earlier reports it
  // at once, without a window.
  restoreWindowState({1, 1.5f});
  EXPECT_EQ(size(), std::make_pair(1770, 930));
  EXPECT_EQ(window(), nullptr);
}

TEST_F(Vst3Editor, SizesBeforeAttachmentFollowTheSystemScale) {
  // This replaces the fixture's factory and scale until the test ends; being a local, it puts the
  // fixture's factory back before platform_ restores the one before that.
  OffscreenPlatform hiDpi(1.5f);
  // A second view is made under the new scale. With no window state restored, 1180 x 760 at 1.5
  // becomes 1770 x 1140.
  auto view = IPtr<IPlugView>::adopt(inst_.controller_->createView("editor"));
  ViewRect r{};
  ASSERT_EQ(view->getSize(&r), kResultOk);
  EXPECT_EQ(r.right, 1770);
  EXPECT_EQ(r.bottom, 1140);
}

// The match is exact: a different case or a trailing blank is refused, and a null type is answered
// rather than read.
TEST_F(Vst3Editor, OnlyTheX11EmbedPlatformTypeIsSupported) {
  const struct {
    const char* type;
    tresult answer;
  } cases[] = {{"X11EmbedWindowID", kResultTrue}, {"x11embedwindowid", kResultFalse}, {"X11EmbedWindowID ", kResultFalse},
               {"HWND", kResultFalse},            {"NSView", kResultFalse},           {"", kResultFalse},
               {nullptr, kResultFalse}};
  for (const auto& c : cases) {
    EXPECT_EQ(view_->isPlatformTypeSupported(c.type), c.answer) << (c.type ? c.type : "(null)");
  }
  EXPECT_EQ(view_->attached(kParent, "HWND"), kResultFalse);
  EXPECT_EQ(window(), nullptr) << "a refused type makes no window";
  EXPECT_EQ(view_->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(window(), nullptr) << "no parent window, no window";
}

// The take arrives while no window exists, so the controller has to keep it and hand it over on
// attachment. The take of one note has a count_ of 2, and its generation is the 9 sent with the
// message.
TEST_F(Vst3Editor, AttachmentShowsTheWindowWithTheControllersTakesAndSnapshot) {
  const Take take = vessin::testing::makeTake({{0, 1, 60}}, 4);
  auto message = HostMessage::make(kMessageTake);
  const std::vector<uint8_t> blob = writeTakeBlob(take);
  message->attributes().setBinary(kAttrTake, blob.data(), static_cast<uint32_t>(blob.size()));
  message->attributes().setInt(kAttrGeneration, 9);
  ASSERT_EQ(controller().notify(message.get()), kResultOk);

  ASSERT_EQ(attach(), kResultOk);
  ASSERT_NE(window(), nullptr);
  EXPECT_TRUE(platform_.last()->attached());
  EXPECT_EQ(platform_.last()->nativeParent(), kParent);
  EXPECT_EQ(window()->committedTake().count_, 2u);
  EXPECT_EQ(window()->committedTake().generation_, 9u);
  EXPECT_EQ(size(), std::make_pair(1180, 760));
}

TEST_F(Vst3Editor, APanelEditReachesTheHostAsBeginPerformsAndEnd) {
  ASSERT_EQ(attach(), kResultOk);
  const auto knob = vessin::testing::firstKnob(window()->panel());
  ASSERT_GE(knob.param, 0);
  // Drops whatever was logged up to here, so the count below covers the drag alone.
  inst_.handler_->log_.clear();
  vessin::testing::dragKnob(*platform_.last(), knob, 2);

  const std::vector<std::string>& log = inst_.handler_->log_;
  // One begin, a perform for each of the two moves, and one end. The release is at the position of
  // the second move and adds no perform of its own.
  ASSERT_EQ(log.size(), 4u);
  const std::string id = std::to_string(knob.param);
  EXPECT_EQ(log.front(), "begin " + id);
  // rfind with position 0 can match only at the start, so this is a prefix test; the value after
  // the id is left open.
  EXPECT_EQ(log[1].rfind("perform " + id + " ", 0), 0u) << log[1];
  EXPECT_EQ(log[2].rfind("perform " + id + " ", 0), 0u) << log[2];
  EXPECT_EQ(log.back(), "end " + id);
  // setParamNormalized came first: the controller holds the value and the panel shows it.
  const double value = inst_.controller_->getParamNormalized(static_cast<ParamID>(knob.param));
  EXPECT_EQ(log[2], "perform " + id + " " + std::to_string(value));
  EXPECT_DOUBLE_EQ(window()->panel().normalizedValue(knob.param), value);
}

// Uses the controller's window host directly, with no view attached. Words must match exactly, and
// each known word sends one message and no more.
TEST_F(Vst3Editor, CommandWordsSendTheirMessagesAndNothingElse) {
  const ui::WindowHost host = windowHost(&controller());
  const struct {
    const char* word;
    const char* message;  // null: nothing sent
  } cases[] = {{"tie", kMessageStepTie}, {"undo", kMessageUndo}, {"rest", kMessageStepRest}, {"back", kMessageStepBack},
               {"Undo", nullptr},        {"undo ", nullptr},    {"Tie", nullptr},          {"", nullptr},
               {"about", nullptr}};
  for (const auto& c : cases) {
    inst_.toProcessor_->ids_.clear();
    host.command_(c.word);
    if (c.message == nullptr) {
      EXPECT_TRUE(inst_.toProcessor_->ids_.empty()) << c.word;
    } else {
      EXPECT_EQ(inst_.toProcessor_->ids_, std::vector<std::string>{c.message}) << c.word;
    }
  }
}

TEST_F(Vst3Editor, AnEditedTakeTravelsAsABlob) {
  const Take take = vessin::testing::makeTake({{0, 1, 64}}, 2);
  inst_.toProcessor_->ids_.clear();
  windowHost(&controller()).editTake_(take);
  EXPECT_EQ(inst_.toProcessor_->ids_, std::vector<std::string>{kMessageEdit});
  // results_ holds the processor's answer to the message, so this fails if the blob was sent but
  // could not be read.
  EXPECT_EQ(inst_.toProcessor_->results_, std::vector<tresult>{kResultOk}) << "the processor read the blob";
}

// A refusal must leave the view's rect, the window's state and the controller's state alike, and
// must not mark the project dirty. The same request is then granted, to show that the refusal
// blocks nothing later and that one accepted change marks it dirty once.
TEST_F(Vst3Editor, AResizeTheHostRefusesLeavesEverythingAsItWas) {
  ASSERT_EQ(attach(), kResultOk);
  frame_->grant_ = false;
  const ViewRect before = editor().rect();
  EXPECT_FALSE(window()->applyWindowState({1, 1.0f}, true)) << "the compact layout refused";
  ASSERT_EQ(frame_->requests_.size(), 1u);
  EXPECT_EQ(frame_->requests_[0].right, 1180);
  EXPECT_EQ(frame_->requests_[0].bottom, 620);
  EXPECT_EQ(editor().rect().right, before.right);
  EXPECT_EQ(editor().rect().bottom, before.bottom);
  EXPECT_EQ(window()->requestedState(), (ui::WindowState{0, 1.0f}));
  EXPECT_EQ(controller().windowState(), (ui::WindowState{0, 1.0f}));
  EXPECT_EQ(inst_.handler_->dirty_, 0);

  frame_->grant_ = true;
  EXPECT_TRUE(window()->applyWindowState({1, 1.0f}, true));
  EXPECT_EQ(editor().rect().right, 1180);
  EXPECT_EQ(editor().rect().bottom, 620);
  EXPECT_EQ(size(), std::make_pair(1180, 620));
  EXPECT_EQ(controller().windowState(), (ui::WindowState{1, 1.0f})) << "the controller keeps the new state";
  EXPECT_EQ(inst_.handler_->dirty_, 1);
}

// A state restored with a size the host refuses: the window keeps what it shows, and the
// controller state saved next says so.
TEST_F(Vst3Editor, ARefusedRestoreSavesWhatTheWindowShows) {
  ASSERT_EQ(attach(), kResultOk);
  frame_->grant_ = false;
  restoreWindowState({1, 1.3f});
  ASSERT_EQ(frame_->requests_.size(), 1u);
  EXPECT_EQ(window()->requestedState(), (ui::WindowState{0, 1.0f}));
  EXPECT_EQ(controller().windowState(), (ui::WindowState{0, 1.0f}));
  auto saved = IPtr<MemoryStream>::adopt(new MemoryStream);
  ASSERT_EQ(inst_.controller_->getState(saved.get()), kResultOk);
  // Starts with values unlike the expected ones, so a decode that wrote nothing would be noticed.
  ui::WindowState inSaved{1, 1.5f};
  const std::vector<uint8_t>& bytes = saved->data_;
  ASSERT_TRUE(ui::decodeWindowState(bytes.data() + bytes.size() - ui::kWindowStateBytes, ui::kWindowStateBytes, inSaved));
  EXPECT_EQ(inSaved, (ui::WindowState{0, 1.0f}));
}

// Inside the host's resizeView for a new size the view is not resizable (a host like Ardour then
// takes the size as the view's own); asked again for the size granted last, and at any other
// time, it is.
TEST_F(Vst3Editor, TheViewIsOfFixedSizeOnlyWhileTheHostHandlesItsRequestForANewSize) {
  ASSERT_EQ(attach(), kResultOk);
  EXPECT_EQ(view_->canResize(), kResultTrue);
  ASSERT_TRUE(window()->applyWindowState({1, 1.0f}, true));
  ASSERT_TRUE(window()->applyWindowState({1, 1.0f}, true));  // the same size again
  // Two entries mean that the repeated size was put to the host as well, not dropped by the
  // window.
  EXPECT_EQ(frame_->resizableDuring_, (std::vector<bool>{false, true}));
  EXPECT_EQ(view_->canResize(), kResultTrue);
}

// Attaches directly instead of through attach(), which would set the frame.
TEST_F(Vst3Editor, WithoutAPlugFrameEveryResizeIsRefused) {
  ASSERT_EQ(view_->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_FALSE(window()->applyWindowState({0, 1.2f}, true));
  EXPECT_EQ(window()->requestedState().scale_, 1.0f);
}

// For 1300 x 900 the candidates are 1300 / 1180 = 1.102 and 900 / 760 = 1.184. The larger wins, so
// the height stays 900 and the width becomes 1397. The later 1298 x 836 is 1.1 times the base on
// both sides.
TEST_F(Vst3Editor, HostSizesGoToTheWindow) {
  ASSERT_EQ(attach(), kResultOk);
  ViewRect proposed{0, 0, 1300, 900};
  ASSERT_EQ(view_->checkSizeConstraint(&proposed), kResultOk);
  EXPECT_EQ(proposed.right, 1397);
  EXPECT_EQ(proposed.bottom, 900);
  ViewRect host{0, 0, 1298, 836};
  ASSERT_EQ(view_->onSize(&host), kResultOk);
  EXPECT_EQ(platform_.last()->pixelWidth(), 1298);
  EXPECT_EQ(editor().rect().right, 1298);
  EXPECT_NEAR(window()->drawScale(), 1.1f, 1e-4);
  EXPECT_NEAR(controller().windowState().scale_, 1.1f, 1e-4) << "a size the host chose becomes the user's scale";
}

TEST_F(Vst3Editor, ARestoredWindowStateIsOfferedToTheHostButNotReportedBack) {
  ASSERT_EQ(attach(), kResultOk);
  restoreWindowState({0, 1.0f});
  EXPECT_TRUE(frame_->requests_.empty()) << "the window's own state: nothing to do";

  restoreWindowState({0, 1.1f});
  ASSERT_EQ(frame_->requests_.size(), 1u);
  EXPECT_EQ(frame_->requests_[0].right, 1298);
  EXPECT_EQ(frame_->requests_[0].bottom, 836);
  EXPECT_EQ(window()->requestedState().scale_, 1.1f);
  EXPECT_EQ(inst_.handler_->dirty_, 0) << "windowChanged_ is not called for a restored state";
}

// The first two calls have no expectation of their own; they only have to return. The third goes
// through the controller, which passes the value on to the open view.
TEST_F(Vst3Editor, ParameterValuesReachTheWindowOnlyForPanelIds) {
  ASSERT_EQ(attach(), kResultOk);
  editor().setParam(54, 0.5);
  editor().setParam(-1, 0.5);
  ASSERT_EQ(inst_.controller_->setParamNormalized(vessin::filterCutoff, 0.25), kResultOk);
  EXPECT_DOUBLE_EQ(window()->panel().normalizedValue(vessin::filterCutoff), 0.25);
}

// The second attachment comes without removed() in between, so the view itself has to give up its
// first window.
TEST_F(Vst3Editor, AttachingTwiceReplacesTheWindowAndRemovalLeavesNone) {
  ASSERT_EQ(attach(), kResultOk);
  ASSERT_EQ(attach(), kResultOk);
  EXPECT_EQ(platform_.made(), 2u);
  ASSERT_NE(window(), nullptr);
  EXPECT_EQ(&window()->platform(), platform_.last());
  ASSERT_EQ(view_->removed(), kResultOk);
  EXPECT_EQ(window(), nullptr);
  // The controller forgot the view: pushes go nowhere.
  EXPECT_EQ(inst_.controller_->setParamNormalized(vessin::filterCutoff, 0.5), kResultOk);
}

// The view goes without removed(). If the controller still kept it, the parameter push below would
// reach a destroyed object.
TEST_F(Vst3Editor, AViewReleasedWhileAttachedLeavesTheController) {
  ASSERT_EQ(attach(), kResultOk);
  view_.reset();
  EXPECT_EQ(inst_.controller_->setParamNormalized(vessin::filterCutoff, 0.5), kResultOk);
}

TEST_F(Vst3Editor, TheWindowGetsTheRunLoopOfThePlugFrame) {
  // Must be set before attach(), because the frame is asked for the loop when the window is made.
  frame_->loop_ = IPtr<FakeRunLoop>::adopt(new FakeRunLoop);
  ASSERT_EQ(attach(), kResultOk);
  ui::HostRunLoop* loop = platform_.lastLoop();
  ASSERT_NE(loop, nullptr);
  CountingHandler handler;
  ASSERT_TRUE(loop->startTimer(&handler, 16));
  ASSERT_TRUE(loop->watchFd(&handler, 7));
  ASSERT_EQ(frame_->loop_->timerCount(16), 1u);
  ASSERT_EQ(frame_->loop_->fdHandlers_.size(), 1u);
  EXPECT_EQ(frame_->loop_->fdHandlers_[0].fd_, 7);
  // From here the fake host's loop acts, and the calls must come out at the handler: one timer
  // tick, and the descriptor number unchanged.
  frame_->loop_->fire(16);
  frame_->loop_->fdHandlers_[0].handler_->onFDIsSet(7);
  EXPECT_EQ(handler.timers, 1);
  EXPECT_EQ(handler.fds, std::vector<int>{7});
  // Both registrations end before handler, a local, goes out of scope; the host's loop must then
  // hold neither.
  loop->stopTimer();
  loop->unwatchFd();
  EXPECT_EQ(frame_->loop_->timerCount(), 0u);
  EXPECT_TRUE(frame_->loop_->fdHandlers_.empty());
}

TEST_F(Vst3Editor, WithoutAnyRunLoopTheWindowStillShows) {
  auto host = IPtr<FakeHostApp>::adopt(new FakeHostApp);
  // Set before the instance is made, so the plug-in never sees a run loop from the host context;
  // no frame is set either.
  host->offerRunLoop_ = false;
  Instance bare(host);
  auto view = IPtr<IPlugView>::adopt(bare.controller_->createView("editor"));
  ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  Editor& e = *static_cast<Editor*>(view.get());
  ASSERT_NE(e.panelWindow(), nullptr);
  CountingHandler handler;
  // The window still gets a loop object, not null, but one that refuses each registration with
  // false. It is this view's loop, as the fixture's own view was never attached.
  EXPECT_FALSE(platform_.lastLoop()->startTimer(&handler, 16));
  EXPECT_FALSE(platform_.lastLoop()->watchFd(&handler, 7));
  EXPECT_EQ(view->removed(), kResultOk);
}

}  // namespace
}  // namespace vessin::vst3::test
