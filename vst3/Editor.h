// The VST3 editor view: answers the host's size negotiation and, while the host has it attached
// to a parent window, owns the plug-in window. It builds the window's WindowHost (callbacks into
// the controller and the host's plug frame), feeds the window the takes and the display snapshot,
// passes on what the controller pushes later, and lends the window the host's run loop from the
// plug frame. [main-thread] throughout; no exception leaves it.
#pragma once

#include <functional>
#include <memory>

#include "engine/DisplaySnapshot.h"
#include "engine/Take.h"
#include "presetter/PresetterState.h"
#include "ui/window/PanelWindow.h"
#include "ui/window/WindowState.h"
#include "vst3/EditorLink.h"
#include "vst3/abi/RunLoop.h"
#include "vst3/base/PluginView.h"

namespace vessin::vst3 {

class Controller;

/// The host's Linux run loop as the window's HostRunLoop: one timer and one descriptor handler,
/// registered through a small handler object of ours that the host may keep beyond them.
class EditorRunLoop final : public ui::HostRunLoop {
 public:
  EditorRunLoop() = default;
  ~EditorRunLoop();
  EditorRunLoop(const EditorRunLoop&) = delete;
  EditorRunLoop& operator=(const EditorRunLoop&) = delete;

  /// The loop the next timer and handler go to (null: none); stops what runs on the old one.
  void setLoop(abi::IRunLoop* loop);
  bool startTimer(Handler* handler, int32_t periodMs) override;
  void stopTimer() override;
  bool watchFd(Handler* handler, int fd) override;
  void unwatchFd() override;

 private:
  class Bridge;
  IPtr<abi::IRunLoop> loop_;
  Bridge* timer_ = nullptr;  // one reference each while registered
  Bridge* fd_ = nullptr;
};

class Editor final : public PluginView, public EditorLink {
 public:
  using PresetterChanged = std::function<void(const ui::PresetterState&)>;
  using WindowChanged = std::function<void(const ui::WindowState&)>;

  /// A view of controller (referenced while the view lives) with no window; its rectangle is the
  /// size of *window at the system display scale.
  Editor(Controller* controller, const ui::PresetterState* presetter, PresetterChanged presetterChanged,
         const ui::WindowState* window, WindowChanged windowChanged);
  ~Editor() override;

  /// Only "X11EmbedWindowID", exactly.
  abi::tresult isPlatformTypeSupported(abi::FIDString type) override;
  /// The window's size (while the host handles a size the window asked for, the size on screen),
  /// or that of the controller's window state before the window exists.
  abi::tresult getSize(abi::ViewRect* size) override;
  /// A proposed size fitted to the window's size rules.
  abi::tresult checkSizeConstraint(abi::ViewRect* rect) override;
  /// Keeps the rectangle and sizes the window to it (the size on screen already: no work).
  abi::tresult onSize(abi::ViewRect* newSize) override;
  /// True, except while the host handles the view's own request for a new size: a host that
  /// resizes its frame for a resizable view as if the user had dragged it keeps the size it first
  /// gave the view as the smallest (Ardour), while for a view of fixed size it takes the new size
  /// as the view's own.
  abi::tresult canResize() override { return sizingItself_ ? abi::kResultFalse : abi::kResultTrue; }

  // EditorLink: what the controller pushes in.
  void setParam(int32_t id, double normalized) override;
  void setTakes(const Take& committed, const Take& recording) override;
  void setDisplaySnapshot(const TakeStatus& status, const AccentList& accents, const FollowLog& followLog) override;
  void setPresetterState(const ui::PresetterState& state) override;
  ui::WindowState setWindowState(const ui::WindowState& state) override;

  /// The window while attached, else null (tests).
  ui::PanelWindow* panelWindow() const { return panelWindow_.get(); }

 private:
  /// False (no window, nothing registered with the host) when the window cannot use the parent.
  bool attachedToParent() override;
  void removedFromParent() override;
  /// Asks the plug frame for a new view size (physical pixels); true when it granted it.
  bool requestResize(int width, int height);
  void deleteWindow();

  IPtr<Controller> controller_;
  const ui::PresetterState* presetter_;
  PresetterChanged presetterChanged_;
  const ui::WindowState* window_;
  WindowChanged windowChanged_;
  EditorRunLoop runLoop_;  // outlives the window, which unregisters from it
  bool sizingItself_ = false;       // inside the plug frame's resizeView for a new size
  int32_t grantedWidth_ = 0;        // the size of the last request the plug frame granted
  int32_t grantedHeight_ = 0;
  std::unique_ptr<ui::PanelWindow> panelWindow_;
  DisplaySnapshot snapshot_;
  Take take_;
  Take recording_;
};

/// The window's host callbacks that reach the controller: getParam_, editParam_, command_ and
/// editTake_ (the others stay empty).
ui::WindowHost windowHost(Controller* controller);

}  // namespace vessin::vst3
