// The one plug-in this module describes: its CLAP descriptor, and the list of parameter ids it
// offers to hosts (every row of the parameter table but the hidden one, in table order).
#pragma once

#include <array>
#include <cstdint>

#include "clap/abi/Plugin.h"
#include "params/ParamTable.h"

namespace vessin::clapplugin {

/// [any-thread] The constant descriptor: id, names, maker, version, features.
const clap_plugin_descriptor& pluginDescriptor();

/// The host parameter list: index n is exposedParamIds()[n], the host id is the ParamId itself.
using ExposedParamIds = std::array<int32_t, kVisibleParamCount>;

/// [any-thread] Built on first use (thread-safe one-time initialisation); lives until unload.
const ExposedParamIds& exposedParamIds();

}  // namespace vessin::clapplugin
