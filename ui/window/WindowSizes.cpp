// The layout size table, the system display scale and the size arithmetic of WindowState.
#include "ui/window/WindowSizes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "ui/canvas/Resources.h"
#include "ui/panel/Panel.h"
#include "ui/platform/PlatformWindow.h"
#include "ui/window/WindowState.h"

namespace vessin::ui {
namespace {

using LayoutTable = std::array<LayoutSize, 2>;

// Reads both embedded descriptions into temporary panels and keeps their sizes. The embedded
// texts always read; should one not, the layouts' known sizes stand in, so that the wrappers'
// size queries never fail.
LayoutTable loadLayoutSizes() {
  LayoutTable table = {LayoutSize{1180, 760}, LayoutSize{1180, 620}};
  for (int layout = 0; layout < 2; ++layout) {
    try {
      const Panel panel(panelDescription(layout), embeddedFonts());
      table[static_cast<size_t>(layout)] = {panel.width_, panel.height_};
    } catch (const std::exception&) {
    }
  }
  return table;
}

}  // namespace

LayoutSize layoutBaseSize(int layout) {
  static const LayoutTable table = loadLayoutSizes();
  return table[layout == 1 ? 1 : 0];
}

float systemScale() { return platformSystemScale(); }

int32_t roundPixels(float value) {
  // 2^31 is the first float beyond the int32 range.
  if (!std::isfinite(value)) return 0;
  const float r = std::round(value);
  if (r >= 2147483648.0f || r < -2147483648.0f) return 0;
  return static_cast<int32_t>(r);
}

void WindowState::pixelSize(float displayScale, int32_t& width, int32_t& height) const {
  const LayoutSize base = layoutBaseSize(layout_);
  width = roundPixels(base.width * scale_ * displayScale);
  height = roundPixels(base.height * scale_ * displayScale);
}

void WindowState::fitSize(float displayScale, int32_t& width, int32_t& height) const {
  const LayoutSize base = layoutBaseSize(layout_);
  const float sx = static_cast<float>(width) / (displayScale * base.width);
  const float sy = static_cast<float>(height) / (displayScale * base.height);
  // The candidate farther from the current scale is the dimension the host's drag changed.
  float s = std::fabs(sy - scale_) <= std::fabs(sx - scale_) ? sx : sy;
  if (std::isnan(s)) s = scale_;
  s = std::clamp(s, kMinWindowScale, kMaxWindowScale);
  width = roundPixels(base.width * s * displayScale);
  height = roundPixels(base.height * s * displayScale);
}

}  // namespace vessin::ui
