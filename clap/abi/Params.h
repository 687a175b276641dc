// Our own declarations of the CLAP parameters extension: the plug-in's parameter list, values,
// value texts and flush, and the host's rescan and flush request.
#pragma once

#include <cstdint>

#include "clap/abi/Events.h"
#include "clap/abi/Host.h"
#include "clap/abi/Version.h"

extern "C" {

// Parameter exchange between host and plug-in. The host walks the list by index with count and
// get_info, then uses the id found there for values and texts. Changes travel as events, through
// process or, when no block is running, through flush with the same two queue types. In the other
// direction the plug-in asks the host to reread its parameters or to call flush.
struct clap_plugin;

inline constexpr const char CLAP_EXT_PARAMS[] = "clap.params";

/// clap_param_info.flags
inline constexpr uint32_t CLAP_PARAM_IS_STEPPED = 1u << 0;
inline constexpr uint32_t CLAP_PARAM_IS_PERIODIC = 1u << 1;
inline constexpr uint32_t CLAP_PARAM_IS_HIDDEN = 1u << 2;
inline constexpr uint32_t CLAP_PARAM_IS_READONLY = 1u << 3;
inline constexpr uint32_t CLAP_PARAM_IS_BYPASS = 1u << 4;
inline constexpr uint32_t CLAP_PARAM_IS_AUTOMATABLE = 1u << 5;
// Bit numbers jump from 5 to 10 and then to 15, so a flag's value does not follow from its place
// in this list. Stepped and automatable together give 1 | 32 = 33.
inline constexpr uint32_t CLAP_PARAM_IS_MODULATABLE = 1u << 10;
inline constexpr uint32_t CLAP_PARAM_REQUIRES_PROCESS = 1u << 15;
inline constexpr uint32_t CLAP_PARAM_IS_ENUM = 1u << 16;

struct clap_param_info {
  clap_id id;
  uint32_t flags;
  // An opaque pointer of the plug-in's own, which the host can hand back in
  // clap_event_param_value.cookie to spare a lookup by id.
  void* cookie;
  char name[CLAP_NAME_SIZE];
  char module[CLAP_PATH_SIZE];
  double min_value;
  double max_value;
  double default_value;
};
typedef clap_param_info clap_param_info_t;
static_assert(sizeof(clap_param_info) == 1320);

struct clap_plugin_params {
  uint32_t (*count)(const clap_plugin* plugin);                                          // [main-thread]
  // param_index runs from 0 to count - 1 and is only a position; the calls below take the id from
  // info instead.
  bool (*get_info)(const clap_plugin* plugin, uint32_t param_index, clap_param_info* info);  // [main-thread]
  bool (*get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);      // [main-thread]
  bool (*value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                        uint32_t out_buffer_capacity);                                    // [main-thread]
  bool (*text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* param_value_text,
                        double* out_value);                                               // [main-thread]
  /// [active ? audio-thread : main-thread]
  void (*flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};
typedef clap_plugin_params clap_plugin_params_t;
static_assert(sizeof(clap_plugin_params) == 48);

/// clap_host_params.rescan flags
inline constexpr uint32_t CLAP_PARAM_RESCAN_VALUES = 1u << 0;
inline constexpr uint32_t CLAP_PARAM_RESCAN_TEXT = 1u << 1;
inline constexpr uint32_t CLAP_PARAM_RESCAN_INFO = 1u << 2;
// A bit of its own with value 8, not the union of the three above, which is 7; test for it
// separately.
inline constexpr uint32_t CLAP_PARAM_RESCAN_ALL = 1u << 3;

struct clap_host_params {
  void (*rescan)(const clap_host* host, uint32_t flags);                  // [main-thread]
  void (*clear)(const clap_host* host, clap_id param_id, uint32_t flags);  // [main-thread]
  // The one entry here that may be called off the main thread; it only asks, and the events move
  // later in flush or process.
  void (*request_flush)(const clap_host* host);                           // [thread-safe]
};
typedef clap_host_params clap_host_params_t;
static_assert(sizeof(clap_host_params) == 24);

}  // extern "C"
