// The constant extension records that every Plugin hands out from get_extension. Each callback
// finds its Plugin through the clap_plugin record it is given.
#pragma once

#include "clap/abi/Abi.h"

namespace vessin::clapplugin {

extern const clap_plugin_params paramsExtension;
extern const clap_plugin_audio_ports audioPortsExtension;
extern const clap_plugin_note_ports notePortsExtension;
extern const clap_plugin_latency latencyExtension;
extern const clap_plugin_tail tailExtension;
extern const clap_plugin_state stateExtension;
extern const clap_plugin_gui guiExtension;
extern const clap_plugin_timer_support timerSupportExtension;
extern const clap_plugin_posix_fd_support posixFdSupportExtension;

}  // namespace vessin::clapplugin
