// Our own declarations of the CLAP event records and event queues that the plug-in reads and writes:
// notes, parameter values and gestures, transport, raw MIDI, and the input and output queues.
#pragma once

#include <cstdint>

#include "clap/abi/Version.h"

extern "C" {

/// Common head of every event; size is the whole event's size in bytes.
struct clap_event_header {
  uint32_t size;
  uint32_t time;      ///< sample offset inside the block
  uint16_t space_id;  ///< CLAP_CORE_EVENT_SPACE_ID for the types below
  uint16_t type;
  uint32_t flags;
};
typedef clap_event_header clap_event_header_t;
static_assert(sizeof(clap_event_header) == 16);

inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

/// Event flags.
inline constexpr uint32_t CLAP_EVENT_IS_LIVE = 1u << 0;
inline constexpr uint32_t CLAP_EVENT_DONT_RECORD = 1u << 1;

/// Event types of the core space.
enum : uint16_t {
  CLAP_EVENT_NOTE_ON = 0,
  CLAP_EVENT_NOTE_OFF = 1,
  CLAP_EVENT_NOTE_CHOKE = 2,
  CLAP_EVENT_NOTE_END = 3,
  CLAP_EVENT_NOTE_EXPRESSION = 4,
  CLAP_EVENT_PARAM_VALUE = 5,
  CLAP_EVENT_PARAM_MOD = 6,
  CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
  CLAP_EVENT_PARAM_GESTURE_END = 8,
  CLAP_EVENT_TRANSPORT = 9,
  CLAP_EVENT_MIDI = 10,
  CLAP_EVENT_MIDI_SYSEX = 11,
  CLAP_EVENT_MIDI2 = 12,
};

/// Note on, off, choke and end. -1 in a field means "any" (wildcard) or "not given".
struct clap_event_note {
  clap_event_header header;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double velocity;  ///< 0..1
};
typedef clap_event_note clap_event_note_t;
static_assert(sizeof(clap_event_note) == 40);

/// A parameter's new value (plain host value, see the plug-in's parameter info).
struct clap_event_param_value {
  clap_event_header header;
  clap_id param_id;
  void* cookie;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;
};
typedef clap_event_param_value clap_event_param_value_t;
static_assert(sizeof(clap_event_param_value) == 56);

/// Start or end of a user's edit of one parameter.
struct clap_event_param_gesture {
  clap_event_header header;
  clap_id param_id;
};
typedef clap_event_param_gesture clap_event_param_gesture_t;
static_assert(sizeof(clap_event_param_gesture) == 20);

/// Transport flags: which fields of clap_event_transport are valid, and the play state.
inline constexpr uint32_t CLAP_TRANSPORT_HAS_TEMPO = 1u << 0;
inline constexpr uint32_t CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1;
inline constexpr uint32_t CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2;
inline constexpr uint32_t CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3;
inline constexpr uint32_t CLAP_TRANSPORT_IS_PLAYING = 1u << 4;
inline constexpr uint32_t CLAP_TRANSPORT_IS_RECORDING = 1u << 5;
inline constexpr uint32_t CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1u << 6;
inline constexpr uint32_t CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1u << 7;

/// The host's transport at the block's first sample (also usable as an event).
struct clap_event_transport {
  clap_event_header header;
  uint32_t flags;
  clap_beattime song_pos_beats;
  clap_sectime song_pos_seconds;
  double tempo;      ///< beats per minute
  double tempo_inc;  ///< tempo change per sample until the next transport event
  clap_beattime loop_start_beats;
  clap_beattime loop_end_beats;
  clap_sectime loop_start_seconds;
  clap_sectime loop_end_seconds;
  clap_beattime bar_start;
  int32_t bar_number;
  uint16_t tsig_num;
  uint16_t tsig_denom;
};
typedef clap_event_transport clap_event_transport_t;
static_assert(sizeof(clap_event_transport) == 104);

/// One raw three-byte MIDI message.
struct clap_event_midi {
  clap_event_header header;
  uint16_t port_index;
  uint8_t data[3];
};
typedef clap_event_midi clap_event_midi_t;
static_assert(sizeof(clap_event_midi) == 24);

/// The host's events for one block, sorted by time. [audio-thread]
struct clap_input_events {
  void* ctx;
  uint32_t (*size)(const clap_input_events* list);
  const clap_event_header* (*get)(const clap_input_events* list, uint32_t index);
};
typedef clap_input_events clap_input_events_t;
static_assert(sizeof(clap_input_events) == 24);

/// Where the plug-in sends events to the host; try_push copies the event. [audio-thread]
struct clap_output_events {
  void* ctx;
  bool (*try_push)(const clap_output_events* list, const clap_event_header* event);
};
typedef clap_output_events clap_output_events_t;
static_assert(sizeof(clap_output_events) == 16);

}  // extern "C"
