// A take on its way from the main thread into the recorder through an AtomicHandoff
// (common/AtomicHandoff.h), as both plug-in wrappers post it. Plain data: [any-thread].
#pragma once

#include <cstdint>

#include "engine/Take.h"

namespace vessin {

/// A take on its way into the recorder, numbered by the wrapper that posts it (1, 2, ...), so that
/// the state writer can tell whether the newest posted take has been installed.
struct PostedTake {
  Take take_;
  uint64_t postNumber = 0;
};

}  // namespace vessin
