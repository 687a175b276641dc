// Our own declarations of the CLAP latency and tail extensions (both a single query of the plug-in).
#pragma once

#include <cstdint>

#include "clap/abi/Host.h"

extern "C" {

struct clap_plugin;

inline constexpr const char CLAP_EXT_LATENCY[] = "clap.latency";

struct clap_plugin_latency {
  uint32_t (*get)(const clap_plugin* plugin);  ///< [main-thread] samples; valid while active
};
typedef clap_plugin_latency clap_plugin_latency_t;
static_assert(sizeof(clap_plugin_latency) == 8);

struct clap_host_latency {
  void (*changed)(const clap_host* host);  // [main-thread]
};
typedef clap_host_latency clap_host_latency_t;
static_assert(sizeof(clap_host_latency) == 8);

inline constexpr const char CLAP_EXT_TAIL[] = "clap.tail";

struct clap_plugin_tail {
  uint32_t (*get)(const clap_plugin* plugin);  ///< [main-thread, audio-thread] samples; all bits set: infinite
};
typedef clap_plugin_tail clap_plugin_tail_t;
static_assert(sizeof(clap_plugin_tail) == 8);

struct clap_host_tail {
  void (*changed)(const clap_host* host);  // [audio-thread]
};
typedef clap_host_tail clap_host_tail_t;
static_assert(sizeof(clap_host_tail) == 8);

}  // extern "C"
