/*
 * Turns a window into pixels in two stages: frame and layer are each drawn into their own surface,
 * then merged into a third. Because the two surfaces are separate, one can be redrawn while the
 * other keeps its pixels. Merging only reads them and rebuilds the target completely, so it has to
 * follow the drawing it should show.
 */
#include "ui/platform/LayerCompositing.h"

#include <cairo.h>

#include <memory>

#include "ui/canvas/Canvas.h"

namespace vessin::ui {
namespace {

void clear(cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  // Painting a transparent colour with the default operator would leave the old pixels; this one
  // sets them to zero.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_destroy(cr);
}

// Clears surface, then has drawer (the client or the layer) draw into it at scale.
template <typename Drawer>
void drawInto(cairo_surface_t* surface, int pixelWidth, int pixelHeight, float scale, Drawer* drawer) {
  clear(surface);
  if (drawer == nullptr) return;
  std::unique_ptr<Canvas> canvas = Canvas::onSurface(surface, pixelWidth, pixelHeight);
  canvas->setScale(scale);
  drawer->draw(*canvas);
}

}  // namespace

void drawFrameInto(cairo_surface_t* surface, int pixelWidth, int pixelHeight, float scale, PlatformWindow::Client* client) {
  drawInto(surface, pixelWidth, pixelHeight, scale, client);
}

void drawLayerInto(cairo_surface_t* surface, int pixelWidth, int pixelHeight, float scale, PlatformWindow::Layer* layer) {
  drawInto(surface, pixelWidth, pixelHeight, scale, layer);
}

void compositeLayers(cairo_surface_t* target, cairo_surface_t* frame, cairo_surface_t* layer, const LayerBounds& bounds,
                     float scale) {
  cairo_surface_flush(frame);
  cairo_surface_flush(layer);
  cairo_t* cr = cairo_create(target);
  // SOURCE replaces the target's pixels, alpha included, so nothing of the previous composite
  // shows through.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, frame, 0, 0);
  cairo_paint(cr);
  // The layer covers its bounds only.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // At scale 1.5, x 10 and width 100 become 15 and 150 device pixels.
  cairo_rectangle(cr, bounds.x * scale, bounds.y * scale, bounds.width * scale, bounds.height * scale);
  cairo_clip(cr);
  cairo_set_source_surface(cr, layer, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
}

}  // namespace vessin::ui
