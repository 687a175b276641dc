// The engine over the real take recorder.
#include "engine/Engine.h"

#include "engine/EngineBlockLoop.h"

namespace vessin {

template class BasicEngine<TakeRecorder>;

}  // namespace vessin
