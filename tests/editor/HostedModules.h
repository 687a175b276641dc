// The two built modules as a host loads them, through their entry points only, and the host's
// side of each: the VST3 component handler, plug frame and Linux run loop; the CLAP host with its
// gui, parameter, timer and descriptor support. Both hosts embed the plug-in's window in a frame
// of their own (tests/editor/X11Host.h), answer its size requests in one of the ways real hosts
// do (Personality) and count what was asked and done.
#pragma once

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "clap/abi/Abi.h"
#include "vst3/abi/Component.h"
#include "vst3/abi/Controller.h"
#include "vst3/abi/Factory.h"
#include "vst3/abi/RunLoop.h"
#include "vst3/abi/View.h"
// X11 last: its macros must not meet the declarations above.
#include "tests/editor/X11Host.h"

namespace vessin::test {

namespace abi = vessin::vst3::abi;
using Size = std::pair<int, int>;

/// How a host answers the plug-in's request for a new size, and what it does when its frame or
/// the plug-in's window changes.
enum class Personality {
  /// Sets the plug-in's size inside the request; nothing else.
  plain,
  /// The VST3 SDK's example host: asks the view's size first and does nothing more when it
  /// equals the request, else resizes its frame and then sets the view's size if the view still
  /// reports another; a change of its frame goes to the view fitted by its size rules. As a CLAP
  /// host: grants the request, and on its next pass resizes its frame and sets the plug-in's size.
  sdk,
  /// An embedding toolkit: resizes its frame to every request and sets the plug-in's size to it
  /// inside the request; it takes the plug-in window's own configure requests and answers each by
  /// laying that window out at the frame's size, setting that size when the plug-in reports
  /// another.
  gtk,
};

inline const char* nameOf(Personality p) {
  switch (p) {
    case Personality::plain:
      return "plain";
    case Personality::sdk:
      return "sdk";
    case Personality::gtk:
      return "gtk";
  }
  return "";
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

inline bool sameSize(const abi::ViewRect& r, Size s) { return r.right - r.left == s.first && r.bottom - r.top == s.second; }

// ---- VST3 ---------------------------------------------------------------------------------------

struct Edit {
  char kind;  // 'b', 'p', 'e'
  uint32_t id;
};

/// The host's objects for one view: component handler, plug frame and run loop.
class Vst3Host final : public abi::IComponentHandler, public abi::IPlugFrame, public abi::IRunLoop {
 public:
  Vst3Host(PollLoop& loop, HostWindow& frame, Personality personality = Personality::plain)
      : loop_(loop), frame_(frame), personality_(personality) {
    if (personality_ == Personality::gtk) frame_.redirectChildren();
    passTimer_ = loop_.addTimer(5, [this] { pass(); });
  }
  ~Vst3Host() { loop_.removeTimer(passTimer_); }
  Vst3Host(const Vst3Host&) = delete;
  Vst3Host& operator=(const Vst3Host&) = delete;

  /// The view whose frame this is (for the host's own calls to it).
  void setView(abi::IPlugView* view) { view_ = view; }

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
    ++resizeRequests_;
    const Size asked{rect->right - rect->left, rect->bottom - rect->top};
    switch (personality_) {
      case Personality::plain:
        return setSize(view, asked);
      case Personality::sdk: {
        abi::ViewRect now{};
        if (view->getSize(&now) != abi::kResultOk) return abi::kInternalError;
        if (sameSize(now, asked)) return abi::kResultOk;
        resizeFrame(asked);
        if (view->getSize(&now) == abi::kResultOk && !sameSize(now, asked)) setSize(view, asked);
        return abi::kResultOk;
      }
      case Personality::gtk:
        resizeFrame(asked);
        return setSize(view, asked);
    }
    return abi::kResultFalse;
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
  int resizeRequests_ = 0;  ///< resizeView calls
  int sizesSet_ = 0;        ///< onSize calls of the host's
  template <typename H>
  struct Entry {
    H* handler;
    int id;
  };
  std::vector<Entry<abi::IEventHandler>> fdHandlers_;
  std::vector<Entry<abi::ITimerHandler>> timers_;

 private:
  abi::tresult setSize(abi::IPlugView* view, Size s) {
    ++sizesSet_;
    abi::ViewRect r{0, 0, s.first, s.second};
    return view->onSize(&r);
  }
  void resizeFrame(Size s) {
    frameSize_ = s;
    frame_.resize(s.first, s.second);
  }

  // The host's pass through its own events.
  void pass() {
    HostWindow::Events events;
    bool layoutDue = false;
    events.configured = [&](int w, int h) {
      if (personality_ == Personality::gtk) layoutDue = true;
      if (personality_ == Personality::sdk) frameChanged({w, h});
    };
    events.childAsked = [&] { layoutDue = true; };
    frame_.pump(events);
    if (!layoutDue || view_ == nullptr) return;
    const Size s = frame_.layOutChild();
    abi::ViewRect now{};
    if (view_->getSize(&now) == abi::kResultOk && !sameSize(now, s)) setSize(view_, s);
  }
  void frameChanged(Size s) {
    if (s == frameSize_ || view_ == nullptr) return;
    abi::ViewRect fitted{0, 0, s.first, s.second};
    if (view_->checkSizeConstraint(&fitted) != abi::kResultOk) view_->getSize(&fitted);
    const Size f{fitted.right - fitted.left, fitted.bottom - fitted.top};
    frameSize_ = s;
    abi::ViewRect now{};
    if (f != s) {
      resizeFrame(f);
    } else if (view_->getSize(&now) == abi::kResultOk && !sameSize(now, s)) {
      setSize(view_, s);
    }
  }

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

  PollLoop& loop_;
  HostWindow& frame_;
  Personality personality_;
  abi::IPlugView* view_ = nullptr;
  Size frameSize_{0, 0};
  int passTimer_ = 0;
};

/// The VST3 module loaded through its entry points and one controller of its instrument,
/// initialised without a host context (the run loop comes with the plug frame).
class Vst3Module {
 public:
  Vst3Module() : module_(VESSIN_VST3_MODULE_PATH) {
    auto entry = reinterpret_cast<bool (*)(void*)>(module_.symbol("ModuleEntry"));
    exit_ = reinterpret_cast<bool (*)()>(module_.symbol("ModuleExit"));
    auto getFactory = reinterpret_cast<abi::IPluginFactory* (*)()>(module_.symbol("GetPluginFactory"));
    if (entry == nullptr || exit_ == nullptr || getFactory == nullptr || !entry(module_.handle())) {
      exit_ = nullptr;
      return;
    }
    factory_ = getFactory();
    if (factory_ == nullptr) return;
    for (int32_t k = 0; k < factory_->countClasses(); ++k) {
      abi::PClassInfo info{};
      if (factory_->getClassInfo(k, &info) != abi::kResultOk) continue;
      if (std::strcmp(info.category, "Component Controller Class") != 0) continue;
      void* obj = nullptr;
      if (factory_->createInstance(info.cid, abi::IEditController::iid.bytes_, &obj) == abi::kResultOk)
        controller_ = static_cast<abi::IEditController*>(obj);
    }
    if (controller_ != nullptr && controller_->initialize(nullptr) != abi::kResultOk) {
      controller_->release();
      controller_ = nullptr;
    }
  }
  ~Vst3Module() {
    destroyController();
    if (factory_ != nullptr) factory_->release();
    if (exit_ != nullptr) exit_();
  }
  Vst3Module(const Vst3Module&) = delete;
  Vst3Module& operator=(const Vst3Module&) = delete;

  bool ok() const { return controller_ != nullptr; }
  abi::IEditController* controller() const { return controller_; }
  /// A new editor view with host as its frame and the controller's component handler.
  abi::IPlugView* makeView(Vst3Host& host) const {
    controller_->setComponentHandler(&host);
    abi::IPlugView* view = controller_->createView("editor");
    if (view == nullptr) return nullptr;
    view->setFrame(&host);
    host.setView(view);
    return view;
  }
  /// The instance's end: the controller terminated and released.
  void destroyController() {
    if (controller_ == nullptr) return;
    controller_->terminate();
    controller_->release();
    controller_ = nullptr;
  }

 private:
  Module module_;
  bool (*exit_)() = nullptr;
  abi::IPluginFactory* factory_ = nullptr;
  abi::IEditController* controller_ = nullptr;
};

// ---- CLAP ---------------------------------------------------------------------------------------

struct ClapHost {
  ClapHost(PollLoop& loop, HostWindow& frame, bool offerRunLoop, Personality personality = Personality::plain)
      : loop_(loop), frame_(frame), offerRunLoop_(offerRunLoop), personality_(personality) {
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    host_.name = "x11 test host";
    host_.vendor = "tests";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = [](const clap_host* h, const char* id) -> const void* {
      ClapHost& self = of(h);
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
    params_.request_flush = [](const clap_host* h) { of(h).flushWanted_ = true; };
    gui_.resize_hints_changed = [](const clap_host* h) { ++of(h).hintsChanged_; };
    gui_.request_resize = [](const clap_host* h, uint32_t w, uint32_t hgt) {
      return of(h).requestResize({static_cast<int>(w), static_cast<int>(hgt)});
    };
    gui_.request_show = [](const clap_host*) { return true; };
    gui_.request_hide = [](const clap_host*) { return true; };
    gui_.closed = [](const clap_host*, bool) {};
    timers_.register_timer = [](const clap_host* h, uint32_t ms, clap_id* id) {
      ClapHost& self = of(h);
      const int loopId = self.loop_.addTimer(static_cast<int>(ms), [&self] {
        if (self.timerExt_ != nullptr) self.timerExt_->on_timer(self.plugin_, self.timerId_);
      });
      self.timerId_ = static_cast<clap_id>(loopId);
      *id = self.timerId_;
      ++self.timerCount_;
      return true;
    };
    timers_.unregister_timer = [](const clap_host* h, clap_id id) {
      ClapHost& self = of(h);
      --self.timerCount_;
      return self.loop_.removeTimer(static_cast<int>(id));
    };
    fds_.register_fd = [](const clap_host* h, int fd, uint32_t) {
      ClapHost& self = of(h);
      self.fdLoopId_ = self.loop_.addFd(fd, [&self, fd] {
        if (self.fdExt_ != nullptr) self.fdExt_->on_fd(self.plugin_, fd, CLAP_POSIX_FD_READ);
      });
      ++self.fdCount_;
      return true;
    };
    fds_.modify_fd = [](const clap_host*, int, uint32_t) { return true; };
    fds_.unregister_fd = [](const clap_host* h, int) {
      ClapHost& self = of(h);
      --self.fdCount_;
      return self.loop_.removeFd(self.fdLoopId_);
    };
    if (personality_ == Personality::gtk) frame_.redirectChildren();
    passTimer_ = loop_.addTimer(5, [this] { pass(); });
  }
  ~ClapHost() { loop_.removeTimer(passTimer_); }
  ClapHost(const ClapHost&) = delete;
  ClapHost& operator=(const ClapHost&) = delete;

  static ClapHost& of(const clap_host* h) { return *static_cast<ClapHost*>(h->host_data); }

  bool requestResize(Size asked) {
    ++resizeRequests_;
    switch (personality_) {
      case Personality::plain:
        return true;
      case Personality::sdk:
        pendingSize_ = asked;
        return true;
      case Personality::gtk:
        resizeFrame(asked);
        setSize(asked);
        return true;
    }
    return false;
  }

  Size pluginSize() const {
    uint32_t w = 0, h = 0;
    if (gui_ext_ == nullptr || !gui_ext_->get_size(plugin_, &w, &h)) return {0, 0};
    return {static_cast<int>(w), static_cast<int>(h)};
  }

  PollLoop& loop_;
  HostWindow& frame_;
  bool offerRunLoop_;
  Personality personality_;
  clap_host host_{};
  clap_host_params params_{};
  clap_host_gui gui_{};
  clap_host_timer_support timers_{};
  clap_host_posix_fd_support fds_{};
  const clap_plugin* plugin_ = nullptr;
  const clap_plugin_gui* gui_ext_ = nullptr;
  const clap_plugin_timer_support* timerExt_ = nullptr;
  const clap_plugin_posix_fd_support* fdExt_ = nullptr;
  clap_id timerId_ = CLAP_INVALID_ID;
  int fdLoopId_ = 0;
  int timerCount_ = 0;
  int fdCount_ = 0;
  bool flushWanted_ = false;
  int hintsChanged_ = 0;
  int resizeRequests_ = 0;  ///< request_resize calls
  int sizesSet_ = 0;        ///< set_size calls of the host's

 private:
  void setSize(Size s) {
    if (gui_ext_ == nullptr) return;
    ++sizesSet_;
    gui_ext_->set_size(plugin_, static_cast<uint32_t>(s.first), static_cast<uint32_t>(s.second));
  }
  void resizeFrame(Size s) {
    frameSize_ = s;
    frame_.resize(s.first, s.second);
  }
  void pass() {
    if (pendingSize_.first > 0) {
      const Size s = pendingSize_;
      pendingSize_ = {0, 0};
      resizeFrame(s);
      setSize(s);
    }
    HostWindow::Events events;
    bool layoutDue = false;
    events.configured = [&](int, int) { layoutDue = personality_ == Personality::gtk; };
    events.childAsked = [&] { layoutDue = true; };
    frame_.pump(events);
    if (!layoutDue || gui_ext_ == nullptr) return;
    const Size s = frame_.layOutChild();
    if (pluginSize() != s) setSize(s);
  }

  Size pendingSize_{0, 0};
  Size frameSize_{0, 0};
  int passTimer_ = 0;
};

/// The CLAP module loaded through clap_entry and one plug-in created and initialised for host.
struct ClapModule {
  explicit ClapModule(ClapHost& host) : host_(host), module_(VESSIN_CLAP_MODULE_PATH) {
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
    host.gui_ext_ = gui_;
    params_ = static_cast<const clap_plugin_params*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
  }
  ~ClapModule() {
    destroyPlugin();
    if (entry_ != nullptr) entry_->deinit();
  }
  ClapModule(const ClapModule&) = delete;
  ClapModule& operator=(const ClapModule&) = delete;
  bool ok() const { return gui_ != nullptr && params_ != nullptr; }
  /// gui create and set_parent with this window id; the answer of set_parent.
  bool attach(Window parentId) const { return gui_->create(plugin_, CLAP_WINDOW_API_X11, false) && setParent(parentId); }
  bool setParent(Window parentId) const {
    clap_window parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = parentId;
    return gui_->set_parent(plugin_, &parent);
  }
  /// attach to the host's window, then show.
  bool show(const HostWindow& window) const { return attach(window.id()) && gui_->show(plugin_); }
  /// The plug-in's end, its window open or not.
  void destroyPlugin() {
    if (plugin_ == nullptr) return;
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
    host_.plugin_ = nullptr;
    host_.gui_ext_ = nullptr;
  }

  ClapHost& host_;
  Module module_;
  const clap_plugin_entry* entry_ = nullptr;
  const clap_plugin* plugin_ = nullptr;
  const clap_plugin_gui* gui_ = nullptr;
  const clap_plugin_params* params_ = nullptr;
};

// ---- either format ------------------------------------------------------------------------------

/// One plug-in of either format with its window in a host's frame, seen through what a host can
/// do with it.
class Hosted {
 public:
  virtual ~Hosted() = default;
  /// Shows the window in the window with this id; the plug-in API's answer.
  virtual bool attach(Window parent) = 0;
  /// Takes the window away as the host does when it closes the editor (VST3 removed, CLAP gui
  /// destroy).
  virtual void remove() = 0;
  /// Ends the instance, its window open or not.
  virtual void destroyInstance() = 0;
  /// The size the plug-in reports.
  virtual Size reported() const = 0;
  /// Timers and descriptor handlers registered with the host's run loop.
  virtual int registrations() const = 0;
  virtual int resizeRequests() const = 0;
  virtual int sizesSet() const = 0;
};

class Vst3Hosted final : public Hosted {
 public:
  Vst3Hosted(PollLoop& loop, HostWindow& frame, Personality p = Personality::plain) : host_(loop, frame, p) {}
  ~Vst3Hosted() override {
    remove();
    releaseView();
  }
  bool ok() const { return module_.ok(); }
  bool attach(Window parent) override {
    if (!module_.ok()) return false;
    if (view_ == nullptr) view_ = module_.makeView(host_);
    if (view_ == nullptr) return false;
    attached_ = view_->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), "X11EmbedWindowID") == abi::kResultOk;
    return attached_;
  }
  void remove() override {
    if (view_ != nullptr && attached_) view_->removed();
    attached_ = false;
  }
  void destroyInstance() override {
    releaseView();
    module_.destroyController();
  }
  Size reported() const override {
    abi::ViewRect r{};
    if (view_ == nullptr) return {0, 0};
    view_->getSize(&r);
    return {r.right - r.left, r.bottom - r.top};
  }
  int registrations() const override { return static_cast<int>(host_.timers_.size() + host_.fdHandlers_.size()); }
  int resizeRequests() const override { return host_.resizeRequests_; }
  int sizesSet() const override { return host_.sizesSet_; }

 private:
  void releaseView() {
    if (view_ == nullptr) return;
    view_->release();
    view_ = nullptr;
    attached_ = false;
  }

  Vst3Host host_;
  Vst3Module module_;
  abi::IPlugView* view_ = nullptr;
  bool attached_ = false;
};

class ClapHosted final : public Hosted {
 public:
  ClapHosted(PollLoop& loop, HostWindow& frame, Personality p = Personality::plain)
      : host_(loop, frame, true, p), module_(host_) {}
  ~ClapHosted() override { remove(); }
  bool ok() const { return module_.ok(); }
  bool attach(Window parent) override {
    if (!module_.ok() || module_.plugin_ == nullptr) return false;
    created_ = module_.gui_->create(module_.plugin_, CLAP_WINDOW_API_X11, false);
    return created_ && module_.setParent(parent) && module_.gui_->show(module_.plugin_);
  }
  void remove() override {
    if (created_ && module_.plugin_ != nullptr) module_.gui_->destroy(module_.plugin_);
    created_ = false;
  }
  void destroyInstance() override {
    module_.destroyPlugin();
    created_ = false;
  }
  Size reported() const override { return host_.pluginSize(); }
  int registrations() const override { return host_.timerCount_ + host_.fdCount_; }
  int resizeRequests() const override { return host_.resizeRequests_; }
  int sizesSet() const override { return host_.sizesSet_; }

 private:
  ClapHost host_;
  ClapModule module_;
  bool created_ = false;
};

}  // namespace vessin::test
