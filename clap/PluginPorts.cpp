// The small extensions: one stereo audio output "Output", one note input "Notes" (CLAP and MIDI
// dialects), the latency of the engine's decimator and an infinite tail.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "clap/Extensions.h"
#include "clap/Plugin.h"

namespace vessin::clapplugin {
namespace {

uint32_t audioPortsCount(const clap_plugin*, bool isInput) { return isInput ? 0 : 1; }

bool audioPortsGet(const clap_plugin*, uint32_t index, bool isInput, clap_audio_port_info* info) {
  if (info == nullptr || isInput || index != 0) return false;
  std::memset(info, 0, sizeof(*info));
  info->id = 0;
  std::snprintf(info->name, sizeof(info->name), "%s", "Output");
  info->flags = CLAP_AUDIO_PORT_IS_MAIN;
  info->channel_count = 2;
  info->port_type = CLAP_PORT_STEREO;
  info->in_place_pair = CLAP_INVALID_ID;
  return true;
}

uint32_t notePortsCount(const clap_plugin*, bool isInput) { return isInput ? 1 : 0; }

bool notePortsGet(const clap_plugin*, uint32_t index, bool isInput, clap_note_port_info* info) {
  if (info == nullptr || !isInput || index != 0) return false;
  std::memset(info, 0, sizeof(*info));
  info->id = 0;
  info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
  info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
  std::snprintf(info->name, sizeof(info->name), "%s", "Notes");
  return true;
}

// Valid after activation; 0 before the first one (the decimator is not designed yet).
uint32_t latencyGet(const clap_plugin* plugin) { return Plugin::from(plugin).latencySamples(); }

// The instrument may sound at any time (the take player runs on its own), so the tail never ends.
uint32_t tailGet(const clap_plugin*) { return UINT32_MAX; }

}  // namespace

const clap_plugin_audio_ports audioPortsExtension = {audioPortsCount, audioPortsGet};
const clap_plugin_note_ports notePortsExtension = {notePortsCount, notePortsGet};
const clap_plugin_latency latencyExtension = {latencyGet};
const clap_plugin_tail tailExtension = {tailGet};

}  // namespace vessin::clapplugin
