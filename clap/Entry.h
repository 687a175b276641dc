// The module's one export: the CLAP entry record that hands out the plug-in factory.
#pragma once

#include "clap/abi/Plugin.h"

extern "C" {
/// [thread-safe] init (path ignored), deinit, get_factory("clap.plugin-factory").
extern const clap_plugin_entry clap_entry;
}
