// The window's size rules: the two layouts' natural sizes in logical pixels, the user scale from
// 1.0 to 1.5 and the display scale that turns logical into physical pixels. WindowState::pixelSize
// and WindowState::fitSize (ui/window/WindowState.h) are defined with these. The wrappers use them before
// a window exists; PanelWindow applies them while it does.
#pragma once

#include <cstdint>

namespace vessin::ui {

/// The user scale's range.
inline constexpr float kMinWindowScale = 1.0f;
inline constexpr float kMaxWindowScale = 1.5f;
/// The bottom-right square of the window that drags the scale, in logical pixels.
inline constexpr float kScaleCornerSize = 18.0f;
/// A corner drag applies a new scale when it moved by this much or more.
inline constexpr float kScaleDragStep = 0.004f;
/// PanelWindow::resized adopts a host-imposed scale that differs by more than this.
inline constexpr float kScaleAdoptTolerance = 0.002f;
/// After the host granted a size, a different size it sets within this time is not yet taken as
/// the user's scale: when the time is up the window asks once more for the granted size.
inline constexpr double kResizeSettleSeconds = 0.1;

/// A layout's natural size in logical pixels.
struct LayoutSize {
  float width = 0;
  float height = 0;
};

/// The natural size of layout 0 (standard) or 1 (compact; any other value reads as standard),
/// read once from the embedded panel descriptions. [any-thread]: the table is built once, safely
/// against concurrent first use, and never throws (it falls back to 1180 x 760 and 1180 x 620).
LayoutSize layoutBaseSize(int layout);

/// The system's display scale (dots per inch / 96), for sizes asked before a window exists.
/// [main-thread]
float systemScale();

/// A size in single precision taken to the nearest int32, halves away from zero; 0 when it does
/// not fit (or is not a number).
int32_t roundPixels(float value);

}  // namespace vessin::ui
