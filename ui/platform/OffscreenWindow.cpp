// The off-screen platform window on cairo image surfaces.
#include "ui/platform/OffscreenWindow.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "ui/canvas/Canvas.h"
#include "ui/platform/LayerCompositing.h"

namespace vessin::ui {
namespace {

// Takes the pointer by reference and nulls it, so a second call does nothing and pixel and
// writePng can test for a missing surface.
void destroy(cairo_surface_t*& surface) {
  if (surface != nullptr) cairo_surface_destroy(surface);
  surface = nullptr;
}

}  // namespace

OffscreenWindow::OffscreenWindow() = default;

OffscreenWindow::~OffscreenWindow() {
  destroy(frame_);
  destroy(layerSurface_);
  destroy(composite_);
}

void OffscreenWindow::setLayerBounds(float x, float y, float width, float height) {
  layerX_ = x, layerY_ = y, layerW_ = width, layerH_ = height;
}

void OffscreenWindow::setNativeScale(float scale) {
  // An unusable scale is ignored and the earlier one kept, since logicalWidth and logicalHeight
  // divide by the scale taken from here.
  if (std::isfinite(scale) && scale > 0) nativeScale_ = scale;
}

bool OffscreenWindow::attach(void* nativeParent, float logicalWidth, float logicalHeight) {
  if (nativeParent == nullptr) return false;
  parent_ = nativeParent;
  attached_ = true;
  // The scale is fixed at attach so that it keeps matching the pixel size computed from it: 300
  // logical pixels at 1.5 give 450.
  scale_ = nativeScale_;
  pixelWidth_ = std::max(0, static_cast<int32_t>(std::lround(logicalWidth * scale_)));
  pixelHeight_ = std::max(0, static_cast<int32_t>(std::lround(logicalHeight * scale_)));
  resizeSurfaces();
  // Old pending flags are dropped first, because requestRedraw ignores a request while one is set.
  framePending_ = layerPending_ = false;
  if (client_ != nullptr) client_->resized();
  requestRedraw();
  return true;
}

void OffscreenWindow::detach() {
  // The surfaces stay, so the last composite can still be read after detaching.
  attached_ = false;
  parent_ = nullptr;
  framePending_ = layerPending_ = false;
}

void OffscreenWindow::setPixelSize(int32_t width, int32_t height) {
  width = std::max(0, width);
  height = std::max(0, height);
  // Compared after clamping, so a negative size equals 0. A client that sets the same size again
  // from resized() stops here.
  if (width == pixelWidth_ && height == pixelHeight_) return;
  pixelWidth_ = width;
  pixelHeight_ = height;
  ++sizeChanges_;
  // The surfaces must match the new size before the client hears of it. They start out
  // transparent, and no redraw is requested here.
  resizeSurfaces();
  if (client_ != nullptr) client_->resized();
}

void OffscreenWindow::resizeSurfaces() {
  destroy(frame_);
  destroy(layerSurface_);
  destroy(composite_);
  if (pixelWidth_ <= 0 || pixelHeight_ <= 0) return;
  frame_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
  layerSurface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
  composite_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
}

void OffscreenWindow::requestRedraw() {
  // Being hidden by the host is not checked, so a request made then stays pending until the window
  // is shown.
  if (!visible() || framePending_) return;
  framePending_ = true;
  ++redrawRequests_;
}

void OffscreenWindow::requestLayerRedraw() {
  // A pending frame redraw includes the layer, so a separate request would add nothing.
  if (!visible() || layerPending_ || framePending_) return;
  layerPending_ = true;
  ++layerRequests_;
}

bool OffscreenWindow::tick() {
  if (timerPeriodMs_ <= 0 || client_ == nullptr) return false;
  client_->timerCallback();
  return true;
}

void OffscreenWindow::runFor(double seconds) {
  if (timerPeriodMs_ <= 0) {
    now_ += seconds;
    return;
  }
  const double period = timerPeriodMs_ / 1000.0;
  const double end = now_ + seconds;
  // The tiny slack absorbs rounding in the repeated sums, so 0.1 s at a 10 ms period fires ten
  // times.
  while (now_ + period <= end + 1e-12) {
    // The clock moves before the tick, so the callback reads the time at which it is due.
    now_ += period;
    tick();
  }
  // The remainder passes without a tick and is not carried over: 0.1 s at 30 ms ticks three times,
  // and the next call starts a full period from there.
  now_ = end;
}

void OffscreenWindow::pressMouse(float x, float y, int32_t clickCount, uint32_t modifiers) {
  buttonDown_ = true;
  if (client_ != nullptr) client_->mouseDown({x, y, clickCount, modifiers});
}

void OffscreenWindow::moveMouse(float x, float y, uint32_t modifiers) {
  if (client_ == nullptr) return;
  if (buttonDown_) {
    client_->mouseDrag({x, y, 1, modifiers});
  } else {
    client_->mouseMove({x, y, 1, modifiers});
  }
}

void OffscreenWindow::releaseMouse(float x, float y, uint32_t modifiers) {
  buttonDown_ = false;
  if (client_ != nullptr) client_->mouseUp({x, y, 1, modifiers});
}

bool OffscreenWindow::pressKey(int32_t keyCode, uint32_t modifiers) {
  if (!acceptsKeystrokes_ || client_ == nullptr) return false;
  return client_->keyPress({keyCode, modifiers});
}

bool OffscreenWindow::typeText(const std::string& utf8) {
  if (!acceptsKeystrokes_ || client_ == nullptr || !client_->receivesTextInput()) return false;
  client_->textInput(utf8);
  return true;
}

void OffscreenWindow::drawFrame() { drawFrameInto(frame_, pixelWidth_, pixelHeight_, scale_, client_); }

void OffscreenWindow::drawLayer() { drawLayerInto(layerSurface_, pixelWidth_, pixelHeight_, scale_, layer_); }

void OffscreenWindow::composite() {
  compositeLayers(composite_, frame_, layerSurface_, {layerX_, layerY_, layerW_, layerH_}, scale_);
}

bool OffscreenWindow::renderFrame() {
  // Returning while hidden leaves the pending flags set, so the change is drawn once the window is
  // shown.
  if (!visible() || !shown_ || (!framePending_ && !layerPending_)) return false;
  if (framePending_) drawFrame();
  // The layer is drawn in both cases; when only it was pending, frame_ still holds the earlier
  // picture for compositing.
  drawLayer();
  framePending_ = layerPending_ = false;
  composite();
  return true;
}

void OffscreenWindow::renderAll() {
  if (!visible() || !shown_) return;
  // The flags are set directly, so the request counters do not change.
  framePending_ = layerPending_ = true;
  renderFrame();
}

uint32_t OffscreenWindow::pixel(int x, int y) const {
  if (composite_ == nullptr) return 0;
  return Canvas::onSurface(composite_, pixelWidth_, pixelHeight_)->pixel(x, y);
}

bool OffscreenWindow::writePng(const std::string& path) const {
  if (composite_ == nullptr) return false;
  // Writes the last composite without rendering first, so pending changes are not in the picture.
  return cairo_surface_write_to_png(composite_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace vessin::ui
