// The platform window: what a GUI toolkit gives the plug-in window, behind an interface of our own.
// PanelWindow (ui/window/PanelWindow.h) is its one client. An implementation provides a window frame
// with draw, resize, mouse, keyboard and text-input callbacks, one child frame (the layer) that
// covers the window, ignores the mouse and is redrawn on its own, a periodic timer, redraw and
// keyboard-focus requests, the mouse cursor, the native size and display scale, and a monotonic
// clock. Two implementations: OffscreenWindow (ui/platform/OffscreenWindow.h: a cairo image surface whose
// events, clock and timer ticks the caller injects; tests and the render tool) and X11Window
// (ui/platform/X11Window.h: an X11 child of the host's window, driven by the host's run loop).
//
// Thread contract: everything here runs on the host's main (UI) thread. Callbacks into the
// client are made synchronously from that thread and never while another callback runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vessin::ui {

class Canvas;

/// Mouse cursor shapes the window uses (the numbers are the window's own cursor codes).
enum class MouseCursor : int32_t { arrow = 1, resizeBottomRight = 11 };

/// Modifier bits of mouse and key events.
inline constexpr uint32_t kModifierShift = 0x1;
inline constexpr uint32_t kModifierControl = 0x2;
inline constexpr uint32_t kModifierAlt = 0x4;
inline constexpr uint32_t kModifierCommand = 0x10;  ///< the platform's command (super) key

/// Key codes: printable ASCII keys are their character codes; the editing keys have these.
inline constexpr int32_t kKeyBackspace = 8;
inline constexpr int32_t kKeyDelete = 0x40000014;  ///< the Delete key, which takes back a character like Backspace
inline constexpr int32_t kKeyEnter = 10;
inline constexpr int32_t kKeyReturn = 0x40000020;
inline constexpr int32_t kKeyKeypadEnter = 0x40000066;
inline constexpr int32_t kKeyEscape = 27;

/// A pointer event in window coordinates (logical pixels, origin top left).
struct PointerEvent {
  float x = 0;
  float y = 0;
  int32_t clickCount = 1;  ///< 2 or more for a double click
  uint32_t modifiers = 0;
};

/// A key press.
struct KeyEvent {
  int32_t keyCode = 0;
  uint32_t modifiers = 0;
};

class PlatformWindow {
 public:
  /// The window frame's callbacks (implemented by PanelWindow). An implementation driven by a
  /// host's run loop must not let an exception from a callback cross into the host.
  class Client {
   public:
    /// Draws the whole window; the canvas is in logical pixels, its scale set to the display scale.
    virtual void draw(Canvas& canvas) = 0;
    /// The frame's size changed (after attach and every setPixelSize).
    virtual void resized() = 0;
    virtual void mouseDown(const PointerEvent& e) = 0;
    virtual void mouseUp(const PointerEvent& e) = 0;
    /// The pointer moved with no button held.
    virtual void mouseMove(const PointerEvent& e) = 0;
    /// The pointer moved with the button held since a mouseDown.
    virtual void mouseDrag(const PointerEvent& e) = 0;
    /// True when the key was used; unused keys go back to the host.
    virtual bool keyPress(const KeyEvent& e) = 0;
    /// True while typed text should arrive through textInput rather than as key presses.
    virtual bool receivesTextInput() = 0;
    virtual void textInput(const std::string& utf8) = 0;
    /// The periodic timer fired.
    virtual void timerCallback() = 0;

   protected:
    ~Client() = default;
  };

  /// The layer's drawing (the child frame above the window frame).
  class Layer {
   public:
    /// Draws the layer over the window; transparent where it draws nothing.
    virtual void draw(Canvas& canvas) = 0;

   protected:
    ~Layer() = default;
  };

  virtual ~PlatformWindow() = default;

  /// Installs the window frame's callbacks and the layer (either may be null to detach them).
  virtual void setClient(Client* client) = 0;
  virtual void setLayer(Layer* layer) = 0;
  /// The layer's bounds in window coordinates (logical pixels).
  virtual void setLayerBounds(float x, float y, float width, float height) = 0;

  /// Shows the window as a child of the host's native window, logicalWidth x logicalHeight
  /// logical pixels (multiplied by the native window's display scale); then Client::resized.
  /// False when the parent cannot be used: then nothing is shown and nothing stays registered
  /// with the host's run loop.
  virtual bool attach(void* nativeParent, float logicalWidth, float logicalHeight) = 0;
  /// Takes the window out of the host's window (before it is deleted); no callbacks afterwards.
  /// Also after the host destroyed its window, and ours with it.
  virtual void detach() = 0;
  /// True between a successful attach and detach.
  virtual bool attached() const = 0;
  /// Sets the frame's size in physical pixels (resizing the native window when there is one);
  /// then Client::resized. The size the frame has already does nothing at all.
  virtual void setPixelSize(int32_t width, int32_t height) = 0;
  /// The frame's size in physical pixels.
  virtual int32_t pixelWidth() const = 0;
  virtual int32_t pixelHeight() const = 0;
  /// The frame's size in logical pixels.
  virtual float logicalWidth() const = 0;
  virtual float logicalHeight() const = 0;
  /// Whether the host shows the window (true from construction). While it is hidden nothing is
  /// drawn; redraw requests wait, and showing it again draws what changed meanwhile.
  virtual void setShown(bool shown) = 0;
  /// Physical pixels per logical pixel of the native window (1.0 before attach).
  virtual float displayScale() const = 0;

  /// Asks for the window (frame and layer) to be drawn again; ignored while the window is not
  /// visible or a redraw is already pending.
  virtual void requestRedraw() = 0;
  /// Asks for the layer alone to be drawn again, on the same terms.
  virtual void requestLayerRedraw() = 0;
  /// Asks the host for keyboard focus. The window hands it back to the window that had it once
  /// the client stops taking text input (Client::receivesTextInput turns false).
  virtual void requestKeyboardFocus() = 0;
  /// Whether key presses and text input reach the client at all.
  virtual void setAcceptsKeystrokes(bool accepts) = 0;
  virtual void setMouseCursor(MouseCursor cursor) = 0;

  /// Starts (or restarts) the periodic timer; Client::timerCallback runs every periodMs. A window
  /// driven by a host's run loop runs it only while attached.
  virtual void startTimer(int32_t periodMs) = 0;
  virtual void stopTimer() = 0;

  /// Seconds of a monotonic clock.
  virtual double now() const = 0;
};

/// The host's run loop as a plug-in wrapper offers it to an embedded window: one periodic timer
/// and one watched file descriptor, whose calls the wrapper forwards to the handler. Without them
/// the window still shows and answers every call; it just is not animated. [main-thread]
class HostRunLoop {
 public:
  class Handler {
   public:
    /// The timer fired.
    virtual void onHostTimer() = 0;
    /// The watched descriptor is readable (or in error).
    virtual void onHostFd(int fd) = 0;

   protected:
    ~Handler() = default;
  };

  /// Calls handler->onHostTimer every periodMs until stopTimer; false when the host has no timer.
  virtual bool startTimer(Handler* handler, int32_t periodMs) = 0;
  virtual void stopTimer() = 0;
  /// Calls handler->onHostFd whenever fd is readable until unwatchFd; false when the host cannot.
  virtual bool watchFd(Handler* handler, int fd) = 0;
  virtual void unwatchFd() = 0;

 protected:
  ~HostRunLoop() = default;
};

/// The platform window a wrapper embeds in its host (an X11 child window), driven by loop (null:
/// no timer and no event handler). [main-thread]
std::unique_ptr<PlatformWindow> makePlatformWindow(HostRunLoop* loop = nullptr);
/// The system display scale before any window exists: Xft.dpi / 96 when the X resource is set,
/// else 1.0; 1.0 when no display is reachable. [main-thread]
float platformSystemScale();

/// What makePlatformWindow and platformSystemScale answer. Tests replace it (the off-screen window
/// and a fixed scale) to drive the wrappers without a display.
struct PlatformFactory {
  std::unique_ptr<PlatformWindow> (*makeWindow_)(HostRunLoop* loop) = nullptr;  ///< null: the X11 window
  float (*systemScale_)() = nullptr;                                           ///< null: the X11 scale
};
/// [main-thread] Installs factory; returns the one it replaces.
PlatformFactory setPlatformFactory(PlatformFactory factory);

}  // namespace vessin::ui
