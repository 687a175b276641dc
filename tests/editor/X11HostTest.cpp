// The built modules in a real X window: a host of ours (tests/editor/X11Host.h) loads the VST3
// bundle and the CLAP module through their entry points only, embeds the editor view and the gui
// as children of its own top-level window, drives them from its run loop (timers and the X
// connection's descriptor), and checks what a user would see and do: the window at its size, the
// panel's paper and the black name badge on the screen, and a knob dragged with the real pointer
// arriving at the host as one begin, performs and one end. Run under Xvfb by run_xvfb.sh.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/canvas/Resources.h"
#include "ui/panel/Panel.h"
// X11 last: its macros must not meet the declarations above.
#include "tests/editor/HostedModules.h"

namespace {

using namespace vessin;
namespace abi = vessin::vst3::abi;
using test::Edit;

constexpr uint32_t kPaperRgb = 0xF3F0E8;
constexpr uint32_t kInkRgb = 0x141414;

// The first knob of the standard panel and a point inside the badge, in panel coordinates.
struct PanelPoints {
  float knobX = 0, knobY = 0;
  int32_t knobParam = -1;
};

PanelPoints standardPanelPoints() {
  PanelPoints p;
  const ui::Panel panel(ui::panelDescription(0), ui::embeddedFonts());
  for (const ui::PanelControl& c : panel.controls_) {
    if (c.kind == ui::kKnob && c.param >= 0 && c.param < kParamCount) {
      p.knobX = c.x;
      p.knobY = c.y;
      p.knobParam = c.param;
      break;
    }
  }
  return p;
}

// VESSIN_SCREENSHOT_DIR set: the screen as name.png there, to look at.
void screenshot(const char* name) {
  const char* dir = std::getenv("VESSIN_SCREENSHOT_DIR");
  if (dir == nullptr) return;
  const std::string command = std::string("xwd -root -silent | convert xwd:- '") + dir + "/" + name + ".png'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// Checks the embedded window: one mapped child of the expected size, the panel drawn in it.
void expectPanelShown(test::HostWindow& host, test::PollLoop& loop, int width, int height, const char* name,
                      float scale = 1.0f) {
  const int badge = static_cast<int>(20 * scale);
  std::vector<Window> children;
  loop.run(3.0, [&] {
    children = host.children();
    return !children.empty() && host.pixel(4, 60) == kPaperRgb;
  });
  ASSERT_EQ(children.size(), 1u);
  int w = 0, h = 0;
  bool mapped = false;
  ASSERT_TRUE(host.childGeometry(children[0], w, h, mapped));
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  EXPECT_TRUE(mapped);
  EXPECT_EQ(host.pixel(4, 60), kPaperRgb) << "the panel's paper";
  EXPECT_EQ(host.pixel(badge, badge), kInkRgb) << "the black half of the name badge";
  screenshot(name);
}

// Drags the first knob upwards with the real pointer.
void dragKnob(test::PollLoop& loop, const test::HostWindow& host, const PanelPoints& p) {
  const std::string x = std::to_string(static_cast<int>(p.knobX)), y = std::to_string(static_cast<int>(p.knobY));
  const std::string window = std::to_string(host.id());
  ASSERT_TRUE(test::xdotool(loop, {"mousemove", "--window", window, x, y, "mousedown", "1"}));
  loop.run(0.1);
  for (int step = 1; step <= 4; ++step) {
    ASSERT_TRUE(test::xdotool(loop, {"mousemove", "--window", window, x, std::to_string(p.knobY - 15 * step)}));
    loop.run(0.05);
  }
  ASSERT_TRUE(test::xdotool(loop, {"mouseup", "1"}));
  loop.run(0.2);
}

// ---- VST3 ---------------------------------------------------------------------------------------

TEST(EditorX11, Vst3ViewInAHostWindow) {
  test::HostWindow host(1400, 1000);
  ASSERT_TRUE(host.ok()) << "no X display";
  test::PollLoop loop;
  test::Vst3Host objects(loop, host);
  test::Vst3Module vst3;
  ASSERT_TRUE(vst3.ok());
  abi::IPlugView* view = vst3.makeView(objects);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), abi::kResultTrue);
  abi::ViewRect rect{};
  ASSERT_EQ(view->getSize(&rect), abi::kResultOk);
  EXPECT_EQ(rect.right - rect.left, 1180);
  EXPECT_EQ(rect.bottom - rect.top, 760);
  ASSERT_EQ(view->attached(host.handle(), "X11EmbedWindowID"), abi::kResultOk);
  EXPECT_EQ(objects.timers_.size(), 1u) << "the window's 16 ms timer";
  EXPECT_EQ(objects.fdHandlers_.size(), 1u) << "the X connection's descriptor";

  expectPanelShown(host, loop, 1180, 760, "vst3");
  const PanelPoints points = standardPanelPoints();
  ASSERT_GE(points.knobParam, 0);
  dragKnob(loop, host, points);
  ASSERT_GE(objects.edits_.size(), 3u);
  EXPECT_EQ(objects.edits_.front().kind, 'b');
  EXPECT_EQ(objects.edits_.back().kind, 'e');
  for (const Edit& e : objects.edits_) EXPECT_EQ(e.id, static_cast<uint32_t>(points.knobParam));
  int performs = 0;
  for (const Edit& e : objects.edits_) performs += e.kind == 'p' ? 1 : 0;
  EXPECT_GE(performs, 1);

  // The host resizes the view: the child follows.
  abi::ViewRect bigger{0, 0, 1298, 836};
  ASSERT_EQ(view->checkSizeConstraint(&bigger), abi::kResultOk);
  ASSERT_EQ(view->onSize(&bigger), abi::kResultOk);
  loop.run(0.2);
  int w = 0, h = 0;
  bool mapped = false;
  ASSERT_EQ(host.children().size(), 1u);
  ASSERT_TRUE(host.childGeometry(host.children()[0], w, h, mapped));
  EXPECT_EQ(w, bigger.right);
  EXPECT_EQ(h, bigger.bottom);

  ASSERT_EQ(view->removed(), abi::kResultOk);
  loop.run(0.1);
  EXPECT_TRUE(host.children().empty()) << "removed takes the window out of the host's";
  EXPECT_TRUE(objects.timers_.empty() && objects.fdHandlers_.empty()) << "nothing left on the run loop";
  view->release();
}

// ---- CLAP ---------------------------------------------------------------------------------------

// The output events of a flush: kinds and parameter ids.
struct Flushed {
  std::vector<std::pair<uint16_t, clap_id>> events_;
  clap_output_events list_{};
  Flushed() {
    list_.ctx = this;
    list_.try_push = [](const clap_output_events* l, const clap_event_header* e) {
      auto* self = static_cast<Flushed*>(l->ctx);
      clap_id id = CLAP_INVALID_ID;
      if (e->type == CLAP_EVENT_PARAM_VALUE) id = reinterpret_cast<const clap_event_param_value*>(e)->param_id;
      if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END)
        id = reinterpret_cast<const clap_event_param_gesture*>(e)->param_id;
      self->events_.emplace_back(e->type, id);
      return true;
    };
  }
};

TEST(EditorX11, ClapGuiInAHostWindow) {
  test::HostWindow host(1400, 1000);
  ASSERT_TRUE(host.ok()) << "no X display";
  test::PollLoop loop;
  test::ClapHost clapHost(loop, host, true);
  test::ClapModule clap(clapHost);
  ASSERT_TRUE(clap.ok() && clapHost.timerExt_ != nullptr && clapHost.fdExt_ != nullptr);
  const clap_plugin* plugin = clap.plugin_;
  const clap_plugin_gui* gui = clap.gui_;

  ASSERT_TRUE(gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false));
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(gui->get_size(plugin, &width, &height)) << "before create";
  EXPECT_EQ(width, 1180u);
  EXPECT_EQ(height, 760u);
  ASSERT_TRUE(clap.show(host));
  EXPECT_EQ(clapHost.timerCount_, 1);
  EXPECT_EQ(clapHost.fdCount_, 1);

  expectPanelShown(host, loop, 1180, 760, "clap");
  const PanelPoints points = standardPanelPoints();
  ASSERT_GE(points.knobParam, 0);
  dragKnob(loop, host, points);
  EXPECT_TRUE(clapHost.flushWanted_) << "each edit asks the host to flush";
  Flushed out;
  clap_input_events none{};
  none.size = [](const clap_input_events*) { return 0u; };
  none.get = [](const clap_input_events*, uint32_t) -> const clap_event_header* { return nullptr; };
  clap.params_->flush(plugin, &none, &out.list_);
  ASSERT_GE(out.events_.size(), 3u);
  EXPECT_EQ(out.events_.front().first, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(out.events_.back().first, CLAP_EVENT_PARAM_GESTURE_END);
  for (const auto& [type, id] : out.events_) EXPECT_EQ(id, static_cast<clap_id>(points.knobParam));

  gui->hide(plugin);
  gui->destroy(plugin);
  loop.run(0.1);
  EXPECT_TRUE(host.children().empty()) << "destroy takes the window out of the host's";
  EXPECT_EQ(clapHost.timerCount_, 0);
  EXPECT_EQ(clapHost.fdCount_, 0);
}

// A host without timer and descriptor support: the window is not animated, but it shows.
TEST(EditorX11, ClapGuiWithoutTheHostsRunLoopStillShowsThePanel) {
  test::HostWindow host(1400, 1000);
  ASSERT_TRUE(host.ok()) << "no X display";
  test::PollLoop loop;
  test::ClapHost clapHost(loop, host, false);
  test::ClapModule clap(clapHost);
  ASSERT_TRUE(clap.ok());
  ASSERT_TRUE(clap.show(host));
  EXPECT_EQ(clapHost.timerCount_ + clapHost.fdCount_, 0);
  expectPanelShown(host, loop, 1180, 760, "clap-no-run-loop");
}

// A display of 144 dots per inch (Xft.dpi): the window is 1.5 times larger in physical pixels and
// the panel is drawn at that scale.
TEST(EditorX11, ClapGuiFollowsTheDisplaysXftDpi) {
  test::HostWindow host(1900, 1200);
  ASSERT_TRUE(host.ok()) << "no X display";
  host.setResources("Xft.antialias:\t1\nXft.dpi:\t144\n");
  test::PollLoop loop;
  test::ClapHost clapHost(loop, host, true);
  test::ClapModule clap(clapHost);
  ASSERT_TRUE(clap.ok());
  ASSERT_TRUE(clap.show(host));
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(clap.gui_->get_size(clap.plugin_, &width, &height));
  EXPECT_EQ(width, 1770u);
  EXPECT_EQ(height, 1140u);
  expectPanelShown(host, loop, 1770, 1140, "clap-144-dpi", 1.5f);
  EXPECT_EQ(host.pixel(20, 16), kPaperRgb) << "left of the badge at this scale";
  host.setResources("");
}

// Typing into the window: the bank list's "NEW BANK..." entry starts naming a bank, the window
// takes the keyboard focus, typed letters arrive as text (a shifted one and a keypad one too),
// Backspace takes one back, Return creates the bank file and gives the focus back to the host.
TEST(EditorX11, ClapGuiTakesTypedTextWhileNaming) {
  char folder[] = "/tmp/vessin-x11-banks-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("VESSIN_BANKS_DIR", folder, 1);
  test::HostWindow host(1400, 1000);
  ASSERT_TRUE(host.ok()) << "no X display";
  test::PollLoop loop;
  test::ClapHost clapHost(loop, host, true);
  test::ClapModule clap(clapHost);
  ASSERT_TRUE(clap.ok());
  ASSERT_TRUE(clap.show(host));
  expectPanelShown(host, loop, 1180, 760, "clap-naming-before");
  host.focus();  // the host's window has the keyboard focus, as its computer keyboard does

  ui::Panel panel(ui::panelDescription(0), ui::embeddedFonts());
  panel.showBankList({"FACTORY", "NEW BANK..."}, 0, 1);
  float rowX = 0, rowY = 0;
  panel.bankListRow(1, rowX, rowY);
  const std::string window = std::to_string(host.id());
  ASSERT_TRUE(test::xdotool(loop, {"mousemove", "--window", window, "322", "22", "click", "1"}));
  loop.run(0.2);
  ASSERT_TRUE(test::xdotool(loop, {"mousemove", "--window", window, std::to_string(static_cast<int>(rowX + 30)),
                                   std::to_string(static_cast<int>(rowY - 4)), "click", "1"}));
  loop.run(0.2);
  ASSERT_TRUE(test::xdotool(loop, {"type", "--delay", "30", "MinX"}));
  loop.run(0.2);
  // While naming, keys that type nothing (arrows, function keys, a modifier alone) stay with the
  // window; a shortcut with the control modifier goes on to the host.
  host.keyPresses();
  ASSERT_TRUE(test::xdotool(loop, {"key", "--delay", "30", "Left", "F5", "Tab", "Shift_L"}));
  loop.run(0.2);
  EXPECT_EQ(host.keyPresses(), std::vector<KeySym>{});
  ASSERT_TRUE(test::xdotool(loop, {"key", "ctrl+s"}));
  loop.run(0.2);
  const std::vector<KeySym> passedOn = host.keyPresses();
  EXPECT_NE(std::find(passedOn.begin(), passedOn.end(), static_cast<KeySym>(XK_s)), passedOn.end());
  ASSERT_TRUE(
      test::xdotool(loop, {"key", "--delay", "30", "KP_Add", "BackSpace", "BackSpace", "shift+e", "Return"}));
  loop.run(0.3);
  screenshot("clap-naming-after");
  // Naming ended: the focus is the host's again, and so are the keys, without a click.
  EXPECT_EQ(host.focused(), host.id());
  host.keyPresses();
  ASSERT_TRUE(test::xdotool(loop, {"key", "a"}));
  loop.run(0.2);
  const std::vector<KeySym> afterNaming = host.keyPresses();
  EXPECT_NE(std::find(afterNaming.begin(), afterNaming.end(), static_cast<KeySym>(XK_a)), afterNaming.end());

  // "MinX", the keypad's "+", two Backspaces, "E": the bank MINE (bank names are kept in capitals).
  const std::string file = std::string(folder) + "/MINE.txt";
  std::FILE* f = std::fopen(file.c_str(), "r");
  EXPECT_NE(f, nullptr) << "no bank file " << file;
  if (f != nullptr) std::fclose(f);
  std::remove(file.c_str());
  rmdir(folder);
  unsetenv("VESSIN_BANKS_DIR");
}

}  // namespace
