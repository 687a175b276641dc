// The plug-in descriptor (from the build settings) and the list of exposed parameter ids.
#include "clap/Descriptor.h"

namespace vessin::clapplugin {
namespace {

// CLAP gives no length for this list, so the closing nullptr is what ends a host's walk through
// it.
constexpr const char* kFeatures[] = {"instrument", "synthesizer", "stereo", nullptr};

constexpr clap_plugin_descriptor kDescriptor = {
    CLAP_VERSION,
    VESSIN_CLAP_ID,
    VESSIN_PRODUCT_NAME,
    VESSIN_MAKER_NAME,
    VESSIN_MAKER_URL,
    VESSIN_MAKER_URL,
    VESSIN_MAKER_URL,
    VESSIN_VERSION_STRING,
    VESSIN_PRODUCT_NAME " synthesizer",
    kFeatures,
};

ExposedParamIds buildExposedParamIds() {
  ExposedParamIds ids{};
  size_t n = 0;
  for (int32_t id = 0; id < kParamCount; ++id) {
    // Skipping a hidden row shifts later ids down: with id 22 hidden, index 22 holds id 23. The
    // size test keeps writes inside the array.
    if (paramTable[id].hidden_ == 0 && n < ids.size()) ids[n++] = id;
  }
  return ids;
}

}  // namespace

// Each Plugin stores this address in its record, so the object must have static storage.
const clap_plugin_descriptor& pluginDescriptor() { return kDescriptor; }

const ExposedParamIds& exposedParamIds() {
  static const ExposedParamIds ids = buildExposedParamIds();
  return ids;
}

}  // namespace vessin::clapplugin
