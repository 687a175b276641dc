// The Plugin's construction, the clap_plugin callbacks and the extension lookup.
#include "clap/Plugin.h"

#include <cmath>
#include <cstring>

#include "clap/Descriptor.h"
#include "clap/Extensions.h"
#include "clap/HostValue.h"
#include "ui/window/PanelWindow.h"

namespace vessin::clapplugin {
namespace {

bool pluginInit(const clap_plugin* plugin) { return Plugin::from(plugin).init(); }
void pluginDestroy(const clap_plugin* plugin) { delete &Plugin::from(plugin); }
// Activation allocates (the engine's tables); running out of memory refuses it.
bool pluginActivate(const clap_plugin* plugin, double sampleRate, uint32_t, uint32_t) {
  try {
    return Plugin::from(plugin).activate(sampleRate);
  } catch (...) {
    return false;
  }
}
void pluginDeactivate(const clap_plugin* plugin) { Plugin::from(plugin).deactivate(); }
bool pluginStartProcessing(const clap_plugin*) { return true; }
void pluginStopProcessing(const clap_plugin*) {}
// Voices and recorder carry on as they are: a reset must not cut a playing take.
void pluginReset(const clap_plugin*) {}
clap_process_status pluginProcess(const clap_plugin* plugin, const clap_process* process) {
  if (process == nullptr) return CLAP_PROCESS_CONTINUE;
  return Plugin::from(plugin).process(*process);
}
const void* pluginGetExtension(const clap_plugin* plugin, const char* id) {
  return Plugin::from(plugin).extension(id);
}
void pluginOnMainThread(const clap_plugin*) {}

template <typename T>
const T* hostExtension(const clap_host* host, const char* id) {
  if (host->get_extension == nullptr) return nullptr;
  return static_cast<const T*>(host->get_extension(host, id));
}

}  // namespace

Plugin::Plugin(const clap_host* host) : host_(host) {
  plugin_.desc = &pluginDescriptor();
  plugin_.plugin_data = this;
  plugin_.init = pluginInit;
  plugin_.destroy = pluginDestroy;
  plugin_.activate = pluginActivate;
  plugin_.deactivate = pluginDeactivate;
  plugin_.start_processing = pluginStartProcessing;
  plugin_.stop_processing = pluginStopProcessing;
  plugin_.reset = pluginReset;
  plugin_.process = pluginProcess;
  plugin_.get_extension = pluginGetExtension;
  plugin_.on_main_thread = pluginOnMainThread;
  for (int32_t id = 0; id < kParamCount; ++id) setParamValue(id, paramTable[id].defaultNormalized());
}

// The window goes first, while everything its callbacks reach still exists. The members then go in
// reverse order: the window-side copies, presetter and window state, the snapshot, the take blob,
// the take handoff, then the parameter handoff (each frees what it still holds), and last the engine.
Plugin::~Plugin() { destroyGui(); }

bool Plugin::init() {
  hostParams_ = hostExtension<clap_host_params>(host_, CLAP_EXT_PARAMS);
  hostPosixFdSupport_ = hostExtension<clap_host_posix_fd_support>(host_, CLAP_EXT_POSIX_FD_SUPPORT);
  hostState_ = hostExtension<clap_host_state>(host_, CLAP_EXT_STATE);
  hostGui_ = hostExtension<clap_host_gui>(host_, CLAP_EXT_GUI);
  hostTimerSupport_ = hostExtension<clap_host_timer_support>(host_, CLAP_EXT_TIMER_SUPPORT);
  guiRunLoop_.setHost(host_, hostTimerSupport_, hostPosixFdSupport_);
  return true;
}

const void* Plugin::extension(const char* id) const {
  if (id == nullptr) return nullptr;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &paramsExtension;
  if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &audioPortsExtension;
  if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &notePortsExtension;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &stateExtension;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &latencyExtension;
  if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &tailExtension;
  if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &guiExtension;
  if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &timerSupportExtension;
  if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &posixFdSupportExtension;
  return nullptr;
}

bool Plugin::hostValue(clap_id id, double& value) const {
  if (!isVisibleParamId(id)) return false;
  value = hostFromNormalized(paramTable[id], paramValue(static_cast<int32_t>(id)));
  return true;
}

bool Plugin::activate(double sampleRate) {
  if (!std::isfinite(sampleRate) || sampleRate <= 0.0) return false;
  // The committed take survives activation: copied out, the engine rebuilt, installed again.
  Take committed;
  engine_.recorder_.copyTake(committed);
  if (!engine_.prepare(sampleRate)) return false;
  if (committed.valid_ != 0) engine_.recorder_.setTake(committed);
  sampleRate_ = sampleRate;
  framesSinceSnapshot_ = 0.0;
  lastSnapshotState_ = -1;  // the first block publishes a snapshot
  for (int32_t id = 0; id < kParamCount; ++id) engine_.setParameter(id, paramTable[id].toPlain(paramValue(id)));
  active_.store(1);
  return true;
}

void Plugin::deactivate() { active_.store(0); }

uint32_t Plugin::latencySamples() const {
  return static_cast<uint32_t>(std::lround(0.5 * static_cast<double>(engine_.latency_)));
}

void Plugin::editParam(int32_t id, double normalized, uint8_t gesture) {
  if (!isVisibleParamId(id)) return;
  if (gesture == 1) {
    if (!std::isfinite(normalized)) return;
    setParamValue(id, normalized);
  }
  editRing_.tryPush(ParamEdit{gesture, static_cast<uint32_t>(id), normalized});
  if (hostParams_ != nullptr && hostParams_->request_flush != nullptr) hostParams_->request_flush(host_);
}

void Plugin::postTake(std::unique_ptr<PostedTake> take, std::vector<uint8_t> blob) {
  takeBlob_ = std::move(blob);
  take->postNumber = takesPosted_.fetch_add(1) + 1;
  pendingTake_.post(std::move(take));
}

}  // namespace vessin::clapplugin
