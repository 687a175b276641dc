// The off-screen platform window: the window frame and its layer drawn into cairo image surfaces
// and composited, with the events, the clock and the timer ticks injected by the caller. Tests
// drive a PanelWindow through it as a user would; the render tool uses it to draw states to PNGs.
// [main-thread] like every platform window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/platform/PlatformWindow.h"

struct _cairo_surface;

namespace vessin::ui {

class OffscreenWindow final : public PlatformWindow {
 public:
  OffscreenWindow();
  ~OffscreenWindow() override;
  OffscreenWindow(const OffscreenWindow&) = delete;
  OffscreenWindow& operator=(const OffscreenWindow&) = delete;

  // ---- PlatformWindow -------------------------------------------------------------------------
  void setClient(Client* client) override { client_ = client; }
  void setLayer(Layer* layer) override { layer_ = layer; }
  void setLayerBounds(float x, float y, float width, float height) override;
  bool attach(void* nativeParent, float logicalWidth, float logicalHeight) override;
  void detach() override;
  bool attached() const override { return attached_; }
  void setPixelSize(int32_t width, int32_t height) override;
  int32_t pixelWidth() const override { return pixelWidth_; }
  int32_t pixelHeight() const override { return pixelHeight_; }
  float logicalWidth() const override { return static_cast<float>(pixelWidth_) / scale_; }
  float logicalHeight() const override { return static_cast<float>(pixelHeight_) / scale_; }
  float displayScale() const override { return attached_ ? scale_ : 1.0f; }
  void setShown(bool shown) override { shown_ = shown; }
  void requestRedraw() override;
  void requestLayerRedraw() override;
  void requestKeyboardFocus() override { ++focusRequests_; }
  void setAcceptsKeystrokes(bool accepts) override { acceptsKeystrokes_ = accepts; }
  void setMouseCursor(MouseCursor cursor) override { cursor_ = cursor; }
  void startTimer(int32_t periodMs) override { timerPeriodMs_ = periodMs; }
  void stopTimer() override { timerPeriodMs_ = 0; }
  double now() const override { return now_; }

  // ---- driving it -----------------------------------------------------------------------------
  /// The display scale of the (imagined) native window; used from the next attach on.
  void setNativeScale(float scale);
  /// Sets the monotonic clock.
  void setTime(double seconds) { now_ = seconds; }
  /// Fires the timer once when it runs; false when it does not.
  bool tick();
  /// Advances the clock by seconds in timer periods, firing the timer at each.
  void runFor(double seconds);

  /// Pointer input in window coordinates. A move while the button is held is a drag.
  void pressMouse(float x, float y, int32_t clickCount = 1, uint32_t modifiers = 0);
  void moveMouse(float x, float y, uint32_t modifiers = 0);
  void releaseMouse(float x, float y, uint32_t modifiers = 0);
  /// A key press; false when the window takes no keystrokes or the client did not use it.
  bool pressKey(int32_t keyCode, uint32_t modifiers = 0);
  /// Typed text; false unless the window takes keystrokes and the client wants text input.
  bool typeText(const std::string& utf8);

  /// Draws what is pending (the frame and the layer after requestRedraw, the layer alone after
  /// requestLayerRedraw) and composites; false when nothing was pending or nothing is visible
  /// (not attached, no size, or hidden by the host).
  bool renderFrame();
  /// Draws everything anew, pending or not.
  void renderAll();
  /// A pixel of the composited window (device pixels), ARGB not premultiplied; 0 outside.
  uint32_t pixel(int x, int y) const;
  bool writePng(const std::string& path) const;

  // ---- what the window asked for --------------------------------------------------------------
  void* nativeParent() const { return parent_; }
  bool redrawPending() const { return framePending_; }
  bool layerRedrawPending() const { return layerPending_; }
  int redrawRequests() const { return redrawRequests_; }        ///< accepted window requests
  int layerRedrawRequests() const { return layerRequests_; }    ///< accepted layer requests
  int focusRequests() const { return focusRequests_; }
  int sizeChanges() const { return sizeChanges_; }              ///< setPixelSize calls that changed the size
  bool shown() const { return shown_; }
  bool acceptsKeystrokes() const { return acceptsKeystrokes_; }
  MouseCursor cursor() const { return cursor_; }
  int32_t timerPeriodMs() const { return timerPeriodMs_; }
  float layerX() const { return layerX_; }
  float layerY() const { return layerY_; }
  float layerWidth() const { return layerW_; }
  float layerHeight() const { return layerH_; }

 private:
  bool visible() const { return attached_ && pixelWidth_ > 0 && pixelHeight_ > 0; }
  void resizeSurfaces();
  void drawFrame();
  void drawLayer();
  void composite();

  Client* client_ = nullptr;
  Layer* layer_ = nullptr;
  void* parent_ = nullptr;
  bool attached_ = false;
  float nativeScale_ = 1.0f;
  float scale_ = 1.0f;
  int32_t pixelWidth_ = 0;
  int32_t pixelHeight_ = 0;
  float layerX_ = 0, layerY_ = 0, layerW_ = 0, layerH_ = 0;
  bool framePending_ = false;
  bool layerPending_ = false;
  int redrawRequests_ = 0;
  int layerRequests_ = 0;
  int focusRequests_ = 0;
  int sizeChanges_ = 0;
  bool shown_ = true;
  bool acceptsKeystrokes_ = false;
  MouseCursor cursor_ = MouseCursor::arrow;
  int32_t timerPeriodMs_ = 0;
  double now_ = 0.0;
  bool buttonDown_ = false;
  _cairo_surface* frame_ = nullptr;
  _cairo_surface* layerSurface_ = nullptr;
  _cairo_surface* composite_ = nullptr;
};

}  // namespace vessin::ui
