// The platform the wrappers use: X11 child windows and the X display's scale, unless a test has
// installed a factory of its own.
#include <memory>

#include "ui/platform/PlatformWindow.h"
#include "ui/platform/X11Window.h"

#include <X11/Xlib.h>

namespace vessin::ui {
namespace {

PlatformFactory& installed() {
  static PlatformFactory factory;
  return factory;
}

// Read once per process: opening a display for every size query would be slow, and the
// resources do not change under a running host.
float x11SystemScale() {
  static const float scale = [] {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1.0f;
    const float s = xftDisplayScale(display);
    XCloseDisplay(display);
    return s;
  }();
  return scale;
}

}  // namespace

std::unique_ptr<PlatformWindow> makePlatformWindow(HostRunLoop* loop) {
  if (installed().makeWindow_ != nullptr) return installed().makeWindow_(loop);
  return std::make_unique<X11Window>(loop);
}

float platformSystemScale() {
  if (installed().systemScale_ != nullptr) return installed().systemScale_();
  return x11SystemScale();
}

PlatformFactory setPlatformFactory(PlatformFactory factory) {
  const PlatformFactory previous = installed();
  installed() = factory;
  return previous;
}

}  // namespace vessin::ui
