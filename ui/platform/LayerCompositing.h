// The one way both platform windows draw: the window frame and its layer each into a surface of
// their own (cleared first, drawn through a Canvas at the display scale), then the frame copied to
// the target and the layer laid over it within the layer's bounds. [main-thread]
#pragma once

#include "ui/platform/PlatformWindow.h"

struct _cairo_surface;

namespace vessin::ui {

/// The layer's bounds in logical pixels.
struct LayerBounds {
  float x = 0, y = 0, width = 0, height = 0;
};

/// Clears surface (pixelWidth x pixelHeight) and has client draw the window frame into it.
void drawFrameInto(_cairo_surface* surface, int pixelWidth, int pixelHeight, float scale, PlatformWindow::Client* client);
/// Clears surface and has layer draw into it (transparent where it draws nothing).
void drawLayerInto(_cairo_surface* surface, int pixelWidth, int pixelHeight, float scale, PlatformWindow::Layer* layer);
/// target = frame, then layer over it, clipped to bounds (logical pixels times scale).
void compositeLayers(_cairo_surface* target, _cairo_surface* frame, _cairo_surface* layer, const LayerBounds& bounds,
                     float scale);

}  // namespace vessin::ui
