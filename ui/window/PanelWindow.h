// The instrument's window, one class for both plug-in formats. A wrapper fills a WindowHost with
// callbacks into itself and the two persisted window-side states, constructs the window with it
// and a platform window (ui/platform/PlatformWindow.h), attaches it to the host's native window and deletes
// it when the host closes the editor. The window owns what it shows: the Panel read from one of the
// two embedded layouts, the RingLayer that draws the sequence ring or the step roll, the presetter,
// the play-position clock, copies of the last snapshot and of the committed and recording takes,
// and the live view model. It turns panel gestures into parameter edits, routes panel words to the
// presetter, the layout switch, the about box or the take recorder, edits takes in the step roll
// and keeps the window's size rules. It reaches its wrapper only through its WindowHost.
//
// Thread contract: every operation, every callback it makes and every platform callback it takes
// runs on the host's main (UI) thread. No locks, no atomics.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/DisplaySnapshot.h"
#include "engine/Take.h"
#include "params/ParamTable.h"
#include "presetter/PresetterState.h"
#include "ui/panel/LiveView.h"
#include "ui/panel/Panel.h"
#include "ui/platform/PlatformWindow.h"
#include "ui/window/PlayheadClock.h"
#include "ui/window/Presetter.h"
#include "ui/window/WindowState.h"

namespace vessin::ui {

/// Everything a wrapper hands to the window, by value. getParam_, editParam_, command_ and
/// editTake_ are called without testing them, so a wrapper must set all four; the other function
/// objects may be empty (an empty requestResize_ refuses every resize).
struct WindowHost {
  std::function<double(ParamId)> getParam_;                        ///< current normalised value
  std::function<void(ParamId, double, Panel::Gesture)> editParam_;  ///< one stage of an edit
  std::function<void(const std::string&)> command_;                ///< "tie", "undo", "rest", "back", ...
  std::function<void(const Take&)> editTake_;                      ///< a take edited in the step roll
  std::function<void()> tick_;                                     ///< every timer tick
  PresetterState presetter_;                                       ///< the selection to start with
  std::function<void(const PresetterState&)> presetterChanged_;
  WindowState window_;                                             ///< the layout and scale to start with
  std::function<void(const WindowState&)> windowChanged_;          ///< the user changed them
  std::function<bool(int, int)> requestResize_;                    ///< physical pixels; true when granted
};

class PanelWindow final : private PlatformWindow::Client {
 public:
  /// The window timer's period.
  static constexpr int32_t kTimerPeriodMs = 16;

  /// Builds the window on the platform's default window (makePlatformWindow).
  explicit PanelWindow(WindowHost host);
  /// Builds the window on a given platform window. Throws PanelError when the panel description
  /// cannot be read and passes on any failure of making the presetter; nothing is left behind.
  PanelWindow(WindowHost host, std::unique_ptr<PlatformWindow> platform);
  /// The same without exceptions, for the wrappers' host interfaces: null and the reason in error
  /// when the window cannot be built.
  static std::unique_ptr<PanelWindow> create(WindowHost host, std::unique_ptr<PlatformWindow> platform,
                                             std::string& error) noexcept;
  /// Ends an edit left open by a drag, stops the timer and leaves the platform window.
  ~PanelWindow();
  PanelWindow(const PanelWindow&) = delete;
  PanelWindow& operator=(const PanelWindow&) = delete;

  // ---- attaching and sizing -------------------------------------------------------------------
  /// Shows the window as a child of the host's native window at the requested layout and scale;
  /// false when the platform window cannot use that parent.
  bool attach(void* nativeParent);
  /// Takes the window out of the host's native window; the wrapper does this before deleting it.
  void detach();
  /// The native window's display scale when attached, else systemScale().
  float dpiScale() const;
  /// The requested size in physical pixels (VST3 getSize, CLAP get_size); while the host handles
  /// a size the window asked for, the size on screen.
  void pixelSize(int32_t& width, int32_t& height) const;
  /// A host's proposed size fitted to the requested layout (VST3 checkSizeConstraint, CLAP adjust_size).
  void fitSize(int32_t& width, int32_t& height) const;
  /// The host resized the view (VST3 onSize, CLAP set_size). The size on screen already does
  /// nothing at all.
  void setPixelSize(int32_t width, int32_t height);
  /// Asks the host for the size of state; on a refusal everything returns to the old state and
  /// false is returned. A host that grants the size without setting it leaves it to the window.
  /// windowChanged_ is called only for a granted change with notify set.
  bool applyWindowState(const WindowState& state, bool notify);
  /// A state restored by the wrapper: offered to the host, not reported back.
  void setWindowState(const WindowState& state);
  /// The layout and scale the window asks for.
  const WindowState& requestedState() const { return requested_; }
  /// The host shows (CLAP show) or hides (CLAP hide) the window; nothing is drawn while hidden.
  void setShown(bool shown) { platform_->setShown(shown); }

  // ---- what the wrapper pushes in ---------------------------------------------------------------
  void setDisplaySnapshot(const TakeStatus& status, const AccentList& accents, const FollowLog& log);
  void setTakes(const Take& committed, const Take& recording);
  void setPresetterState(const PresetterState& state);
  /// Ids outside 0..53 are ignored.
  void setParam(ParamId id, double normalized);

  // ---- read access (tests, the render tool) ---------------------------------------------------
  const Panel& panel() const { return panel_; }
  PlatformWindow& platform() { return *platform_; }
  const LiveView& liveModel() const { return liveModel_; }
  const PlayheadClock& clock() const { return clock_; }
  uint8_t appliedLayout() const { return appliedLayout_; }
  float drawScale() const { return drawScale_; }
  const Take& committedTake() const { return committedTake_; }

 private:
  /// The child frame that draws the ring or the roll (and the overlays above it) at its own rate.
  class RingLayer final : public PlatformWindow::Layer {
   public:
    RingLayer(Panel* panel, const float* drawScale) : panel_(panel), drawScale_(drawScale) {}
    void draw(Canvas& canvas) override;

   private:
    Panel* panel_;
    const float* drawScale_;
  };

  // PlatformWindow::Client
  void draw(Canvas& canvas) override;
  void resized() override;
  void mouseDown(const PointerEvent& e) override;
  void mouseUp(const PointerEvent& e) override;
  void mouseMove(const PointerEvent& e) override;
  void mouseDrag(const PointerEvent& e) override;
  bool keyPress(const KeyEvent& e) override;
  bool receivesTextInput() override;
  void textInput(const std::string& utf8) override;
  void timerCallback() override;

  void wirePanel();
  void routeCommand(const std::string& word);
  /// Reads the layout's description into the panel; false (panel unchanged) when it cannot be read.
  bool switchLayout(uint8_t layout);
  /// requestResize_ with the handshake's marks set; true when granted.
  bool askHost(int32_t width, int32_t height, const WindowState& shown);
  /// The layer over the whole window and the draw scale for the applied layout; false while the
  /// window has no size.
  bool fitPanelToWindow();
  /// A size the host chose becomes the user's scale.
  void adoptHostScale();
  bool settling() const;
  /// When the settling time after a granted size is over: a host that set another size meanwhile
  /// is asked once more, and what it shows then counts as the host's choice.
  void settle();
  bool inScaleCorner(float x, float y) const;
  /// A move of the scale drag to (x, y), window coordinates.
  void dragScale(float x, float y);
  void refreshLive();
  bool rollClick(float x, float y);
  void requestRedraw() { platform_->requestRedraw(); }

  std::unique_ptr<PlatformWindow> platform_;  ///< first in, last out: it outlives every callback
  WindowHost windowHost_;
  WindowState requested_;
  uint8_t appliedLayout_ = 0;
  int32_t pendingLayout_ = -1;
  float drawScale_ = 1.0f;
  bool scaleDrag_ = false;
  bool cornerHover_ = false;
  std::array<float, 2> dragStart_ = {0, 0};
  float dragStartScale_ = 1.0f;
  bool resizePending_ = false;        ///< inside requestResize_
  bool hostSizedInRequest_ = false;   ///< the host set a size while the request was pending
  WindowState pendingFrom_;           ///< what was shown before the pending request
  double settleUntil_ = -1;           ///< end of the settling time after a granted size; -1 none
  Panel panel_;
  std::unique_ptr<RingLayer> ringLayer_;
  std::unique_ptr<Presetter> ownedPresetter_;
  PlayheadClock clock_;
  Panel::EditSink editSink_;
  std::vector<std::string> statusCache_;
  std::vector<std::string> liveTextCache_;
  int32_t rollPage_ = -1;
  int32_t rollPageState_ = 0;
  DisplaySnapshot snapshotCopy_;
  Take committedTake_;
  Take recordingTake_;
  uint64_t takeBase_ = 0;  ///< generation of the last committed take pushed in; the window's edits rest on it
  LiveView liveModel_;
};

}  // namespace vessin::ui
