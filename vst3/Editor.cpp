/*
 * Places the plug-in window inside a parent given by the host and connects it to the controller,
 * the plug frame and the host's run loop. On attachment the view registers with the controller,
 * which fills its copies of the takes and snapshot; it then builds the callbacks, selects a run
 * loop, creates the window and hands it those copies before attaching it. Later pushes update the
 * open window directly. Size changes travel from window to host through requestResize and from
 * host to window through onSize. Teardown deletes the window while the run loop is still set,
 * because the window unregisters through it.
 */
#include "vst3/Editor.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/TakeBlob.h"
#include "params/ParamTable.h"
#include "ui/window/WindowSizes.h"
#include "vst3/Controller.h"
#include "vst3/Protocol.h"
#include "vst3/base/Timer.h"

namespace vessin::vst3 {

// ---- the run loop -------------------------------------------------------------------------------

// What the host calls: forwards to the window's handler until cut off. The host may hold its
// reference beyond unregistering, so the window never depends on the bridge going away.
class EditorRunLoop::Bridge final : public RefCounted, public abi::ITimerHandler, public abi::IEventHandler {
 public:
  explicit Bridge(Handler* handler) : handler_(handler) {}
  VESSIN_VST3_REFCOUNT
  abi::tresult queryInterface(const char* iid, void** obj) override {
    if (obj == nullptr) return abi::kInvalidArgument;
    // Both handler interfaces derive from FUnknown, so that request is answered through
    // ITimerHandler every time; COM-style identity needs one and the same pointer.
    if (answer<abi::ITimerHandler>(this, iid, obj) || answer<abi::IEventHandler>(this, iid, obj) ||
        answer<abi::FUnknown, abi::ITimerHandler>(this, iid, obj))
      return abi::kResultOk;
    return noInterface(obj);
  }
  void onTimer() override {
    if (handler_ != nullptr) handler_->onHostTimer();
  }
  void onFDIsSet(abi::FileDescriptor fd) override {
    if (handler_ != nullptr) handler_->onHostFd(fd);
  }
  // After this, a late call from the host finds a null handler and does nothing.
  void cutOff() { handler_ = nullptr; }

 private:
  Handler* handler_;
};

EditorRunLoop::~EditorRunLoop() {
  // The bridges are raw pointers, so they must be unregistered and released here, while loop_
  // still exists.
  stopTimer();
  unwatchFd();
}

void EditorRunLoop::setLoop(abi::IRunLoop* loop) {
  // Setting the same loop again keeps a running timer and descriptor watch alive.
  if (loop == loop_.get()) return;
  // Both must stop before loop_ changes, or the unregistering would go to the new loop, which
  // never knew these bridges.
  stopTimer();
  unwatchFd();
  loop_ = loop;
}

bool EditorRunLoop::startTimer(Handler* handler, int32_t periodMs) {
  // The previous timer stops first, so even a call that then returns false leaves no timer
  // running.
  stopTimer();
  if (!loop_ || handler == nullptr || periodMs <= 0) return false;
  auto* bridge = new Bridge(handler);
  if (loop_->registerTimer(bridge, static_cast<abi::TimerInterval>(periodMs)) != abi::kResultOk) {
    // A refused bridge is released at once and never stored, so stopTimer will not unregister
    // something the host did not accept.
    bridge->release();
    return false;
  }
  timer_ = bridge;
  return true;
}

void EditorRunLoop::stopTimer() {
  // The member is emptied first, so a nested call finds nothing and cannot release the bridge
  // twice.
  Bridge* bridge = std::exchange(timer_, nullptr);
  if (bridge == nullptr) return;
  // Cutting off comes before unregistering so that a tick during or after that call no longer
  // reaches the handler. The release below gives up just our own reference.
  bridge->cutOff();
  if (loop_) loop_->unregisterTimer(bridge);
  bridge->release();
}

bool EditorRunLoop::watchFd(Handler* handler, int fd) {
  unwatchFd();
  // Descriptor 0 is valid, so only negative numbers are refused.
  if (!loop_ || handler == nullptr || fd < 0) return false;
  auto* bridge = new Bridge(handler);
  if (loop_->registerEventHandler(bridge, fd) != abi::kResultOk) {
    bridge->release();
    return false;
  }
  fd_ = bridge;
  return true;
}

void EditorRunLoop::unwatchFd() {
  // The same order as in stopTimer. The descriptor has its own bridge, so ending the watch leaves
  // the timer running.
  Bridge* bridge = std::exchange(fd_, nullptr);
  if (bridge == nullptr) return;
  bridge->cutOff();
  if (loop_) loop_->unregisterEventHandler(bridge);
  bridge->release();
}

// ---- the window's host --------------------------------------------------------------------------

ui::WindowHost windowHost(Controller* controller) {
  ui::WindowHost host;
  // The callbacks hold a plain pointer, so the controller must outlive the window that uses them.
  // Editor ensures this by keeping a reference and deleting its window before that reference goes.
  host.getParam_ = [controller](ParamId id) { return controller->getParamNormalized(static_cast<abi::ParamID>(id)); };
  host.editParam_ = [controller](ParamId id, double value, ui::Panel::Gesture gesture) {
    const auto pid = static_cast<abi::ParamID>(id);
    // VST3 expects performEdit between beginEdit and endEdit for the same parameter, so the
    // panel's three gesture phases map to them one to one.
    switch (gesture) {
      case ui::Panel::begin:
        controller->beginEdit(pid);
        break;
      case ui::Panel::perform:
        // The controller echoes the value it now holds back into the window.
        controller->setParamNormalized(pid, value);
        controller->performEdit(pid, value);
        break;
      case ui::Panel::end:
        controller->endEdit(pid);
        break;
      default:
        break;
    }
  };
  host.command_ = [controller](const std::string& word) {
    static constexpr std::pair<const char*, const char*> kWords[] = {
        {"tie", kMessageStepTie}, {"undo", kMessageUndo}, {"rest", kMessageStepRest}, {"back", kMessageStepBack}};
    // The comparison is by text; a word not in the table sends nothing.
    for (const auto& [command, message] : kWords) {
      if (word == command) {
        controller->sendMessageId(message);
        return;
      }
    }
  };
  host.editTake_ = [controller](const Take& take) {
    IPtr<abi::IMessage> message = controller->allocateMessage();
    // Without a message the edit is dropped. The view's take_ is not changed here in any case; it
    // changes when the controller pushes a take through setTakes.
    if (!message) return;
    message->setMessageID(kMessageEdit);
    const std::vector<uint8_t> blob = writeTakeBlob(take);
    message->getAttributes()->setBinary(kAttrTake, blob.data(), static_cast<uint32_t>(blob.size()));
    controller->sendMessage(message.get());
  };
  return host;
}

// ---- the view -----------------------------------------------------------------------------------

Editor::Editor(Controller* controller, const ui::PresetterState* presetter, PresetterChanged presetterChanged,
               const ui::WindowState* window, WindowChanged windowChanged)
    : controller_(controller),
      presetter_(presetter),
      presetterChanged_(std::move(presetterChanged)),
      window_(window),
      windowChanged_(std::move(windowChanged)) {
  int32_t width = 0, height = 0;
  window_->pixelSize(ui::systemScale(), width, height);
  rect_ = {0, 0, width, height};
}

Editor::~Editor() {
  // The window goes first because its callbacks use this view and the controller. This also covers
  // a view destroyed without having been removed.
  deleteWindow();
  if (controller_) controller_->editorDestroyed(this);
}

abi::tresult Editor::isPlatformTypeSupported(abi::FIDString type) {
  if (type != nullptr && std::strcmp(type, abi::kPlatformTypeX11EmbedWindowID) == 0) return abi::kResultTrue;
  return abi::kResultFalse;
}

abi::tresult Editor::getSize(abi::ViewRect* size) {
  if (size == nullptr) return abi::kInvalidArgument;
  int32_t width = 0, height = 0;
  // An open window reports its own size; before that the system display scale stands in. The
  // standard layout at user scale 1.25 on a display scale of 2.0 gives 1180 x 1.25 x 2 = 2950 by
  // 760 x 1.25 x 2 = 1900.
  if (panelWindow_) {
    panelWindow_->pixelSize(width, height);
  } else {
    window_->pixelSize(ui::systemScale(), width, height);
  }
  *size = {0, 0, width, height};
  return abi::kResultOk;
}

abi::tresult Editor::checkSizeConstraint(abi::ViewRect* rect) {
  if (rect == nullptr) return abi::kInvalidArgument;
  int32_t width = rect->right - rect->left;
  int32_t height = rect->bottom - rect->top;
  if (panelWindow_) {
    panelWindow_->fitSize(width, height);
  } else {
    window_->fitSize(ui::systemScale(), width, height);
  }
  // The top-left corner stays where the host put it: with left at 10 and a fitted width of 1180,
  // right becomes 1190.
  rect->right = rect->left + width;
  rect->bottom = rect->top + height;
  return abi::kResultOk;
}

abi::tresult Editor::onSize(abi::ViewRect* newSize) {
  return guarded([&]() -> abi::tresult {
    const abi::tresult result = PluginView::onSize(newSize);
    if (panelWindow_ && newSize != nullptr)
      panelWindow_->setPixelSize(newSize->right - newSize->left, newSize->bottom - newSize->top);
    return result;
  });
}

bool Editor::attachedToParent() {
  // The controller pushes its snapshot and both takes, which land in the copies here.
  controller_->editorAttached(this);
  // With no system window to build in, the view still counts as attached and keeps receiving
  // pushes into its copies.
  if (systemWindow() == nullptr) return true;
  try {
    ui::WindowHost host = windowHost(controller_.get());
    // Both states are read through the controller's pointers at this moment, so a state loaded
    // since the view was created is included.
    host.presetter_ = *presetter_;
    host.presetterChanged_ = presetterChanged_;
    host.window_ = *window_;
    host.windowChanged_ = windowChanged_;
    host.requestResize_ = [this](int width, int height) { return requestResize(width, height); };
    // A processor without a timer of its own sends takes and snapshots when asked: the window's
    // timer, on the plug frame's run loop, asks at every tick.
    if (controller_->processorNeedsPolls()) {
      host.tick_ = [controller = controller_.get()] { controller->pollProcessor(); };
    }
    // A window left from before must go while runLoop_ still has the loop it registered with.
    deleteWindow();
    // The run loop comes with the plug frame; a host that offers it only with its context still counts.
    IPtr<abi::IRunLoop> loop = IPtr<abi::IRunLoop>::query(plugFrame());
    if (!loop) loop = findRunLoop(controller_->hostContext());
    runLoop_.setLoop(loop.get());
    std::string error;
    panelWindow_ = ui::PanelWindow::create(std::move(host), ui::makePlatformWindow(&runLoop_), error);
    if (panelWindow_) {
      panelWindow_->setTakes(take_, recording_);
      panelWindow_->setDisplaySnapshot(snapshot_.status_, snapshot_.accents_, snapshot_.followLog_);
      if (panelWindow_->attach(systemWindow())) {
        // The opening size counts as granted, so the first request is compared with it.
        panelWindow_->pixelSize(grantedWidth_, grantedHeight_);
        return true;
      }
    }
  } catch (...) {
    // Out of memory while building the window: the view stays without one.
  }
  // A parent that names no window, or one already gone: nothing stays behind.
  deleteWindow();
  // This follows deleteWindow, as the window may still need the loop to unregister. The next call
  // undoes the registration made at the top.
  runLoop_.setLoop(nullptr);
  controller_->editorRemoved(this);
  return false;
}

void Editor::removedFromParent() {
  deleteWindow();
  controller_->editorRemoved(this);
}

void Editor::deleteWindow() {
  // Removal, failed attachment and destruction all come through here, so having no window is a
  // normal case.
  if (!panelWindow_) return;
  panelWindow_->detach();
  panelWindow_.reset();
}

bool Editor::requestResize(int width, int height) {
  abi::ViewRect rect{0, 0, width, height};
  abi::IPlugFrame* frame = plugFrame();
  if (frame == nullptr) return false;
  // Asking again for the size granted last (the host's frame did not follow it) leaves the view
  // resizable, so that such a host resizes its frame this time.
  struct Sizing {
    // The destructor clears the flag when the block below ends, even if resizeView throws.
    Sizing(bool& flag, bool value) : flag_(flag) { flag_ = value; }
    ~Sizing() { flag_ = false; }
    Sizing(const Sizing&) = delete;
    Sizing& operator=(const Sizing&) = delete;
    bool& flag_;
  };
  abi::tresult result = abi::kResultFalse;
  {
    // The flag must be set before resizeView, since the host may call canResize from inside it.
    // With 1180 x 760 granted, a request for 1475 x 950 makes canResize answer false; asking for
    // 1180 x 760 again leaves it true.
    const Sizing sizing(sizingItself_, width != grantedWidth_ || height != grantedHeight_);
    result = frame->resizeView(this, &rect);
  }
  // After a refusal the granted size is unchanged, so a retry still counts as a new size.
  if (result != abi::kResultOk) return false;
  rect_ = rect;
  grantedWidth_ = width;
  grantedHeight_ = height;
  return true;
}

// ---- what the controller pushes in --------------------------------------------------------------

void Editor::setParam(int32_t id, double normalized) {
  // Nothing is stored when no window is open: a window reads parameter values from the controller
  // through getParam_. The id check must precede the cast to ParamId.
  if (!isParamId(id) || !panelWindow_) return;
  try {
    panelWindow_->setParam(static_cast<ParamId>(id), normalized);
  } catch (...) {
  }
}

void Editor::setTakes(const Take& committed, const Take& recording) {
  try {
    // The copies are kept even without a window, for attachedToParent to hand to the next one.
    take_ = committed;
    recording_ = recording;
    if (panelWindow_) panelWindow_->setTakes(committed, recording);
  } catch (...) {
  }
}

void Editor::setDisplaySnapshot(const TakeStatus& status, const AccentList& accents, const FollowLog& followLog) {
  snapshot_.status_ = status;
  snapshot_.accents_ = accents;
  snapshot_.followLog_ = followLog;
  try {
    if (panelWindow_) panelWindow_->setDisplaySnapshot(status, accents, followLog);
  } catch (...) {
  }
}

void Editor::setPresetterState(const ui::PresetterState& state) {
  try {
    // No copy is needed here, because presetter_ points at the controller's own state, which is
    // updated before this call.
    if (panelWindow_) panelWindow_->setPresetterState(state);
  } catch (...) {
  }
}

ui::WindowState Editor::setWindowState(const ui::WindowState& state) {
  try {
    if (panelWindow_) panelWindow_->setWindowState(state);
  } catch (...) {
  }
  // With a window open, the caller gets the state that window asks for, which it should keep in
  // place of the one passed in.
  return panelWindow_ ? panelWindow_->requestedState() : state;
}

}  // namespace vessin::vst3
