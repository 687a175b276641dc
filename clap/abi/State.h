// Our own declarations of the CLAP byte streams and the state extension (save and load of one
// plug-in instance, and the host's dirty mark).
#pragma once

#include <cstdint>

#include "clap/abi/Host.h"

extern "C" {

struct clap_plugin;

/// A stream the host reads from: read returns the bytes read, 0 at the end, negative on error.
struct clap_istream {
  void* ctx;
  int64_t (*read)(const clap_istream* stream, void* buffer, uint64_t size);
};
typedef clap_istream clap_istream_t;
static_assert(sizeof(clap_istream) == 16);

/// A stream the host writes to: write returns the bytes written (possibly fewer), negative on error.
struct clap_ostream {
  void* ctx;
  int64_t (*write)(const clap_ostream* stream, const void* buffer, uint64_t size);
};
typedef clap_ostream clap_ostream_t;
static_assert(sizeof(clap_ostream) == 16);

inline constexpr const char CLAP_EXT_STATE[] = "clap.state";

struct clap_plugin_state {
  bool (*save)(const clap_plugin* plugin, const clap_ostream* stream);  // [main-thread]
  bool (*load)(const clap_plugin* plugin, const clap_istream* stream);  // [main-thread]
};
typedef clap_plugin_state clap_plugin_state_t;
static_assert(sizeof(clap_plugin_state) == 16);

struct clap_host_state {
  void (*mark_dirty)(const clap_host* host);  // [main-thread]
};
typedef clap_host_state clap_host_state_t;
static_assert(sizeof(clap_host_state) == 8);

}  // extern "C"
