// libFuzzer target: decodePresetterState on arbitrary bytes must never crash or read past the
// input; a refused chunk leaves the state untouched, an accepted one is a clean selection whose
// chunk decodes to the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "presetter/PresetterState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vessin::ui;
  const PresetterState before{"BEFORE", 7, 1};
  PresetterState state = before;
  if (!decodePresetterState(data, size, state)) {
    if (!(state == before)) std::abort();
    return 0;
  }
  if (state.slot_ < 0 || state.slot_ > 99 || (state.autoRecall_ != 0 && state.autoRecall_ != 1) ||
      state.bank_.empty() || sanitizeName(state.bank_, kBankNameMax) != state.bank_) {
    std::abort();
  }
  const std::vector<uint8_t> bytes = encodePresetterState(state);
  PresetterState again;
  if (!decodePresetterState(bytes.data(), bytes.size(), again) || !(again == state)) std::abort();
  return 0;
}
