// libFuzzer target: decodeWindowState on arbitrary bytes must never crash or read past the first
// 12 bytes; a refused block leaves the state exactly as it was, an accepted one holds a layout of
// 0 or 1 and a finite scale from 1.0 to 1.5, and its block decodes to the same state and encodes
// again to the same bytes, which are the first 12 of the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/fuzz/FuzzCheck.h"
#include "ui/window/WindowState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vessin::ui;
  using vessin::fuzz::require;
  // Only the first 12 bytes may be read: the copy ends there, so ASan catches a longer read.
  const std::vector<uint8_t> block(data, data + std::min(size, kWindowStateBytes));
  const WindowState before{1, 1.375f};
  WindowState state = before;
  const bool decoded = decodeWindowState(block.data(), size, state);
  if (!decoded) {
    require(state == before, "a refused block leaves the state");
    return 0;
  }
  require(size >= kWindowStateBytes, "a block is 12 bytes");
  require(state.layout_ <= 1 && std::isfinite(state.scale_) && state.scale_ >= 1.0f && state.scale_ <= 1.5f,
          "an accepted block holds a layout and a scale in range");
  const auto bytes = encodeWindowState(state);
  require(std::memcmp(bytes.data(), data, kWindowStateBytes) == 0, "an accepted block encodes to the same bytes");
  WindowState again{0, 1.0f};
  require(decodeWindowState(bytes.data(), bytes.size(), again) && again == state, "the block decodes to the same state");
  return 0;
}
