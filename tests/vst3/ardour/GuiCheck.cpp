// Ardour's plug-in window seen from the outside, used as a musician would (ardour_gui.sh starts
// Ardour with a session whose Vessin Kova window opens with it): the window appears at the
// standard layout's size; COMPACT and STANDARD, a drag of the scale corner and its double click,
// each done with the real pointer, end with Ardour's plug-in window and the plug-in's own window
// at the layout's size, and a second of idle time afterwards shows no resize request on any X
// connection (in xtrace's log) and neither Ardour nor the X server busy; then the transport rolls
// and the track's note generator plays into a take armed for one bar, and the window shows it
// playing: the ring's marks appear and move, and the status column changes.
// Usage: vst3_ardour_gui_check <ardour pid> <X server pid> <xtrace log>. Exit status 0 when every
// check holds, 1 when one fails, 2 when Ardour never showed the plug-in's window (Ardour's own
// trouble: the script starts it again).
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ui/canvas/Canvas.h"
#include "ui/canvas/Resources.h"
#include "ui/panel/Panel.h"
#include "ui/window/WindowState.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Size = std::pair<int, int>;

constexpr uint32_t kPaperRgb = 0xF3F0E8;
constexpr double kBusyShare = 0.25;  // of one processor, over the idle second

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  if (!ok) ++failures;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

bool waitFor(double seconds, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    pause(0.05);
  }
  return done();
}

std::string name(Display* d, Window w) {
  char* text = nullptr;
  std::string out;
  if (XFetchName(d, w, &text) != 0 && text != nullptr) out = text;
  if (text != nullptr) XFree(text);
  return out;
}

std::vector<Window> children(Display* d, Window w) {
  Window root = 0, parent = 0, *list = nullptr;
  unsigned count = 0;
  std::vector<Window> out;
  if (XQueryTree(d, w, &root, &parent, &list, &count) != 0 && list != nullptr) out.assign(list, list + count);
  if (list != nullptr) XFree(list);
  return out;
}

Window parentOf(Display* d, Window w) {
  Window root = 0, parent = 0, *list = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, w, &root, &parent, &list, &count) == 0) return 0;
  if (list != nullptr) XFree(list);
  return parent;
}

// The first window below w (w included) for which test holds, depth first.
Window find(Display* d, Window w, const std::function<bool(Window)>& test) {
  if (test(w)) return w;
  for (const Window c : children(d, w)) {
    if (const Window hit = find(d, c, test)) return hit;
  }
  return 0;
}

Size sizeOf(Display* d, Window w) {
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, w, &a) == 0) return {0, 0};
  return {a.width, a.height};
}

std::string text(Size s) { return std::to_string(s.first) + " x " + std::to_string(s.second); }

// A processor's time of a process so far, in seconds.
double cpuSeconds(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  size_t at = close + 2;
  while (at < stat.size()) {
    const size_t end = stat.find(' ', at);
    fields.push_back(stat.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (fields.size() < 13) return 0;
  const double ticks = std::stod(fields[11]) + std::stod(fields[12]);  // utime and stime
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::streamoff logSize(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  return f ? static_cast<std::streamoff>(f.tellg()) : 0;
}

// ConfigureWindow requests in xtrace's log after offset that name one of windows.
int configures(const std::string& path, std::streamoff offset, const std::set<Window>& windows) {
  std::ifstream f(path, std::ios::binary);
  f.seekg(offset);
  int count = 0;
  std::string line;
  while (std::getline(f, line)) {
    const size_t at = line.find("ConfigureWindow window=");
    if (at == std::string::npos) continue;
    const Window w = std::strtoul(line.c_str() + at + 23, nullptr, 16);
    if (windows.count(w) != 0) ++count;
  }
  return count;
}

struct Image {
  std::vector<uint32_t> rgb;
  bool ok = false;
};

Image grab(Display* d, Window w, int x, int y, int width, int height) {
  Image out;
  XImage* image = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return out;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) out.rgb.push_back(static_cast<uint32_t>(XGetPixel(image, i, j) & 0xFFFFFF));
  XDestroyImage(image);
  out.ok = true;
  return out;
}

int differing(const Image& a, const Image& b) {
  if (!a.ok || !b.ok || a.rgb.size() != b.rgb.size()) return -1;
  int n = 0;
  for (size_t k = 0; k < a.rgb.size(); ++k) n += a.rgb[k] != b.rgb[k] ? 1 : 0;
  return n;
}

// VESSIN_SCREENSHOT_DIR set: the screen as name.png there, to look at.
void screenshot(const std::string& name) {
  const char* dir = std::getenv("VESSIN_SCREENSHOT_DIR");
  if (dir == nullptr) return;
  const std::string command = std::string("xwd -root -silent | convert xwd:- '") + dir + "/ardour-" + name + ".png'";
  if (std::system(command.c_str()) != 0) std::printf("note: no screenshot %s\n", name.c_str());
}

void xdotool(const std::string& args) {
  const std::string command = "xdotool " + args;
  if (std::system(command.c_str()) != 0) check(false, "xdotool " + args);
}

class ArdourWindow {
 public:
  ArdourWindow(Display* d, Window top, Window plugin, int ardourPid, int serverPid, std::string log)
      : d_(d), top_(top), plugin_(plugin), ardourPid_(ardourPid), serverPid_(serverPid), log_(std::move(log)) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d_, plugin_, top_, 0, 0, &x, &y, &child);
    offset_ = {x, y};
    watched_ = {top_, plugin_, parentOf(d_, plugin_)};
  }

  Size pluginSize() const { return sizeOf(d_, plugin_); }

  // Both windows at the size of state (Ardour's at the plug-in's plus its own bar above it).
  void expectAt(const vessin::ui::WindowState& state, const std::string& step) {
    Size want;
    state.pixelSize(1.0f, want.first, want.second);
    const Size top{want.first + offset_.first, want.second + offset_.second};
    waitFor(5.0, [&] { return pluginSize() == want && sizeOf(d_, top_) == top; });
    check(pluginSize() == want, step + ": the plug-in's window is " + text(pluginSize()) + ", wanted " + text(want));
    check(sizeOf(d_, top_) == top, step + ": Ardour's plug-in window is " + text(sizeOf(d_, top_)) + ", wanted " + text(top));
    screenshot(step);
    pause(0.5);
    idleSecond(step);
  }

  void idleSecond(const std::string& step) {
    const std::streamoff from = logSize(log_);
    const double ardour = cpuSeconds(ardourPid_), server = cpuSeconds(serverPid_);
    pause(1.0);
    const double ardourShare = cpuSeconds(ardourPid_) - ardour, serverShare = cpuSeconds(serverPid_) - server;
    pause(0.2);  // xtrace writes what it saw
    const int resizes = configures(log_, from, watched_);
    check(resizes == 0, step + ": " + std::to_string(resizes) + " resize requests in an idle second");
    check(ardourShare < kBusyShare, step + ": Ardour busy for " + std::to_string(ardourShare) + " s of an idle second");
    check(serverShare < kBusyShare, step + ": the X server busy for " + std::to_string(serverShare) + " s of an idle second");
  }

  void clickHotspot(const vessin::ui::WindowState& state, const char* hotspot) {
    const vessin::ui::Panel panel(vessin::ui::panelDescription(state.layout_), vessin::ui::embeddedFonts());
    float x = 0, y = 0, w = 0, h = 0;
    if (!panel.hotspotRect(hotspot, x, y, w, h)) {
      check(false, std::string("the panel has a hotspot ") + hotspot);
      return;
    }
    const float s = state.scale_;
    click(static_cast<int>((x + w / 2) * s), static_cast<int>((y + h / 2) * s), 1);
  }

  void click(int x, int y, int count) {
    xdotool("mousemove --window " + std::to_string(plugin_) + " " + std::to_string(x) + " " + std::to_string(y) +
            " click --repeat " + std::to_string(count) + " --delay 80 1");
  }

  // A drag from the scale corner dx pixels to the right, in steps.
  void dragCorner(int dx) {
    const Size s = pluginSize();
    const std::string window = std::to_string(plugin_);
    const int x = s.first - 5, y = s.second - 5;
    xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
    for (int k = 1; k <= 4; ++k) {
      pause(0.1);
      xdotool("mousemove --window " + window + " " + std::to_string(x + dx * k / 4) + " " + std::to_string(y));
    }
    pause(0.1);
    xdotool("mouseup 1");
  }

  Image grabPanelRect(float x, float y, float w, float h) const {
    return grab(d_, plugin_, static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
  }

  Display* d_;
  Window top_, plugin_;
  int ardourPid_, serverPid_;
  std::string log_;
  Size offset_{0, 0};
  std::set<Window> watched_;
};

// The transport rolls; the take armed for one bar records and then plays.
void expectATakePlaying(ArdourWindow& w) {
  const vessin::ui::Panel panel(vessin::ui::panelDescription(0), vessin::ui::embeddedFonts());
  const vessin::ui::SequenceArea& ring = panel.sequence_;
  const vessin::ui::PanelStatus* state = panel.findStatus("state");
  const vessin::ui::PanelStatus* last = panel.findStatus("label5");
  if (ring.present == 0 || state == nullptr || last == nullptr) {
    check(false, "the standard panel has its ring and status column");
    return;
  }
  const auto grabRing = [&] {
    return w.grabPanelRect(ring.ringX - ring.ringR - 4, ring.ringY - ring.ringR - 4, 2 * ring.ringR + 8, 2 * ring.ringR + 8);
  };
  const float statusX = state->primary.x - 4, statusY = state->primary.y - 16;
  const auto grabStatus = [&] { return w.grabPanelRect(statusX, statusY, 170, last->primary.y + 6 - statusY); };
  const Image ring0 = grabRing(), status0 = grabStatus();
  // The key goes to Ardour's plug-in window with the pointer on its own bar, not on the plug-in.
  xdotool("mousemove --window " + std::to_string(w.top_) + " 200 " + std::to_string(w.offset_.second / 2));
  xdotool("windowactivate --sync " + std::to_string(w.top_));
  xdotool("key space");
  pause(7.0);
  const Image ring1 = grabRing(), status1 = grabStatus();
  screenshot("playing");
  pause(0.7);
  const Image ring2 = grabRing();
  const int marks = differing(ring0, ring1), moving = differing(ring1, ring2), status = differing(status0, status1);
  check(marks > 40, "playing: the ring shows the take (" + std::to_string(marks) + " pixels changed)");
  check(moving > 10, "playing: the ring moves (" + std::to_string(moving) + " pixels changed in 0.7 s)");
  check(status > 100, "playing: the status column changed (" + std::to_string(status) + " pixels)");
  // The state's word is as wide as PLAYING where the panel puts it (ARMED or RECORDING are not;
  // the lamp lies left of it).
  vessin::ui::Panel measuring(vessin::ui::panelDescription(0), vessin::ui::embeddedFonts());
  vessin::ui::TextItem word = state->primary;
  word.text = "PLAYING";
  const vessin::ui::Canvas canvas(1, 1);
  const vessin::ui::TextBounds b = measuring.textBounds(canvas, word);
  const int x0 = static_cast<int>(b.left_) - 1, y0 = static_cast<int>(b.top_) - 1;
  const int width = static_cast<int>(b.right_ - b.left_) + 41, height = static_cast<int>(b.bottom_ - b.top_) + 3;
  const Image band = w.grabPanelRect(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(width),
                                     static_cast<float>(height));
  int left = -1, right = -1;
  for (int i = 0; band.ok && i < width; ++i) {
    for (int j = 0; j < height; ++j) {
      const uint32_t p = band.rgb[static_cast<size_t>(j * width + i)];
      if (((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80) {
        if (left < 0) left = i;
        right = i;
      }
    }
  }
  const float inkLeft = static_cast<float>(x0 + left), inkRight = static_cast<float>(x0 + right + 1);
  check(left >= 0 && std::fabs(inkLeft - b.left_) <= 3 && std::fabs(inkRight - b.right_) <= 3,
        "playing: the state reads PLAYING (ink from " + std::to_string(inkLeft) + " to " + std::to_string(inkRight) +
            ", PLAYING from " + std::to_string(b.left_) + " to " + std::to_string(b.right_) + ")");
  xdotool("key space");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vst3_ardour_gui_check <ardour pid> <X server pid> <xtrace log>\n");
    return 1;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::printf("FAIL: no X display\n");
    return 1;
  }
  XSetErrorHandler(&ignoreErrors);
  const Window root = DefaultRootWindow(d);
  Window top = 0, plugin = 0;
  const auto isPluginWindow = [&](Window w) {
    const std::string title = name(d, w);
    return title.find("Vessin Kova") != std::string::npos && title.find("VST3") != std::string::npos;
  };
  const Atom xembed = XInternAtom(d, "_XEMBED_INFO", False);
  const auto isOurs = [&](Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, rest = 0;
    unsigned char* data = nullptr;
    const bool has = XGetWindowProperty(d, w, xembed, 0, 2, False, AnyPropertyType, &type, &format, &items, &rest, &data) ==
                         Success &&
                     type != None;
    if (data != nullptr) XFree(data);
    return has;
  };
  const bool shown = waitFor(90.0, [&] {
    top = find(d, root, isPluginWindow);
    plugin = top != 0 ? find(d, top, isOurs) : 0;
    return plugin != 0 && sizeOf(d, plugin).first > 0;
  });
  if (!shown) {
    std::printf("Ardour did not show the plug-in's window\n");
    return 2;
  }
  std::printf("Ardour's plug-in window 0x%lx, the plug-in's 0x%lx\n", top, plugin);
  ArdourWindow w(d, top, plugin, std::atoi(argv[1]), std::atoi(argv[2]), argv[3]);
  waitFor(5.0, [&] {
    const Image dot = grab(d, plugin, 4, 60, 1, 1);
    return dot.ok && dot.rgb[0] == kPaperRgb;
  });
  const Image dot = grab(d, plugin, 4, 60, 1, 1);
  check(dot.ok && dot.rgb[0] == kPaperRgb, "the panel is drawn");

  using vessin::ui::WindowState;
  w.expectAt(WindowState{0, 1.0f}, "opened");
  w.clickHotspot(WindowState{0, 1.0f}, "layout:compact");
  w.expectAt(WindowState{1, 1.0f}, "COMPACT");
  w.clickHotspot(WindowState{1, 1.0f}, "layout:standard");
  w.expectAt(WindowState{0, 1.0f}, "STANDARD");
  w.dragCorner(60);
  w.expectAt(WindowState{0, (1180.0f + 60.0f) / 1180.0f}, "scale corner dragged");
  const Size s = w.pluginSize();
  w.click(s.first - 5, s.second - 5, 2);
  w.expectAt(WindowState{0, 1.0f}, "scale corner double-clicked");
  expectATakePlaying(w);

  std::printf("%d failed\n", failures);
  XCloseDisplay(d);
  return failures == 0 ? 0 : 1;
}
