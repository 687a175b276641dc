// The Plugin's construction, the clap_plugin callbacks and the extension lookup.
#include "clap/Plugin.h"

#include <cmath>
#include <cstring>

#include "clap/Descriptor.h"
#include "clap/Extensions.h"
#include "clap/HostValue.h"

namespace vessin::clapplugin {
namespace {

bool pluginInit(const clap_plugin* plugin) { return Plugin::from(plugin).init(); }
void pluginDestroy(const clap_plugin* plugin) { delete &Plugin::from(plugin); }
bool pluginActivate(const clap_plugin* plugin, double sampleRate, uint32_t, uint32_t) {
  return Plugin::from(plugin).activate(sampleRate);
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

Plugin::~Plugin() = default;

bool Plugin::init() {
  hostParams_ = hostExtension<clap_host_params>(host_, CLAP_EXT_PARAMS);
  hostPosixFdSupport_ = hostExtension<clap_host_posix_fd_support>(host_, CLAP_EXT_POSIX_FD_SUPPORT);
  hostState_ = hostExtension<clap_host_state>(host_, CLAP_EXT_STATE);
  hostGui_ = hostExtension<clap_host_gui>(host_, CLAP_EXT_GUI);
  return true;
}

const void* Plugin::extension(const char* id) const {
  if (id == nullptr) return nullptr;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &paramsExtension;
  if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &audioPortsExtension;
  if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &notePortsExtension;
  if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &tailExtension;
  return nullptr;
}

bool Plugin::hostValue(clap_id id, double& value) const {
  if (!isVisibleParamId(id)) return false;
  value = hostFromNormalized(paramTable[id], paramValue(static_cast<int32_t>(id)));
  return true;
}

bool Plugin::activate(double sampleRate) {
  if (!std::isfinite(sampleRate) || sampleRate <= 0.0) return false;
  sampleRate_ = sampleRate;
  active_.store(1);
  return true;
}

void Plugin::deactivate() { active_.store(0); }

clap_process_status Plugin::process(const clap_process&) { return CLAP_PROCESS_CONTINUE; }

void Plugin::flush(const clap_input_events*, const clap_output_events*) {}

}  // namespace vessin::clapplugin
