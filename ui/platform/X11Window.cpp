// The X11 child window. X headers are included last: their macros (None, Bool, KeyPress, ...)
// must not meet our own headers.
#include "ui/platform/X11Window.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/platform/LayerCompositing.h"

#include <cairo-xlib.h>
#include <cairo.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace vessin::ui {
namespace {

// Two presses count as one double click within this time and distance (physical pixels).
constexpr unsigned long kDoubleClickMs = 400;
constexpr int kDoubleClickDistance = 4;

constexpr long kBaseEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                StructureNotifyMask | FocusChangeMask;

// While it lives, the X errors of one display come to it instead of going to Xlib's default
// handler, which would end the host's process; errors of other displays go on to the handler that
// was installed before. Xlib hands an error to the handler installed at the moment it reads the
// error from the connection, and it reads our connection only inside our own calls: so every call
// on it runs inside a trap, and the errors of requests made in one trap may arrive in a later
// one. A trap makes no request of its own (failed() is the one round trip, asked for where an
// answer is needed) and never touches its display when it ends, so a scope may close it.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display)
      : display_(display), previous_(XSetErrorHandler(&ErrorTrap::onError)), outer_(current_) {
    current_ = this;
  }
  ~ErrorTrap() {
    XSetErrorHandler(previous_);
    current_ = outer_;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  /// Waits until the server has answered every request made so far (a round trip); true when an
  /// error arrived while this trap was the innermost one of its display.
  bool failed() {
    XSync(display_, False);
    return error_ != 0;
  }

 private:
  static int onError(Display* display, XErrorEvent* event) {
    for (ErrorTrap* trap = current_; trap != nullptr; trap = trap->outer_) {
      if (trap->display_ == display) {
        if (trap->error_ == 0) trap->error_ = event->error_code;
        return 0;
      }
    }
    ErrorTrap* outermost = current_;
    while (outermost != nullptr && outermost->outer_ != nullptr) outermost = outermost->outer_;
    if (outermost != nullptr && outermost->previous_ != nullptr) return outermost->previous_(display, event);
    return 0;
  }

  static inline thread_local ErrorTrap* current_ = nullptr;
  Display* display_;
  XErrorHandler previous_;
  ErrorTrap* outer_;
  int error_ = 0;
};

uint32_t modifiersOf(unsigned int state) {
  uint32_t m = 0;
  if ((state & ShiftMask) != 0) m |= kModifierShift;
  if ((state & ControlMask) != 0) m |= kModifierControl;
  if ((state & Mod1Mask) != 0) m |= kModifierAlt;
  if ((state & Mod4Mask) != 0) m |= kModifierCommand;
  return m;
}

// The character a key symbol types (Latin-1 and Unicode key symbols), 0 for none.
uint32_t codepointOf(KeySym sym) {
  if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) return static_cast<uint32_t>(sym);
  if ((sym & 0xff000000UL) == 0x01000000UL) {
    const auto cp = static_cast<uint32_t>(sym & 0x00ffffffUL);
    if (cp >= 0x20 && !(cp >= 0x7f && cp < 0xa0) && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff)) return cp;
  }
  return 0;
}

int32_t keyCodeOf(KeySym sym) {
  switch (sym) {
    case XK_BackSpace:
      return kKeyBackspace;
    case XK_Delete:
      return kKeyDelete;
    case XK_Return:
      return kKeyReturn;
    case XK_KP_Enter:
      return kKeyKeypadEnter;
    case XK_Escape:
      return kKeyEscape;
    default:
      return static_cast<int32_t>(codepointOf(sym));
  }
}

std::string utf8Of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xc0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xe0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    s += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    s += static_cast<char>(0xf0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    s += static_cast<char>(0x80 | (cp & 0x3f));
  }
  return s;
}

void destroySurface(cairo_surface_t*& surface) {
  if (surface != nullptr) cairo_surface_destroy(surface);
  surface = nullptr;
}

}  // namespace

float xftDisplayScale(void* display) {
  auto* d = static_cast<Display*>(display);
  if (d == nullptr) return 1.0f;
  const char* resources = XResourceManagerString(d);
  if (resources == nullptr) return 1.0f;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (db == nullptr) return 1.0f;
  float scale = 1.0f;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) == True && value.addr != nullptr) {
    // from_chars: the host's locale must not turn "144.0" into 144 or 0.
    const char* text = value.addr;
    const char* end = text + std::strlen(text);
    double dpi = 0.0;
    const auto [ptr, ec] = std::from_chars(text, end, dpi);
    if (ec == std::errc() && ptr != text && std::isfinite(dpi) && dpi > 0.0 && dpi <= 96.0 * 8) {
      scale = static_cast<float>(dpi / 96.0);
    }
  }
  XrmDestroyDatabase(db);
  return scale;
}

struct X11Window::X {
  Display* display = nullptr;
  Window parent = 0;
  Window window = 0;
  Visual* visual = nullptr;
  float scale = 1.0f;
  int32_t pixelWidth = 0;
  int32_t pixelHeight = 0;
  LayerBounds layerBounds;
  cairo_surface_t* target = nullptr;  // the window itself
  cairo_surface_t* frame = nullptr;   // what the client drew last
  cairo_surface_t* layer = nullptr;   // what the layer drew last
  bool framePending = false;
  bool layerPending = false;
  bool exposed = false;
  bool windowGone = false;  // the host destroyed its window, and ours with it
  bool viewable = false;    // mapped, and every ancestor too
  bool shown = true;        // the host shows it (kept from one attach to the next)
  std::vector<Window> ancestors;  // watched for map changes: the parent up to below the root
  bool acceptsKeystrokes = false;
  bool keysSelected = false;
  bool focusTaken = false;  // the window took the keyboard focus from focusBefore
  Window focusBefore = 0;
  bool buttonDown = false;
  int32_t clickCount = 0;
  unsigned long lastPressTime = 0;
  int lastPressX = 0, lastPressY = 0;
  MouseCursor cursor = MouseCursor::arrow;
  Cursor arrowCursor = 0;
  Cursor cornerCursor = 0;

  // Everything below is called inside an ErrorTrap of display.

  bool attached() const { return display != nullptr && window != 0; }
  bool visible() const { return attached() && pixelWidth > 0 && pixelHeight > 0; }
  bool drawable() const { return visible() && !windowGone && viewable && shown; }

  void makeSurfaces() {
    destroySurface(frame);
    destroySurface(layer);
    if (target == nullptr || pixelWidth <= 0 || pixelHeight <= 0) return;
    frame = cairo_surface_create_similar(target, CAIRO_CONTENT_COLOR_ALPHA, pixelWidth, pixelHeight);
    layer = cairo_surface_create_similar(target, CAIRO_CONTENT_COLOR_ALPHA, pixelWidth, pixelHeight);
  }

  void defineCursor() {
    if (!attached() || windowGone) return;
    Cursor& c = cursor == MouseCursor::resizeBottomRight ? cornerCursor : arrowCursor;
    if (c == 0) c = XCreateFontCursor(display, cursor == MouseCursor::resizeBottomRight ? XC_bottom_right_corner : XC_left_ptr);
    XDefineCursor(display, window, c);
  }

  void selectInput(bool keys) {
    keysSelected = keys;
    XSelectInput(display, window, kBaseEventMask | (keys ? KeyPressMask : 0));
  }

  // A host hides its editor by unmapping a window anywhere above ours, which tells our window
  // nothing: the ancestors' own map events do.
  void watchAncestors() {
    forgetAncestors();
    Window below = window;
    for (int depth = 0; depth < 64; ++depth) {
      Window root = 0, above = 0, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display, below, &root, &above, &children, &count) == 0) break;
      if (children != nullptr) XFree(children);
      if (above == 0 || above == root) break;
      XSelectInput(display, above, StructureNotifyMask);
      ancestors.push_back(above);
      below = above;
    }
  }

  void forgetAncestors() {
    for (const Window w : ancestors) XSelectInput(display, w, NoEventMask);
    ancestors.clear();
  }

  void updateViewable() {
    XWindowAttributes a{};
    viewable = !windowGone && XGetWindowAttributes(display, window, &a) != 0 && a.map_state == IsViewable;
  }

  bool isAncestor(Window w) const { return std::find(ancestors.begin(), ancestors.end(), w) != ancestors.end(); }

  // Back to the window that had the focus, unless the user has moved it elsewhere meanwhile; to
  // the parent when that window is gone (or nothing had it).
  void giveFocusBack() {
    focusTaken = false;
    if (windowGone) return;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != window) return;
    ErrorTrap trap(display);
    XSetInputFocus(display, focusBefore != 0 ? focusBefore : parent, RevertToParent, CurrentTime);
    if (trap.failed()) XSetInputFocus(display, parent, RevertToParent, CurrentTime);
  }
};

X11Window::X11Window(HostRunLoop* loop) : loop_(loop), x_(std::make_unique<X>()) {}

X11Window::~X11Window() {
  detach();
  stopTimer();
}

void X11Window::setLayerBounds(float x, float y, float width, float height) { x_->layerBounds = {x, y, width, height}; }

bool X11Window::attached() const { return x_->attached(); }

int32_t X11Window::pixelWidth() const { return x_->pixelWidth; }
int32_t X11Window::pixelHeight() const { return x_->pixelHeight; }
float X11Window::logicalWidth() const { return static_cast<float>(x_->pixelWidth) / x_->scale; }
float X11Window::logicalHeight() const { return static_cast<float>(x_->pixelHeight) / x_->scale; }
float X11Window::displayScale() const { return x_->attached() ? x_->scale : 1.0f; }

unsigned long X11Window::windowId() const { return x_->window; }

unsigned long X11Window::lastRequestSerial() const { return x_->attached() ? NextRequest(x_->display) - 1 : 0; }

bool X11Window::attach(void* nativeParent, float logicalWidth, float logicalHeight) {
  detach();
  const auto parent = static_cast<Window>(reinterpret_cast<uintptr_t>(nativeParent));
  if (parent == 0) return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  X& x = *x_;
  ErrorTrap trap(display);  // to the end: it never touches the display it may see closed
  XWindowAttributes parentAttributes{};
  const Status known = XGetWindowAttributes(display, parent, &parentAttributes);
  if (known == 0 || trap.failed() || parentAttributes.screen == nullptr) {
    XCloseDisplay(display);
    return false;
  }
  Screen* screen = parentAttributes.screen;
  const float scale = xftDisplayScale(display);
  const int32_t width = std::max(0, static_cast<int32_t>(std::lround(logicalWidth * scale)));
  const int32_t height = std::max(0, static_cast<int32_t>(std::lround(logicalHeight * scale)));
  Visual* visual = DefaultVisualOfScreen(screen);
  XSetWindowAttributes attributes{};
  attributes.colormap = DefaultColormapOfScreen(screen);
  attributes.border_pixel = 0;
  attributes.background_pixmap = None;
  attributes.bit_gravity = NorthWestGravity;
  attributes.event_mask = kBaseEventMask;
  const Window window = XCreateWindow(
      display, parent, 0, 0, static_cast<unsigned>(std::max(1, width)), static_cast<unsigned>(std::max(1, height)), 0,
      DefaultDepthOfScreen(screen), InputOutput, visual, CWColormap | CWBorderPixel | CWBackPixmap | CWBitGravity | CWEventMask,
      &attributes);
  // The embedding protocol's info: version 0, mapped.
  const Atom xembedInfo = XInternAtom(display, "_XEMBED_INFO", False);
  const long info[2] = {0, 1};
  XChangeProperty(display, window, xembedInfo, xembedInfo, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(info),
                  2);
  XMapWindow(display, window);
  if (trap.failed()) {
    // The parent went away meanwhile.
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return false;
  }
  x.display = display;
  x.parent = parent;
  x.window = window;
  x.visual = visual;
  x.scale = scale;
  x.pixelWidth = width;
  x.pixelHeight = height;
  x.windowGone = false;
  x.keysSelected = false;
  x.focusTaken = false;
  x.buttonDown = false;
  x.clickCount = 0;
  x.watchAncestors();
  x.updateViewable();
  x.target = cairo_xlib_surface_create(display, window, visual, std::max(1, width), std::max(1, height));
  x.makeSurfaces();
  x.defineCursor();
  x.framePending = x.layerPending = false;
  registerWithLoop();
  try {
    if (client_ != nullptr) client_->resized();
    requestRedraw();
    // Without a timer nothing else would draw the panel: draw it now.
    if (!timerRunning_) render();
  } catch (...) {
  }
  XFlush(display);
  return true;
}

void X11Window::detach() {
  X& x = *x_;
  if (x.display == nullptr) return;
  unregisterFromLoop();
  {
    ErrorTrap trap(x.display);
    // Detached while a name is typed: the host gets its keys back.
    if (x.focusTaken) x.giveFocusBack();
    x.forgetAncestors();
    // cairo keeps its own state for the connection: finished here, before the connection goes.
    cairo_device_t* device = x.target != nullptr ? cairo_device_reference(cairo_surface_get_device(x.target)) : nullptr;
    destroySurface(x.frame);
    destroySurface(x.layer);
    destroySurface(x.target);
    if (device != nullptr) {
      cairo_device_finish(device);
      cairo_device_destroy(device);
    }
    if (!x.windowGone) XDestroyWindow(x.display, x.window);
    if (x.arrowCursor != 0) XFreeCursor(x.display, x.arrowCursor);
    if (x.cornerCursor != 0) XFreeCursor(x.display, x.cornerCursor);
    XCloseDisplay(x.display);
  }
  x.display = nullptr;
  x.window = 0;
  x.parent = 0;
  x.arrowCursor = x.cornerCursor = 0;
  x.framePending = x.layerPending = x.exposed = false;
  x.windowGone = x.viewable = false;
  x.focusTaken = false;
  x.buttonDown = false;
}

void X11Window::registerWithLoop() {
  if (loop_ == nullptr || !x_->attached()) return;
  if (timerPeriodMs_ > 0 && !timerRunning_) timerRunning_ = loop_->startTimer(this, timerPeriodMs_);
  if (!fdWatched_) fdWatched_ = loop_->watchFd(this, ConnectionNumber(x_->display));
}

void X11Window::unregisterFromLoop() {
  if (timerRunning_ && loop_ != nullptr) loop_->stopTimer();
  if (fdWatched_ && loop_ != nullptr) loop_->unwatchFd();
  timerRunning_ = fdWatched_ = false;
}

void X11Window::setPixelSize(int32_t width, int32_t height) {
  X& x = *x_;
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == x.pixelWidth && height == x.pixelHeight) return;
  x.pixelWidth = width;
  x.pixelHeight = height;
  if (x.attached()) {
    ErrorTrap trap(x.display);
    const auto w = static_cast<unsigned>(std::max(1, width));
    const auto h = static_cast<unsigned>(std::max(1, height));
    if (!x.windowGone) XResizeWindow(x.display, x.window, w, h);
    cairo_xlib_surface_set_size(x.target, static_cast<int>(w), static_cast<int>(h));
    x.makeSurfaces();
    x.framePending = x.layerPending = false;
  }
  if (client_ != nullptr) client_->resized();
  requestRedraw();
}

void X11Window::setShown(bool shown) {
  X& x = *x_;
  if (shown == x.shown) return;
  x.shown = shown;
  // Without a timer nothing else would draw what changed while it was hidden.
  if (shown && x.attached() && !timerRunning_) {
    ErrorTrap trap(x.display);
    render();
  }
}

void X11Window::requestRedraw() {
  X& x = *x_;
  if (!x.visible() || x.framePending) return;
  x.framePending = true;
}

void X11Window::requestLayerRedraw() {
  X& x = *x_;
  if (!x.visible() || x.layerPending || x.framePending) return;
  x.layerPending = true;
}

void X11Window::requestKeyboardFocus() {
  X& x = *x_;
  if (!x.attached() || x.windowGone) return;
  ErrorTrap trap(x.display);  // an unmapped window cannot take the focus
  if (x.acceptsKeystrokes && !x.keysSelected) x.selectInput(true);
  if (!x.focusTaken) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x.display, &focus, &revert);
    if (focus != x.window) {
      x.focusBefore = focus == PointerRoot ? x.parent : focus;
      x.focusTaken = true;
    }
  }
  XSetInputFocus(x.display, x.window, RevertToParent, CurrentTime);
}

void X11Window::setAcceptsKeystrokes(bool accepts) { x_->acceptsKeystrokes = accepts; }

void X11Window::setMouseCursor(MouseCursor cursor) {
  X& x = *x_;
  x.cursor = cursor;
  if (!x.attached()) return;
  ErrorTrap trap(x.display);
  x.defineCursor();
}

void X11Window::startTimer(int32_t periodMs) {
  stopTimer();
  timerPeriodMs_ = std::max(0, periodMs);
  registerWithLoop();
}

void X11Window::stopTimer() {
  timerPeriodMs_ = 0;
  if (timerRunning_ && loop_ != nullptr) loop_->stopTimer();
  timerRunning_ = false;
}

double X11Window::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void X11Window::onHostTimer() {
  try {
    if (!x_->attached()) return;
    ErrorTrap trap(x_->display);
    handleEvents();
    if (client_ != nullptr) client_->timerCallback();
    render();
  } catch (...) {
    // Nothing may cross into the host's run loop.
  }
}

void X11Window::onHostFd(int) {
  try {
    if (!x_->attached()) return;
    ErrorTrap trap(x_->display);
    handleEvents();
    // With a timer the next tick draws; without one, events are all that can.
    if (!timerRunning_) render();
  } catch (...) {
  }
}

void X11Window::handleEvents() {
  X& x = *x_;
  bool mapChanged = false;
  bool reparented = false;
  while (x.attached() && XPending(x.display) > 0) {
    XEvent event;
    XNextEvent(x.display, &event);
    const Window about = event.xany.window;
    if (about != x.window) {
      // An ancestor's own structure events: only whether it shows matters.
      if (x.isAncestor(about)) {
        mapChanged = mapChanged || event.type == MapNotify || event.type == UnmapNotify || event.type == DestroyNotify;
        reparented = reparented || event.type == ReparentNotify;
      }
      continue;
    }
    switch (event.type) {
      case DestroyNotify:
        x.windowGone = true;
        x.viewable = false;
        continue;
      case MapNotify:
      case UnmapNotify:
        mapChanged = true;
        continue;
      case ReparentNotify:
        x.parent = event.xreparent.parent;
        reparented = true;
        continue;
      default:
        break;
    }
    if (client_ == nullptr) continue;
    switch (event.type) {
      case Expose:
        if (event.xexpose.count == 0) x.exposed = true;
        break;
      case ButtonPress: {
        if (event.xbutton.button != Button1) break;
        const XButtonEvent& b = event.xbutton;
        const bool repeat = x.clickCount > 0 && b.time - x.lastPressTime <= kDoubleClickMs &&
                            std::abs(b.x - x.lastPressX) <= kDoubleClickDistance &&
                            std::abs(b.y - x.lastPressY) <= kDoubleClickDistance;
        x.clickCount = repeat ? x.clickCount + 1 : 1;
        x.lastPressTime = b.time;
        x.lastPressX = b.x;
        x.lastPressY = b.y;
        x.buttonDown = true;
        client_->mouseDown({static_cast<float>(b.x) / x.scale, static_cast<float>(b.y) / x.scale, x.clickCount,
                            modifiersOf(b.state)});
        break;
      }
      case ButtonRelease: {
        if (event.xbutton.button != Button1 || !x.buttonDown) break;
        const XButtonEvent& b = event.xbutton;
        x.buttonDown = false;
        client_->mouseUp({static_cast<float>(b.x) / x.scale, static_cast<float>(b.y) / x.scale, 1, modifiersOf(b.state)});
        break;
      }
      case MotionNotify: {
        // Only the newest position of a run of moves matters (moves after a release stay after it).
        while (XPending(x.display) > 0) {
          XEvent next;
          XPeekEvent(x.display, &next);
          if (next.type != MotionNotify || next.xany.window != x.window) break;
          XNextEvent(x.display, &event);
        }
        const XMotionEvent& m = event.xmotion;
        const PointerEvent e{static_cast<float>(m.x) / x.scale, static_cast<float>(m.y) / x.scale, 1, modifiersOf(m.state)};
        if (x.buttonDown) {
          client_->mouseDrag(e);
        } else {
          client_->mouseMove(e);
        }
        break;
      }
      case KeyPress: {
        if (!x.acceptsKeystrokes) break;
        char text[32];
        KeySym sym = NoSymbol;
        const int length = XLookupString(&event.xkey, text, sizeof(text), &sym, nullptr);
        const KeyEvent key{keyCodeOf(sym), modifiersOf(event.xkey.state)};
        // Every key goes to the client, also one without a code of ours (arrows, function keys,
        // modifiers), which it takes while a name is typed unless control or command is held.
        bool used = sym != NoSymbol && client_->keyPress(key);
        uint32_t cp = codepointOf(sym);
        // Keypad keys have key symbols of their own; they type the character X gives for them.
        if (cp == 0 && length == 1 && text[0] >= 0x20 && text[0] <= 0x7e) cp = static_cast<unsigned char>(text[0]);
        if (used && cp != 0 && (key.modifiers & (kModifierControl | kModifierCommand)) == 0 &&
            client_->receivesTextInput()) {
          client_->textInput(utf8Of(cp));
        }
        if (!used) {
          // Back to the host, as if we had not taken it.
          XEvent forward = event;
          forward.xkey.window = x.parent;
          XSendEvent(x.display, x.parent, True, KeyPressMask, &forward);
        }
        break;
      }
      default:
        break;
    }
  }
  if (!x.attached() || x.windowGone) return;
  if (reparented) x.watchAncestors();
  if (mapChanged || reparented) x.updateViewable();
  // Keys come to this window only while the client wants typed text; otherwise they go to the
  // host, and so does the keyboard focus the window took for the typing.
  if (client_ != nullptr) {
    const bool wantKeys = x.acceptsKeystrokes && client_->receivesTextInput();
    if (wantKeys != x.keysSelected) x.selectInput(wantKeys);
    if (!wantKeys && x.focusTaken) x.giveFocusBack();
  }
}

void X11Window::render() {
  X& x = *x_;
  if (!x.drawable() || x.frame == nullptr || x.layer == nullptr) return;
  const bool frame = x.framePending;
  const bool layer = frame || x.layerPending;
  if (!layer && !x.exposed) return;
  if (frame) drawFrameInto(x.frame, x.pixelWidth, x.pixelHeight, x.scale, client_);
  if (layer) drawLayerInto(x.layer, x.pixelWidth, x.pixelHeight, x.scale, layer_);
  x.framePending = x.layerPending = x.exposed = false;
  compositeLayers(x.target, x.frame, x.layer, x.layerBounds, x.scale);
  XFlush(x.display);
}

}  // namespace vessin::ui
