// The panel's parameter edits on their way from the window (main thread) to the audio thread:
// begin, perform and end gestures in one 1024-entry single-producer single-consumer ring.
#pragma once

#include <cstdint>

#include "common/SpscRing.h"

namespace vessin::clapplugin {

/// One edit from the panel.
struct ParamEdit {
  uint8_t kind_ = 0;    ///< the panel gesture: 0 begin, 1 perform, 2 end
  uint32_t id_ = 0;     ///< ParamId
  double value_ = 0.0;  ///< normalised; meaningful for perform
};

/// Written by the main thread only, read by the audio thread only; an edit that finds 1024 unread
/// entries is dropped by the writer.
using ParamEditRing = SpscRing<ParamEdit, 1024>;

}  // namespace vessin::clapplugin
