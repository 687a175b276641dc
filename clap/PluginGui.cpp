// The gui extension and the window's side of the plug-in: creating and destroying the window, its
// WindowHost, the editor tick that feeds it, the size callbacks, and the timer and descriptor
// callbacks of the host's run loop. Every entry here runs on the main thread; none lets an
// exception reach the host.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "clap/Descriptor.h"
#include "clap/Extensions.h"
#include "clap/Plugin.h"
#include "engine/TakeBlob.h"
#include "ui/window/PanelWindow.h"
#include "ui/window/WindowSizes.h"

namespace vessin::clapplugin {
namespace {

bool isX11(const char* api) { return api != nullptr && std::strcmp(api, CLAP_WINDOW_API_X11) == 0; }

int32_t toInt32(uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, std::numeric_limits<int32_t>::max())); }
uint32_t toUint32(int32_t v) { return static_cast<uint32_t>(std::max(0, v)); }

// Runs a callback body; anything thrown becomes the failure answer.
template <typename Body>
bool guardedGui(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return false;
  }
}

bool guiIsApiSupported(const clap_plugin*, const char* api, bool floating) { return isX11(api) && !floating; }

bool guiGetPreferredApi(const clap_plugin*, const char** api, bool* floating) {
  if (api == nullptr || floating == nullptr) return false;
  *api = CLAP_WINDOW_API_X11;
  *floating = false;
  return true;
}

bool guiCreate(const clap_plugin* plugin, const char* api, bool floating) {
  return guardedGui([&] { return Plugin::from(plugin).createGui(api, floating); });
}

void guiDestroy(const clap_plugin* plugin) { Plugin::from(plugin).destroyGui(); }

// The window follows the display's own scale.
bool guiSetScale(const clap_plugin*, double) { return false; }

bool guiGetSize(const clap_plugin* plugin, uint32_t* width, uint32_t* height) {
  if (width == nullptr || height == nullptr) return false;
  Plugin::from(plugin).guiSize(*width, *height);
  return true;
}

bool guiCanResize(const clap_plugin*) { return true; }

bool guiGetResizeHints(const clap_plugin* plugin, clap_gui_resize_hints* hints) {
  if (hints == nullptr) return false;
  Plugin::from(plugin).guiResizeHints(*hints);
  return true;
}

bool guiAdjustSize(const clap_plugin* plugin, uint32_t* width, uint32_t* height) {
  if (width == nullptr || height == nullptr) return false;
  Plugin::from(plugin).guiAdjustSize(*width, *height);
  return true;
}

bool guiSetSize(const clap_plugin* plugin, uint32_t width, uint32_t height) {
  return guardedGui([&] { return Plugin::from(plugin).guiSetSize(width, height); });
}

bool guiSetParent(const clap_plugin* plugin, const clap_window* window) {
  return guardedGui([&] { return Plugin::from(plugin).guiSetParent(window); });
}

bool guiSetTransient(const clap_plugin*, const clap_window*) { return false; }
void guiSuggestTitle(const clap_plugin*, const char*) {}
bool guiShow(const clap_plugin* plugin) {
  Plugin::from(plugin).guiSetShown(true);
  return true;
}
bool guiHide(const clap_plugin* plugin) {
  Plugin::from(plugin).guiSetShown(false);
  return true;
}

void timerSupportOnTimer(const clap_plugin* plugin, clap_id id) { Plugin::from(plugin).onTimer(id); }
void posixFdOnFd(const clap_plugin* plugin, int fd, uint32_t) { Plugin::from(plugin).onFd(fd); }

}  // namespace

const clap_plugin_gui guiExtension = {
    guiIsApiSupported, guiGetPreferredApi, guiCreate,      guiDestroy,        guiSetScale,
    guiGetSize,        guiCanResize,       guiGetResizeHints, guiAdjustSize,  guiSetSize,
    guiSetParent,      guiSetTransient,    guiSuggestTitle,   guiShow,        guiHide,
};
const clap_plugin_timer_support timerSupportExtension = {timerSupportOnTimer};
const clap_plugin_posix_fd_support posixFdSupportExtension = {posixFdOnFd};

bool Plugin::createGui(const char* api, bool floating) {
  if (floating || !isX11(api)) return false;
  if (panelWindow_) return true;
  for (int32_t id = 0; id < kParamCount; ++id) shownValues_[id] = paramValue(id);
  takeGenerationSeen_ = UINT64_MAX;
  recordingCountSeen_ = -1;
  snapshotSeqSeen_ = 0;
  snapshot_ = std::make_unique<DisplaySnapshot>();
  reportedLayout_ = window_.layout_;
  std::string error;
  panelWindow_ = ui::PanelWindow::create(windowHost(), ui::makePlatformWindow(&guiRunLoop_), error);
  return panelWindow_ != nullptr;
}

void Plugin::destroyGui() {
  if (!panelWindow_) return;
  try {
    panelWindow_->detach();
  } catch (...) {
  }
  panelWindow_.reset();
}

void Plugin::guiSize(uint32_t& width, uint32_t& height) const {
  int32_t w = 0, h = 0;
  if (panelWindow_) {
    panelWindow_->pixelSize(w, h);
  } else {
    window_.pixelSize(ui::systemScale(), w, h);
  }
  width = toUint32(w);
  height = toUint32(h);
}

void Plugin::guiResizeHints(clap_gui_resize_hints& hints) const {
  // With a window, the layout the host was last told about: the requested one, except while a
  // request for another layout is refused.
  const uint8_t layout = panelWindow_ ? reportedLayout_ : window_.layout_;
  const ui::LayoutSize base = ui::layoutBaseSize(layout);
  hints.can_resize_horizontally = true;
  hints.can_resize_vertically = true;
  hints.preserve_aspect_ratio = true;
  hints.aspect_ratio_width = static_cast<uint32_t>(std::lround(base.width));
  hints.aspect_ratio_height = static_cast<uint32_t>(std::lround(base.height));
}

void Plugin::guiAdjustSize(uint32_t& width, uint32_t& height) const {
  int32_t w = toInt32(width), h = toInt32(height);
  if (panelWindow_) {
    panelWindow_->fitSize(w, h);
  } else {
    window_.fitSize(ui::systemScale(), w, h);
  }
  width = toUint32(w);
  height = toUint32(h);
}

bool Plugin::guiSetSize(uint32_t width, uint32_t height) {
  if (!panelWindow_) return false;
  panelWindow_->setPixelSize(toInt32(width), toInt32(height));
  return true;
}

void Plugin::guiSetShown(bool shown) {
  if (panelWindow_) panelWindow_->setShown(shown);
}

bool Plugin::guiSetParent(const clap_window* parent) {
  if (!panelWindow_ || parent == nullptr || !isX11(parent->api)) return false;
  return panelWindow_->attach(reinterpret_cast<void*>(static_cast<uintptr_t>(parent->x11)));
}

ui::WindowHost Plugin::windowHost() {
  ui::WindowHost host;
  host.getParam_ = [this](ParamId id) { return paramValue(id); };
  host.editParam_ = [this](ParamId id, double value, ui::Panel::Gesture gesture) {
    editParam(id, value, static_cast<uint8_t>(gesture));
  };
  host.command_ = [this](const std::string& word) {
    if (word == "tie") {
      engine_.recorder_.pushCommand(2);
    } else if (word == "rest") {
      engine_.recorder_.pushCommand(1);
    } else if (word == "back") {
      engine_.recorder_.pushCommand(3);
    } else if (word == "undo") {
      engine_.recorder_.undoRequest_.store(1);
    }
  };
  host.editTake_ = [this](const Take& take) {
    // The edit travels as the VST3 module carries it, as its blob: one that does not read back is
    // refused, since every state saved with it would be refused too.
    auto posted = std::make_unique<PostedTake>();
    std::vector<uint8_t> blob = writeTakeBlob(take);
    if (!blob.empty() && !readTakeBlob(blob.data(), blob.size(), posted->take_)) return;
    postTake(std::move(posted), std::move(blob));
  };
  host.tick_ = [this] { tickEditor(); };
  host.presetter_ = presetter_;
  host.presetterChanged_ = [this](const ui::PresetterState& state) {
    presetter_ = state;
    if (hostState_ != nullptr && hostState_->mark_dirty != nullptr) hostState_->mark_dirty(host_);
  };
  host.window_ = window_;
  host.windowChanged_ = [this](const ui::WindowState& state) {
    window_ = state;
    if (hostState_ != nullptr && hostState_->mark_dirty != nullptr) hostState_->mark_dirty(host_);
  };
  host.requestResize_ = [this](int width, int height) {
    if (width <= 0 || height <= 0 || hostGui_ == nullptr || hostGui_->request_resize == nullptr) return false;
    // The host learns the new aspect ratio before the request that needs it, and the old one
    // again when it refuses the request.
    const uint8_t shown = reportedLayout_;
    const auto tellHints = [this](uint8_t layout) {
      reportedLayout_ = layout;
      if (hostGui_->resize_hints_changed != nullptr) hostGui_->resize_hints_changed(host_);
    };
    if (panelWindow_ && panelWindow_->requestedState().layout_ != reportedLayout_) {
      tellHints(panelWindow_->requestedState().layout_);
    }
    const bool granted = hostGui_->request_resize(host_, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (!granted && reportedLayout_ != shown) tellHints(shown);
    return granted;
  };
  return host;
}

void Plugin::tickEditor() {
  if (!panelWindow_) return;
  // Values the host, a state load or the engine changed.
  for (const int32_t id : exposedParamIds()) {
    const double value = paramValue(id);
    const double shown = shownValues_[id];
    if (value != shown || std::isnan(value) || std::isnan(shown)) {
      shownValues_[id] = value;
      panelWindow_->setParam(static_cast<ParamId>(id), value);
    }
  }
  // The newest published snapshot.
  if (readNewSnapshot(liveSnapshot_, *snapshot_, snapshotSeqSeen_)) {
    panelWindow_->setDisplaySnapshot(snapshot_->status_, snapshot_->accents_, snapshot_->followLog_);
  }
  // The committed take, when its generation moved.
  bool takeChanged = false;
  const uint64_t generation = engine_.recorder_.sequence();
  if (generation != takeGenerationSeen_) {
    takeGenerationSeen_ = generation;
    engine_.recorder_.copyTake(take_);
    takeChanged = true;
  }
  // The recording, when its event count moved or it ended.
  Take recording;
  bool push = takeChanged;
  if (engine_.recorder_.copyRecording(recording)) {
    const auto count = static_cast<int32_t>(recording.count_);
    if (count != recordingCountSeen_) {
      recordingCountSeen_ = count;
      recording_ = std::move(recording);
      push = true;
    }
  } else if (recordingCountSeen_ != -1) {
    recordingCountSeen_ = -1;
    recording_ = Take{};
    push = true;
  }
  if (push) panelWindow_->setTakes(take_, recording_);
}

}  // namespace vessin::clapplugin
