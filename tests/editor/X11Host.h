// A small X11 plug-in host for the window tests under Xvfb: a top-level window of its own (the
// frame the plug-in's window is embedded in), a run loop with timers and descriptor handlers
// (poll), screenshots by XGetImage and pointer input by xdotool, which moves the server's real
// pointer so that events reach the plug-in's window as they would from a user. The frame can take
// its children's map and configure requests as an embedding toolkit does, and counts what the
// children asked for and what the server did to them.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vessin::test {

/// Timers and descriptor handlers, run by poll; handlers may add and remove entries while they run.
class PollLoop {
 public:
  int addTimer(int periodMs, std::function<void()> fire) {
    const int id = ++lastId_;
    timers_.push_back({id, periodMs, nowMs() + periodMs, std::move(fire)});
    return id;
  }
  bool removeTimer(int id) { return erase(timers_, id); }
  int addFd(int fd, std::function<void()> ready) {
    const int id = ++lastId_;
    fds_.push_back({id, fd, std::move(ready)});
    return id;
  }
  bool removeFd(int id) { return erase(fds_, id); }
  size_t timerCount() const { return timers_.size(); }
  size_t fdCount() const { return fds_.size(); }

  /// Runs for seconds, or until done() holds (checked after every dispatch).
  void run(double seconds, const std::function<bool()>& done = {}) {
    const double end = nowMs() + seconds * 1000.0;
    while (nowMs() < end) {
      if (done && done()) return;
      double next = end;
      for (const Timer& t : timers_) next = std::min(next, t.due);
      std::vector<pollfd> polls;
      std::vector<int> ids;
      for (const Fd& f : fds_) {
        polls.push_back({f.fd, POLLIN, 0});
        ids.push_back(f.id);
      }
      const int timeout = std::max(0, static_cast<int>(next - nowMs()));
      const int ready = poll(polls.data(), polls.size(), timeout);
      for (size_t k = 0; ready > 0 && k < polls.size(); ++k) {
        if ((polls[k].revents & (POLLIN | POLLERR | POLLHUP)) == 0) continue;
        for (const Fd& f : std::vector<Fd>(fds_))
          if (f.id == ids[k] && has(fds_, f.id)) f.ready();
      }
      const double now = nowMs();
      for (const Timer& t : std::vector<Timer>(timers_)) {
        if (t.due > now || !has(timers_, t.id)) continue;
        for (Timer& live : timers_)
          if (live.id == t.id) live.due = now + live.periodMs;
        t.fire();
      }
    }
  }

 private:
  struct Timer {
    int id;
    int periodMs;
    double due;
    std::function<void()> fire;
  };
  struct Fd {
    int id;
    int fd;
    std::function<void()> ready;
  };
  static double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  template <typename List>
  static bool has(const List& list, int id) {
    for (const auto& e : list)
      if (e.id == id) return true;
    return false;
  }
  template <typename List>
  static bool erase(List& list, int id) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->id == id) {
        list.erase(it);
        return true;
      }
    }
    return false;
  }

  int lastId_ = 0;
  std::vector<Timer> timers_;
  std::vector<Fd> fds_;
};

/// The host process's X error handler: an error of one of the host's own connections is
/// counted and let pass (a test may look at a window that is gone); one of any other connection,
/// such as a plug-in's that escaped its own trap, ends the process as Xlib's default handler would.
class HostErrors {
 public:
  static void own(Display* display) {
    if (displays().empty()) XSetErrorHandler(&onError);
    displays().push_back(display);
  }
  static void disown(Display* display) {
    auto& d = displays();
    for (auto it = d.begin(); it != d.end(); ++it) {
      if (*it == display) {
        d.erase(it);
        break;
      }
    }
  }

 private:
  static std::vector<Display*>& displays() {
    static std::vector<Display*> list;
    return list;
  }
  static int onError(Display* display, XErrorEvent* event) {
    for (Display* d : displays())
      if (d == display) return 0;
    std::fprintf(stderr, "FAIL: X error %d (request %d) of a connection not the host's reached the host\n",
                 event->error_code, event->request_code);
    std::_Exit(3);
  }
};

/// The host's own top-level window and what a test looks at in it.
class HostWindow {
 public:
  HostWindow(int width, int height) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    HostErrors::own(display_);
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, 0, 0x303030);
    XSelectInput(display_, window_, kFrameMask | KeyPressMask);
    XMapWindow(display_, window_);
    XEvent e;
    do {
      XNextEvent(display_, &e);
    } while (e.type != MapNotify);
  }
  ~HostWindow() {
    if (display_ == nullptr) return;
    if (window_ != 0) XDestroyWindow(display_, window_);
    XSync(display_, False);
    HostErrors::disown(display_);
    XCloseDisplay(display_);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  bool ok() const { return display_ != nullptr; }
  Display* display() const { return display_; }

  /// The frame's own size.
  std::pair<int, int> size() const {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display_, window_, &a) == 0) return {0, 0};
    return {a.width, a.height};
  }
  /// Resizes the frame (no window manager runs: the server does it at once).
  void resize(int width, int height) {
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
  }
  /// Destroys the frame, and the plug-in's window in it, as a host closing its container does.
  void destroy() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    window_ = 0;
  }
  void unmap() {
    XUnmapWindow(display_, window_);
    XSync(display_, False);
  }
  void map() {
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  /// From now on the children's map and configure requests come to the frame as events instead
  /// of being carried out (as an embedding toolkit's socket takes them).
  void redirectChildren() {
    XSelectInput(display_, window_, kFrameMask | KeyPressMask | SubstructureRedirectMask);
    XSync(display_, False);
  }
  /// Gives the keyboard focus to the frame.
  void focus() {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  /// The window that has the keyboard focus.
  Window focused() const {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(display_, &w, &revert);
    return w;
  }

  /// What the frame's events call; any may be empty.
  struct Events {
    std::function<void(int, int)> configured;  ///< the frame's size changed (or was set again)
    std::function<void()> childAsked;          ///< a child asked to be configured (redirected)
  };
  /// Handles the frame's waiting events (key presses stay for keyPresses): a redirected map
  /// request is carried out, the rest goes to events and the counts.
  void pump(const Events& events) {
    XEvent e;
    while (XCheckWindowEvent(display_, window_, kFrameMask | SubstructureRedirectMask, &e)) {
      switch (e.type) {
        case ConfigureNotify:
          if (e.xconfigure.window == window_) {
            if (events.configured) events.configured(e.xconfigure.width, e.xconfigure.height);
          } else {
            ++childConfigures_;
          }
          break;
        case ConfigureRequest:
          ++childRequests_;
          if (events.childAsked) events.childAsked();
          break;
        case MapRequest:
          XMapWindow(display_, e.xmaprequest.window);
          break;
        default:
          break;
      }
    }
  }
  /// Sets the (first) child to the frame's size, as an embedding toolkit lays out its socket;
  /// returns that size.
  std::pair<int, int> layOutChild() {
    const auto [w, h] = size();
    const std::vector<Window> list = children();
    if (!list.empty()) XMoveResizeWindow(display_, list[0], 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSync(display_, False);
    return {w, h};
  }
  /// Configure events of children the server carried out, and configure requests of children
  /// that came to the frame instead, since the window was made.
  int childConfigures_ = 0;
  int childRequests_ = 0;
  Window id() const { return window_; }
  void* handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }

  /// Replaces the server's resources (the root window's RESOURCE_MANAGER, which new connections
  /// read); empty text removes them.
  void setResources(const std::string& text) {
    const Window root = DefaultRootWindow(display_);
    if (text.empty()) {
      XDeleteProperty(display_, root, XA_RESOURCE_MANAGER);
    } else {
      XChangeProperty(display_, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    }
    XSync(display_, False);
  }

  /// The children of the host window (the plug-in's windows).
  std::vector<Window> children() const {
    Window root = 0, parent = 0, *list = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(display_, window_, &root, &parent, &list, &count) != 0) out.assign(list, list + count);
    if (list != nullptr) XFree(list);
    return out;
  }
  /// The key symbols (unshifted) of the key presses that reached the host window since the last
  /// call: those the plug-in's window passed on or did not take.
  std::vector<KeySym> keyPresses() {
    std::vector<KeySym> keys;
    XSync(display_, False);
    XEvent e;
    while (XCheckWindowEvent(display_, window_, KeyPressMask, &e)) keys.push_back(XLookupKeysym(&e.xkey, 0));
    return keys;
  }
  /// A child's size and whether it is mapped.
  bool childGeometry(Window child, int& width, int& height, bool& mapped) const {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display_, child, &a) == 0) return false;
    width = a.width;
    height = a.height;
    mapped = a.map_state == IsViewable;
    return true;
  }
  /// The RGB of a pixel of the host window as shown on the screen (children included).
  uint32_t pixel(int x, int y) const {
    if (window_ == 0) return 0xFFFFFFFF;
    XImage* image = XGetImage(display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFF;
    const auto rgb = static_cast<uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return rgb;
  }

 private:
  static constexpr long kFrameMask = StructureNotifyMask | SubstructureNotifyMask;
  Display* display_ = nullptr;
  Window window_ = 0;
};

/// Runs xdotool with args while loop keeps running (the plug-in must answer events meanwhile).
inline bool xdotool(PollLoop& loop, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = "xdotool";
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  bool finished = false;
  loop.run(20.0, [&] {
    finished = waitpid(pid, &status, WNOHANG) == pid;
    return finished;
  });
  if (!finished) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vessin::test
