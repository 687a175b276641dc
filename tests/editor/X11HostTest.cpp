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

#include "clap/abi/Abi.h"
#include "ui/canvas/Resources.h"
#include "ui/panel/Panel.h"
#include "vst3/abi/Component.h"
#include "vst3/abi/Controller.h"
#include "vst3/abi/Factory.h"
#include "vst3/abi/RunLoop.h"
#include "vst3/abi/View.h"
// X11 last: its macros must not meet the declarations above.
#include "tests/editor/X11Host.h"

namespace {

using namespace vessin;
namespace abi = vessin::vst3::abi;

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

class Module {
 public:
  explicit Module(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~Module() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  void* symbol(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }
  void* handle() const { return handle_; }

 private:
  void* handle_;
};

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

struct Edit {
  char kind;  // 'b', 'p', 'e'
  uint32_t id;
};

class HostObjects final : public abi::IComponentHandler, public abi::IPlugFrame, public abi::IRunLoop {
 public:
  explicit HostObjects(test::PollLoop& loop) : loop_(loop) {}
  abi::tresult queryInterface(const char* iid, void** obj) override {
    if (abi::sameIid(iid, abi::IComponentHandler::iid)) {
      *obj = static_cast<abi::IComponentHandler*>(this);
    } else if (abi::sameIid(iid, abi::IPlugFrame::iid)) {
      *obj = static_cast<abi::IPlugFrame*>(this);
    } else if (abi::sameIid(iid, abi::IRunLoop::iid)) {
      *obj = static_cast<abi::IRunLoop*>(this);
    } else {
      *obj = nullptr;
      return abi::kNoInterface;
    }
    return abi::kResultOk;
  }
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }

  abi::tresult beginEdit(abi::ParamID id) override {
    edits_.push_back({'b', id});
    return abi::kResultOk;
  }
  abi::tresult performEdit(abi::ParamID id, abi::ParamValue) override {
    edits_.push_back({'p', id});
    return abi::kResultOk;
  }
  abi::tresult endEdit(abi::ParamID id) override {
    edits_.push_back({'e', id});
    return abi::kResultOk;
  }
  abi::tresult restartComponent(int32_t) override { return abi::kResultOk; }

  abi::tresult resizeView(abi::IPlugView* view, abi::ViewRect* rect) override {
    ++resizes_;
    return view->onSize(rect);
  }

  abi::tresult registerEventHandler(abi::IEventHandler* handler, abi::FileDescriptor fd) override {
    handler->addRef();
    fdHandlers_.push_back({handler, loop_.addFd(fd, [handler, fd] { handler->onFDIsSet(fd); })});
    return abi::kResultOk;
  }
  abi::tresult unregisterEventHandler(abi::IEventHandler* handler) override { return drop(fdHandlers_, handler, true); }
  abi::tresult registerTimer(abi::ITimerHandler* handler, abi::TimerInterval ms) override {
    handler->addRef();
    timers_.push_back({handler, loop_.addTimer(static_cast<int>(ms), [handler] { handler->onTimer(); })});
    return abi::kResultOk;
  }
  abi::tresult unregisterTimer(abi::ITimerHandler* handler) override { return drop(timers_, handler, false); }

  std::vector<Edit> edits_;
  int resizes_ = 0;
  template <typename H>
  struct Entry {
    H* handler;
    int id;
  };
  std::vector<Entry<abi::IEventHandler>> fdHandlers_;
  std::vector<Entry<abi::ITimerHandler>> timers_;

 private:
  template <typename List, typename H>
  abi::tresult drop(List& list, H* handler, bool fd) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->handler != handler) continue;
      if (fd) {
        loop_.removeFd(it->id);
      } else {
        loop_.removeTimer(it->id);
      }
      handler->release();
      list.erase(it);
      return abi::kResultOk;
    }
    return abi::kResultFalse;
  }
  test::PollLoop& loop_;
};

TEST(EditorX11, Vst3ViewInAHostWindow) {
  test::HostWindow host(1400, 1000);
  ASSERT_TRUE(host.ok()) << "no X display";
  test::PollLoop loop;
  HostObjects objects(loop);

  Module module(VESSIN_VST3_MODULE_PATH);
  ASSERT_NE(module.handle(), nullptr) << dlerror();
  auto entry = reinterpret_cast<bool (*)(void*)>(module.symbol("ModuleEntry"));
  auto exit = reinterpret_cast<bool (*)()>(module.symbol("ModuleExit"));
  auto getFactory = reinterpret_cast<abi::IPluginFactory* (*)()>(module.symbol("GetPluginFactory"));
  ASSERT_TRUE(entry != nullptr && exit != nullptr && getFactory != nullptr);
  ASSERT_TRUE(entry(module.handle()));
  abi::IPluginFactory* factory = getFactory();
  ASSERT_NE(factory, nullptr);

  abi::IEditController* controller = nullptr;
  for (int32_t k = 0; k < factory->countClasses(); ++k) {
    abi::PClassInfo info{};
    ASSERT_EQ(factory->getClassInfo(k, &info), abi::kResultOk);
    if (std::strcmp(info.category, "Component Controller Class") != 0) continue;
    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(info.cid, abi::IEditController::iid.bytes_, &obj), abi::kResultOk);
    controller = static_cast<abi::IEditController*>(obj);
  }
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->initialize(nullptr), abi::kResultOk);
  controller->setComponentHandler(&objects);

  abi::IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), abi::kResultTrue);
  abi::ViewRect rect{};
  ASSERT_EQ(view->getSize(&rect), abi::kResultOk);
  EXPECT_EQ(rect.right - rect.left, 1180);
  EXPECT_EQ(rect.bottom - rect.top, 760);
  ASSERT_EQ(view->setFrame(&objects), abi::kResultOk);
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
  controller->terminate();
  controller->release();
  factory->release();
  EXPECT_TRUE(exit());
}

// ---- CLAP ---------------------------------------------------------------------------------------

struct ClapHost {
  ClapHost(test::PollLoop& loop, bool offerRunLoop) : loop_(loop), offerRunLoop_(offerRunLoop) {
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    host_.name = "x11 test host";
    host_.vendor = "tests";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = [](const clap_host* h, const char* id) -> const void* {
      ClapHost& self = *static_cast<ClapHost*>(h->host_data);
      if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self.params_;
      if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &self.gui_;
      if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0 && self.offerRunLoop_) return &self.timers_;
      if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && self.offerRunLoop_) return &self.fds_;
      return nullptr;
    };
    host_.request_restart = [](const clap_host*) {};
    host_.request_process = [](const clap_host*) {};
    host_.request_callback = [](const clap_host*) {};
    params_.rescan = [](const clap_host*, uint32_t) {};
    params_.clear = [](const clap_host*, clap_id, uint32_t) {};
    params_.request_flush = [](const clap_host* h) { static_cast<ClapHost*>(h->host_data)->flushWanted_ = true; };
    gui_.resize_hints_changed = [](const clap_host*) {};
    gui_.request_resize = [](const clap_host*, uint32_t, uint32_t) { return true; };
    gui_.request_show = [](const clap_host*) { return true; };
    gui_.request_hide = [](const clap_host*) { return true; };
    gui_.closed = [](const clap_host*, bool) {};
    timers_.register_timer = [](const clap_host* h, uint32_t ms, clap_id* id) {
      ClapHost& self = *static_cast<ClapHost*>(h->host_data);
      const int loopId = self.loop_.addTimer(static_cast<int>(ms), [&self, h] {
        (void)h;
        if (self.timerExt_ != nullptr) self.timerExt_->on_timer(self.plugin_, self.timerId_);
      });
      self.timerId_ = static_cast<clap_id>(loopId);
      *id = self.timerId_;
      ++self.timerCount_;
      return true;
    };
    timers_.unregister_timer = [](const clap_host* h, clap_id id) {
      ClapHost& self = *static_cast<ClapHost*>(h->host_data);
      --self.timerCount_;
      return self.loop_.removeTimer(static_cast<int>(id));
    };
    fds_.register_fd = [](const clap_host* h, int fd, uint32_t) {
      ClapHost& self = *static_cast<ClapHost*>(h->host_data);
      self.fdLoopId_ = self.loop_.addFd(fd, [&self, fd] {
        if (self.fdExt_ != nullptr) self.fdExt_->on_fd(self.plugin_, fd, CLAP_POSIX_FD_READ);
      });
      ++self.fdCount_;
      return true;
    };
    fds_.modify_fd = [](const clap_host*, int, uint32_t) { return true; };
    fds_.unregister_fd = [](const clap_host* h, int) {
      ClapHost& self = *static_cast<ClapHost*>(h->host_data);
      --self.fdCount_;
      return self.loop_.removeFd(self.fdLoopId_);
    };
  }

  test::PollLoop& loop_;
  bool offerRunLoop_;
  clap_host host_{};
  clap_host_params params_{};
  clap_host_gui gui_{};
  clap_host_timer_support timers_{};
  clap_host_posix_fd_support fds_{};
  const clap_plugin* plugin_ = nullptr;
  const clap_plugin_timer_support* timerExt_ = nullptr;
  const clap_plugin_posix_fd_support* fdExt_ = nullptr;
  clap_id timerId_ = CLAP_INVALID_ID;
  int fdLoopId_ = 0;
  int timerCount_ = 0;
  int fdCount_ = 0;
  bool flushWanted_ = false;
};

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

// The CLAP module loaded through clap_entry and one plug-in created and initialised for host.
struct ClapModule {
  explicit ClapModule(ClapHost& host) : module_(VESSIN_CLAP_MODULE_PATH) {
    entry_ = static_cast<const clap_plugin_entry*>(module_.symbol("clap_entry"));
    if (entry_ == nullptr || !entry_->init(VESSIN_CLAP_MODULE_PATH)) {
      entry_ = nullptr;
      return;
    }
    const auto* factory = static_cast<const clap_plugin_factory*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr) return;
    plugin_ = factory->create_plugin(factory, &host.host_, factory->get_plugin_descriptor(factory, 0)->id);
    if (plugin_ == nullptr || !plugin_->init(plugin_)) return;
    host.plugin_ = plugin_;
    host.timerExt_ = static_cast<const clap_plugin_timer_support*>(plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT));
    host.fdExt_ = static_cast<const clap_plugin_posix_fd_support*>(plugin_->get_extension(plugin_, CLAP_EXT_POSIX_FD_SUPPORT));
    gui_ = static_cast<const clap_plugin_gui*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
    params_ = static_cast<const clap_plugin_params*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
  }
  ~ClapModule() {
    if (plugin_ != nullptr) plugin_->destroy(plugin_);
    if (entry_ != nullptr) entry_->deinit();
  }
  ClapModule(const ClapModule&) = delete;
  ClapModule& operator=(const ClapModule&) = delete;
  bool ok() const { return gui_ != nullptr && params_ != nullptr; }
  /// gui create and set_parent with the host's window.
  bool show(const test::HostWindow& window) const {
    if (!gui_->create(plugin_, CLAP_WINDOW_API_X11, false)) return false;
    clap_window parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = window.id();
    return gui_->set_parent(plugin_, &parent) && gui_->show(plugin_);
  }

  Module module_;
  const clap_plugin_entry* entry_ = nullptr;
  const clap_plugin* plugin_ = nullptr;
  const clap_plugin_gui* gui_ = nullptr;
  const clap_plugin_params* params_ = nullptr;
};

TEST(EditorX11, ClapGuiInAHostWindow) {
  test::HostWindow host(1400, 1000);
  ASSERT_TRUE(host.ok()) << "no X display";
  test::PollLoop loop;
  ClapHost clapHost(loop, true);
  ClapModule clap(clapHost);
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
  ClapHost clapHost(loop, false);
  ClapModule clap(clapHost);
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
  ClapHost clapHost(loop, true);
  ClapModule clap(clapHost);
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
// Backspace takes one back, Return creates the bank file.
TEST(EditorX11, ClapGuiTakesTypedTextWhileNaming) {
  char folder[] = "/tmp/vessin-x11-banks-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("VESSIN_BANKS_DIR", folder, 1);
  test::HostWindow host(1400, 1000);
  ASSERT_TRUE(host.ok()) << "no X display";
  test::PollLoop loop;
  ClapHost clapHost(loop, true);
  ClapModule clap(clapHost);
  ASSERT_TRUE(clap.ok());
  ASSERT_TRUE(clap.show(host));
  expectPanelShown(host, loop, 1180, 760, "clap-naming-before");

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
