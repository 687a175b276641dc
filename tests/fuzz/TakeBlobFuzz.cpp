// libFuzzer target: readTakeBlob on arbitrary bytes must never crash, never read past the input,
// and either succeed with a take whose invariants hold or fail and leave the take untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/TakeBlob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vessin;
  Take take;
  take.count_ = 7;
  if (!readTakeBlob(data, size, take)) {
    if (take.count_ != 7 || !take.events_.empty()) std::abort();
    return 0;
  }
  if (take.count_ > kMaxTakeEvents || take.events_.size() != take.count_) std::abort();
  int32_t notes = 0;
  for (uint32_t k = 0; k < take.count_; ++k) {
    if (k > 0 && take.events_[k].time_ < take.events_[k - 1].time_) std::abort();
    if (take.events_[k].type_ == TakeEvent::noteOn) ++notes;
  }
  if (notes != take.noteCount_ || take.bars_ < 0 || take.bars_ > 16) std::abort();
  // A take that was read writes a blob that reads back to the same events.
  const auto bytes = writeTakeBlob(take);
  Take again;
  if (take.valid_ && (!readTakeBlob(bytes.data(), bytes.size(), again) || again.events_ != take.events_)) std::abort();
  return 0;
}
