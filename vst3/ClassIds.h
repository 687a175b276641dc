// The module's two class ids and its class and factory texts; values are build settings.
#pragma once

#include "vst3/abi/Base.h"

namespace vessin::vst3 {

inline constexpr abi::Iid kProcessorUid = abi::makeIid(VESSIN_PROCESSOR_UID);
inline constexpr abi::Iid kControllerUid = abi::makeIid(VESSIN_CONTROLLER_UID);

inline constexpr const char* kVendor = VESSIN_MAKER_NAME;
inline constexpr const char* kVendorUrl = VESSIN_MAKER_URL;
inline constexpr const char* kProcessorName = VESSIN_PRODUCT_NAME;
inline constexpr const char* kControllerName = VESSIN_PRODUCT_NAME " Controller";
inline constexpr const char* kClassVersion = "1.0.0.0";
inline constexpr const char* kSdkVersion = "VST 3.8.1";
inline constexpr const char* kProcessorCategory = "Audio Module Class";
inline constexpr const char* kControllerCategory = "Component Controller Class";
inline constexpr const char* kInstrumentSubCategories = "Instrument|Synth";

}  // namespace vessin::vst3
