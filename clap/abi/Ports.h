// Our own declarations of the CLAP audio-ports and note-ports extensions.
#pragma once

#include <cstdint>

#include "clap/abi/Version.h"

extern "C" {

// Port layout as the plug-in reports it to the host, for audio and for notes. Both tables work
// alike: the host asks count for one direction, then calls get for each index below that count,
// and the plug-in fills the caller's record. Inputs and outputs are numbered separately, so index
// 0 names a different port depending on is_input.
struct clap_plugin;

inline constexpr const char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr const char CLAP_PORT_MONO[] = "mono";
inline constexpr const char CLAP_PORT_STEREO[] = "stereo";

/// clap_audio_port_info.flags
inline constexpr uint32_t CLAP_AUDIO_PORT_IS_MAIN = 1u << 0;
inline constexpr uint32_t CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1;
inline constexpr uint32_t CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2;
inline constexpr uint32_t CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3;

struct clap_audio_port_info {
  clap_id id;
  char name[CLAP_NAME_SIZE];
  uint32_t flags;
  uint32_t channel_count;
  // Needs 8-byte alignment: channel_count ends at 268, so 4 padding bytes put this pointer at 272.
  // The record's end is padded from 284 to 288.
  const char* port_type;
  // Id of the port in the other direction that may share its buffer with this one, or
  // CLAP_INVALID_ID when there is no such pair.
  clap_id in_place_pair;
};
typedef clap_audio_port_info clap_audio_port_info_t;
static_assert(sizeof(clap_audio_port_info) == 288);

struct clap_plugin_audio_ports {
  uint32_t (*count)(const clap_plugin* plugin, bool is_input);                                   // [main-thread]
  bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);  // [main-thread]
};
typedef clap_plugin_audio_ports clap_plugin_audio_ports_t;
static_assert(sizeof(clap_plugin_audio_ports) == 16);

inline constexpr const char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";

/// Note dialects, as bits of supported_dialects and as the value of preferred_dialect.
inline constexpr uint32_t CLAP_NOTE_DIALECT_CLAP = 1u << 0;
inline constexpr uint32_t CLAP_NOTE_DIALECT_MIDI = 1u << 1;
inline constexpr uint32_t CLAP_NOTE_DIALECT_MIDI_MPE = 1u << 2;
inline constexpr uint32_t CLAP_NOTE_DIALECT_MIDI2 = 1u << 3;

struct clap_note_port_info {
  clap_id id;
  uint32_t supported_dialects;
  // Holds a single dialect bit that is also set in supported_dialects: a port taking CLAP and MIDI
  // reports 1 | 2 = 3 there and, say, 1 here.
  uint32_t preferred_dialect;
  char name[CLAP_NAME_SIZE];
};
typedef clap_note_port_info clap_note_port_info_t;
// Three 4-byte fields and 256 characters make 268, with no padding.
static_assert(sizeof(clap_note_port_info) == 268);

struct clap_plugin_note_ports {
  uint32_t (*count)(const clap_plugin* plugin, bool is_input);                                  // [main-thread]
  bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_note_port_info* info);  // [main-thread]
};
typedef clap_plugin_note_ports clap_plugin_note_ports_t;
static_assert(sizeof(clap_plugin_note_ports) == 16);

}  // extern "C"
