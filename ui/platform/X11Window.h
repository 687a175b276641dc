// The platform window inside a real host: an X11 child window of the host's window, drawn with
// cairo's Xlib surface and driven by the host's run loop (HostRunLoop): every 16 ms tick handles
// the X events waiting, runs the client's timer and draws what is dirty (the frame, then the layer
// composited over it); the X connection's descriptor handler handles events as they arrive. Each
// window has an X connection of its own, opened by attach and closed by detach; the timer and the
// descriptor handler are registered with the host only in between. A host without a timer gets a
// window that is drawn at attach and on X events only; one without either still gets a window
// that answers every call.
//
// No exception and no X error reaches the host: every call on the connection runs under an error
// trap, also after the host destroyed its window (and ours with it). An idle window costs the
// server nothing: a tick or a descriptor call with no event waiting and nothing dirty sends no
// request. Nothing is drawn while the window cannot be seen (the host hid it, or it or one of its
// ancestors is unmapped); what changed meanwhile is drawn when it shows again.
// [main-thread] throughout.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/platform/PlatformWindow.h"

namespace vessin::ui {

class X11Window final : public PlatformWindow, private HostRunLoop::Handler {
 public:
  /// loop may be null: the window then has no timer and no event handler.
  explicit X11Window(HostRunLoop* loop);
  ~X11Window() override;
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  void setClient(Client* client) override { client_ = client; }
  void setLayer(Layer* layer) override { layer_ = layer; }
  void setLayerBounds(float x, float y, float width, float height) override;
  /// nativeParent holds the parent's X window id. False (nothing shown, nothing registered with
  /// the host's run loop) when no display can be opened or the parent is not a window there.
  bool attach(void* nativeParent, float logicalWidth, float logicalHeight) override;
  void detach() override;
  bool attached() const override;
  void setPixelSize(int32_t width, int32_t height) override;
  int32_t pixelWidth() const override;
  int32_t pixelHeight() const override;
  float logicalWidth() const override;
  float logicalHeight() const override;
  float displayScale() const override;
  void setShown(bool shown) override;
  void requestRedraw() override;
  void requestLayerRedraw() override;
  void requestKeyboardFocus() override;
  void setAcceptsKeystrokes(bool accepts) override;
  void setMouseCursor(MouseCursor cursor) override;
  void startTimer(int32_t periodMs) override;
  void stopTimer() override;
  double now() const override;

  /// The child window's X id (0 while not attached).
  unsigned long windowId() const;
  /// The sequence number of the last request sent on the window's X connection (0 while not
  /// attached): it does not move while the window is idle.
  unsigned long lastRequestSerial() const;

 private:
  struct X;  // the X connection, the window and the cairo surfaces

  void onHostTimer() override;
  void onHostFd(int fd) override;
  void registerWithLoop();
  void unregisterFromLoop();
  void handleEvents();
  void render();

  HostRunLoop* loop_;
  Client* client_ = nullptr;
  Layer* layer_ = nullptr;
  int32_t timerPeriodMs_ = 0;  // asked for by startTimer; registered while attached
  bool timerRunning_ = false;
  bool fdWatched_ = false;
  std::unique_ptr<X> x_;
};

/// Xft.dpi / 96 of an open display's resources, else 1.0. display is an Xlib Display*.
float xftDisplayScale(void* display);

}  // namespace vessin::ui
