// Our own declarations of the CLAP plug-in descriptor, the plug-in record, the plug-in factory and
// the module entry record (the one symbol a CLAP module exports, clap_entry).
#pragma once

#include <cstdint>

#include "clap/abi/Host.h"
#include "clap/abi/Process.h"
#include "clap/abi/Version.h"

extern "C" {

// Records that take a host from a loaded module to a running plug-in. The host calls init of the
// entry record, asks get_factory for the factory by its id, reads the descriptors by index and
// passes a descriptor's id to create_plugin. The resulting clap_plugin is then initialised,
// activated and started before process runs, and is wound down in reverse order. In this record
// the 12-byte version is followed by 4 padding bytes, so nine pointers from offset 16 end at 88.
struct clap_plugin_descriptor {
  clap_version_t clap_version;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  const char* const* features;  ///< null-terminated list
};
typedef clap_plugin_descriptor clap_plugin_descriptor_t;
static_assert(sizeof(clap_plugin_descriptor) == 88);

struct clap_plugin {
  const clap_plugin_descriptor* desc;
  // Belongs to the plug-in: the callbacks are plain functions that receive only the record, so
  // this is where they can find their instance.
  void* plugin_data;
  bool (*init)(const clap_plugin* plugin);                       // [main-thread]
  void (*destroy)(const clap_plugin* plugin);                    // [main-thread]
  // max_frames_count bounds frames_count of later blocks, so buffers can be allocated here, on the
  // main thread, rather than in process.
  bool (*activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                   uint32_t max_frames_count);                    // [main-thread]
  void (*deactivate)(const clap_plugin* plugin);                 // [main-thread]
  bool (*start_processing)(const clap_plugin* plugin);           // [audio-thread]
  void (*stop_processing)(const clap_plugin* plugin);            // [audio-thread]
  void (*reset)(const clap_plugin* plugin);                      // [audio-thread]
  clap_process_status (*process)(const clap_plugin* plugin, const clap_process* process);  // [audio-thread]
  const void* (*get_extension)(const clap_plugin* plugin, const char* id);  // [thread-safe]
  void (*on_main_thread)(const clap_plugin* plugin);             // [main-thread]
};
typedef clap_plugin clap_plugin_t;
static_assert(sizeof(clap_plugin) == 96);

inline constexpr const char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

struct clap_plugin_factory {
  uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
  const clap_plugin_descriptor* (*get_plugin_descriptor)(const clap_plugin_factory* factory, uint32_t index);
  // Matches plugin_id against a descriptor's id; the host pointer is the new instance's way to
  // reach host extensions.
  const clap_plugin* (*create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                      const char* plugin_id);
};
typedef clap_plugin_factory clap_plugin_factory_t;
static_assert(sizeof(clap_plugin_factory) == 24);

struct clap_plugin_entry {
  clap_version_t clap_version;
  // Runs for the whole module, not for one instance, unlike clap_plugin.init.
  bool (*init)(const char* plugin_path);
  void (*deinit)();
  const void* (*get_factory)(const char* factory_id);
};
typedef clap_plugin_entry clap_plugin_entry_t;
static_assert(sizeof(clap_plugin_entry) == 40);

}  // extern "C"
