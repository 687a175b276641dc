// One instance of the instrument in a CLAP host: the plug-in record the host calls, the host's
// extensions, and the store of normalised parameter values that host, state and window share.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "clap/abi/Abi.h"
#include "params/ParamTable.h"

namespace vessin::clapplugin {

class Plugin {
 public:
  /// [main-thread] Table defaults, 48 kHz until activated; host extensions are looked up in init().
  explicit Plugin(const clap_host* host);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  /// The record handed to the host; its plugin_data points back here.
  const clap_plugin* clapPlugin() const { return &plugin_; }
  /// [thread-safe] The Plugin behind a record this module created.
  static Plugin& from(const clap_plugin* plugin) { return *static_cast<Plugin*>(plugin->plugin_data); }

  /// [main-thread] Looks up the host's params, posix-fd-support, state and gui extensions.
  bool init();
  /// [thread-safe] The extension record for id, or null.
  const void* extension(const char* id) const;

  /// [main-thread] Prepares the engine for sampleRate; refuses a rate that is not finite and positive.
  bool activate(double sampleRate);
  /// [main-thread]
  void deactivate();
  /// [audio-thread] One block; always CLAP_PROCESS_CONTINUE.
  clap_process_status process(const clap_process& process);
  /// [audio-thread while active, main-thread otherwise] Applies parameter events outside a block.
  void flush(const clap_input_events* in, const clap_output_events* out);

  /// [main-thread] The host value of a visible parameter: plain whole number for stepped rows,
  /// normalised otherwise. False for id 22 and ids above 53.
  bool hostValue(clap_id id, double& value) const;

  /// [any-thread, lock-free] Normalised value of any ParamId 0..53 as host, state and window see it.
  double paramValue(int32_t id) const { return paramValues_[id].load(std::memory_order_relaxed); }

 private:
  void setParamValue(int32_t id, double normalized) {
    paramValues_[id].store(normalized, std::memory_order_relaxed);
  }

  clap_plugin plugin_;
  const clap_host* host_;
  const clap_host_params* hostParams_ = nullptr;
  const clap_host_posix_fd_support* hostPosixFdSupport_ = nullptr;
  const clap_host_state* hostState_ = nullptr;
  const clap_host_gui* hostGui_ = nullptr;
  std::atomic<uint8_t> active_{0};
  double sampleRate_ = 48000.0;
  std::array<std::atomic<double>, kParamCount> paramValues_;
};

}  // namespace vessin::clapplugin
