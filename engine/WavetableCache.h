// One immutable WavetableSet per sample rate for the whole process: every engine prepared at a
// rate shares the set built for it. The set lives while any engine holds it and is freed with the
// last holder, which is always a prepare or a destructor on the main thread.
#pragma once

#include <memory>

#include "engine/Wavetables.h"

namespace vessin {

/// [main-thread, any number of threads at once; blocks while another thread builds the same rate]
/// The shared set for sampleRate, built on first use: the first caller for a rate builds it,
/// callers for the same rate meanwhile wait for that build and share it, callers for other rates
/// go on at once. Allocates. Throws what the build throws (std::bad_alloc); a later call tries
/// again. Never call from the audio thread, and never drop the last reference there.
std::shared_ptr<const WavetableSet> acquireWavetables(double sampleRate);

}  // namespace vessin
