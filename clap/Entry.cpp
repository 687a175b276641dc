// The CLAP entry and the plug-in factory: one plug-in, created only for its exact id and only for
// a host of CLAP major version 1 or above.
#include "clap/Entry.h"

#include <cstring>

#include "clap/Descriptor.h"
#include "clap/Plugin.h"

namespace vessin::clapplugin {
namespace {

uint32_t factoryPluginCount(const clap_plugin_factory*) { return 1; }

const clap_plugin_descriptor* factoryDescriptor(const clap_plugin_factory*, uint32_t index) {
  return index == 0 ? &pluginDescriptor() : nullptr;
}

const clap_plugin* factoryCreate(const clap_plugin_factory*, const clap_host* host, const char* pluginId) {
  if (host == nullptr || pluginId == nullptr) return nullptr;
  if (std::strcmp(pluginId, pluginDescriptor().id) != 0) return nullptr;
  if (host->clap_version.major == 0) return nullptr;
  try {
    return (new Plugin(host))->clapPlugin();
  } catch (...) {  // out of memory: no plug-in, and nothing thrown into the host
    return nullptr;
  }
}

constexpr clap_plugin_factory kFactory = {factoryPluginCount, factoryDescriptor, factoryCreate};

bool entryInit(const char*) { return true; }
void entryDeinit() {}

const void* entryGetFactory(const char* factoryId) {
  if (factoryId != nullptr && std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0) return &kFactory;
  return nullptr;
}

}  // namespace
}  // namespace vessin::clapplugin

extern "C" __attribute__((visibility("default"))) const clap_plugin_entry clap_entry = {
    CLAP_VERSION,
    vessin::clapplugin::entryInit,
    vessin::clapplugin::entryDeinit,
    vessin::clapplugin::entryGetFactory,
};
