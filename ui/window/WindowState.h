// The window's layout and user scale, and its 12-byte "WIN1" block that both plug-in formats
// store with the instance. Plain value type and two free functions: [main-thread], no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vessin::ui {

/// Which panel layout the window shows and how much larger than its natural size it is drawn.
struct WindowState {
  uint8_t layout_ = 0;   ///< 0 standard (1180 x 760 logical pixels), 1 compact (1180 x 620)
  float scale_ = 1.0f;   ///< the user scale, 1.0 to 1.5

  bool operator==(const WindowState& other) const = default;

  /// The window's size in physical pixels on a display of this scale: the layout's base size x
  /// scale_ x displayScale, rounded half away from zero (0 for a size that does not fit an int32).
  /// Defined with the size rules in ui/window/WindowSizes.cpp. [main-thread]
  void pixelSize(float displayScale, int32_t& width, int32_t& height) const;
  /// Turns a size the host proposes (physical pixels) into the nearest allowed one: the scale
  /// that the dimension farther from scale_ asks for, limited to 1.0 to 1.5. The state is not
  /// changed. [main-thread]
  void fitSize(float displayScale, int32_t& width, int32_t& height) const;
};

/// Size of the "WIN1" block in bytes.
inline constexpr size_t kWindowStateBytes = 12;

/// The block: "WIN1", the layout as u32, the scale as an IEEE-754 single, all little-endian.
std::array<uint8_t, kWindowStateBytes> encodeWindowState(const WindowState& state);

/// Reads a block from the first 12 of count bytes. Returns true and replaces state when they
/// hold a valid block (magic "WIN1", layout 0 or 1, finite scale from 1.0 to 1.5); returns false
/// and leaves state exactly as it was otherwise (also for a null pointer or fewer than 12 bytes).
bool decodeWindowState(const uint8_t* bytes, size_t count, WindowState& state);

}  // namespace vessin::ui
