// The module's three exported entry points; every other symbol of the module stays hidden.
#include "vst3/Factory.h"

#define VESSIN_VST3_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int gEntryCount = 0;  // ModuleEntry calls not yet matched by ModuleExit; main thread only
}

/// Called right after the module is loaded. The module needs no initialisation of its own.
VESSIN_VST3_EXPORT bool ModuleEntry(void* /*sharedLibraryHandle*/) {
  ++gEntryCount;
  return true;
}

/// Called before the module is unloaded, once for every ModuleEntry; false when unmatched.
VESSIN_VST3_EXPORT bool ModuleExit() {
  if (gEntryCount == 0) return false;
  --gEntryCount;
  return true;
}

/// The plug-in factory, with one reference for the caller.
VESSIN_VST3_EXPORT vessin::vst3::abi::IPluginFactory* GetPluginFactory() { return vessin::vst3::Factory::acquire(); }
