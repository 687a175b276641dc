// The order Engine::process expects its events in: by sample offset, parameter changes before
// notes at the same offset, host order kept among equals. Both wrappers sort their block with it.
#pragma once

#include <cstdint>

#include "engine/EngineEvent.h"

namespace vessin {

/// [audio-thread] Sorts count events stably into that order. scratch must hold count events; the
/// sort allocates nothing and costs one pass when the events are in order already.
void sortEngineEvents(EngineEvent* events, int32_t count, EngineEvent* scratch);

}  // namespace vessin
