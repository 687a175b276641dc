// "WIN1" block writer and reader.
#include "ui/window/WindowState.h"

#include <cmath>
#include <cstring>

namespace vessin::ui {
namespace {

constexpr uint8_t kMagic[4] = {'W', 'I', 'N', '1'};

void putU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getU32(const uint8_t* in) {
  uint32_t v = 0;
  // The cast comes before the shift because a uint8_t promotes to signed int, where a top byte of
  // 0x80 shifted by 24 would overflow.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
  return v;
}

}  // namespace

std::array<uint8_t, kWindowStateBytes> encodeWindowState(const WindowState& state) {
  std::array<uint8_t, kWindowStateBytes> block{};
  std::memcpy(block.data(), kMagic, 4);
  // Any layout other than 1 is stored as 0, so the written value passes the decoder's layout
  // check.
  putU32(block.data() + 4, state.layout_ == 1 ? 1u : 0u);
  uint32_t scaleBits = 0;
  std::memcpy(&scaleBits, &state.scale_, 4);
  putU32(block.data() + 8, scaleBits);
  return block;
}

bool decodeWindowState(const uint8_t* bytes, size_t count, WindowState& state) {
  if (bytes == nullptr || count < kWindowStateBytes) return false;
  if (std::memcmp(bytes, kMagic, 4) != 0) return false;
  const uint32_t layout = getU32(bytes + 4);
  if (layout > 1) return false;
  const uint32_t scaleBits = getU32(bytes + 8);
  float scale = 0.0f;
  std::memcpy(&scale, &scaleBits, 4);
  // NaN compares false against both bounds, so the range tests alone would let it through.
  if (!std::isfinite(scale) || scale < 1.0f || scale > 1.5f) return false;
  // State is touched only after all checks have passed, which keeps a rejected block from leaving
  // a new layout with an old scale.
  state.layout_ = static_cast<uint8_t>(layout);
  state.scale_ = scale;
  return true;
}

}  // namespace vessin::ui
