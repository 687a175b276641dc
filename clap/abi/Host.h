// Our own declaration of the CLAP host record that a host hands to the plug-in factory.
#pragma once

#include "clap/abi/Version.h"

extern "C" {

struct clap_host {
  clap_version_t clap_version;
  void* host_data;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  /// [thread-safe] The host's extension record for id, or null.
  const void* (*get_extension)(const clap_host* host, const char* extension_id);
  /// [thread-safe] Ask for deactivate and activate again.
  void (*request_restart)(const clap_host* host);
  /// [thread-safe] Ask for processing to start.
  void (*request_process)(const clap_host* host);
  /// [thread-safe] Ask for a call of clap_plugin.on_main_thread.
  void (*request_callback)(const clap_host* host);
};
typedef clap_host clap_host_t;
static_assert(sizeof(clap_host) == 88);

}  // extern "C"
