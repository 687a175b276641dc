// PanelWindow's size rules: attaching, the sizes asked of and imposed by the host, the negotiation
// of a new layout or scale, the layout switch, the scale corner and the resize callback.
#include <algorithm>
#include <cmath>
#include <exception>

#include "ui/canvas/Resources.h"
#include "ui/window/PanelWindow.h"
#include "ui/window/WindowSizes.h"

namespace vessin::ui {

bool PanelWindow::attach(void* nativeParent) {
  const LayoutSize base = layoutBaseSize(requested_.layout_);
  return platform_->attach(nativeParent, base.width * requested_.scale_, base.height * requested_.scale_);
}

void PanelWindow::detach() { platform_->detach(); }

float PanelWindow::dpiScale() const { return platform_->attached() ? platform_->displayScale() : systemScale(); }

void PanelWindow::pixelSize(int32_t& width, int32_t& height) const {
  if (resizePending_) {
    // The host compares what it is asked for with what it shows.
    if (platform_->attached() && platform_->pixelWidth() > 0 && platform_->pixelHeight() > 0) {
      width = platform_->pixelWidth();
      height = platform_->pixelHeight();
    } else {
      pendingFrom_.pixelSize(dpiScale(), width, height);
    }
    return;
  }
  requested_.pixelSize(dpiScale(), width, height);
}

void PanelWindow::fitSize(int32_t& width, int32_t& height) const { requested_.fitSize(dpiScale(), width, height); }

void PanelWindow::setPixelSize(int32_t width, int32_t height) {
  if (resizePending_) hostSizedInRequest_ = true;
  platform_->setPixelSize(width, height);
}

bool PanelWindow::askHost(int32_t width, int32_t height, const WindowState& shown) {
  if (!windowHost_.requestResize_) return false;
  // Marks kept for the host's calls back into the window while it handles the request.
  struct Pending {
    explicit Pending(bool& flag) : flag_(flag) { flag_ = true; }
    ~Pending() { flag_ = false; }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    bool& flag_;
  };
  pendingFrom_ = shown;
  hostSizedInRequest_ = false;
  const Pending pending(resizePending_);
  return windowHost_.requestResize_(width, height);
}

bool PanelWindow::applyWindowState(const WindowState& state, bool notify) {
  const WindowState old = requested_;
  requested_ = state;
  requested_.layout_ = state.layout_ == 1 ? 1 : 0;
  if (requested_.layout_ != appliedLayout_ && !switchLayout(requested_.layout_)) {
    requested_ = old;
    return false;
  }
  int32_t width = 0, height = 0;
  requested_.pixelSize(dpiScale(), width, height);
  if (askHost(width, height, old)) {
    // Granted: a host that has not set the size by now leaves it to the window.
    if (!hostSizedInRequest_) platform_->setPixelSize(width, height);
    fitPanelToWindow();
    settleUntil_ = platform_->now() + kResizeSettleSeconds;
    requestRedraw();
    if (notify && windowHost_.windowChanged_) windowHost_.windowChanged_(requested_);
    return true;
  }
  // Refused: the old state comes back, and with it the layout that was switched for the attempt.
  requested_ = old;
  if (old.layout_ != appliedLayout_) switchLayout(old.layout_);
  fitPanelToWindow();
  requestRedraw();
  return false;
}

bool PanelWindow::settling() const { return settleUntil_ >= 0 && platform_->now() < settleUntil_; }

void PanelWindow::settle() {
  if (settleUntil_ < 0 || settling()) return;
  settleUntil_ = -1;
  if (!platform_->attached()) return;
  int32_t width = 0, height = 0;
  requested_.pixelSize(dpiScale(), width, height);
  if (platform_->pixelWidth() == width && platform_->pixelHeight() == height) return;
  // The host granted the size but shows another (Ardour keeps its frame at the size it first
  // gave the view): asked once, not in a loop.
  if (askHost(width, height, requested_) && !hostSizedInRequest_) platform_->setPixelSize(width, height);
  if (!fitPanelToWindow()) return;
  adoptHostScale();
  requestRedraw();
}

void PanelWindow::setWindowState(const WindowState& state) {
  if (state == requested_) return;
  applyWindowState(state, false);
}

bool PanelWindow::switchLayout(uint8_t layout) {
  try {
    Panel fresh(panelDescription(layout), embeddedFonts());
    // An edit left open on the old panel (a wrapper restoring a state mid-drag) ends first.
    panel_.endGesture(editSink_);
    panel_ = std::move(fresh);
  } catch (const std::exception&) {
    return false;
  }
  appliedLayout_ = layout;
  wirePanel();
  if (ownedPresetter_) ownedPresetter_->refresh();
  statusCache_.clear();
  liveTextCache_.clear();
  liveModel_ = LiveView{};
  liveModel_.mode_ = 1;
  refreshLive();
  platform_->requestLayerRedraw();
  return true;
}

bool PanelWindow::fitPanelToWindow() {
  const float width = platform_->logicalWidth(), height = platform_->logicalHeight();
  platform_->setLayerBounds(0, 0, width, height);
  if (!(width > 0 && height > 0)) return false;
  const LayoutSize base = layoutBaseSize(appliedLayout_);
  drawScale_ = std::min(width / base.width, height / base.height);
  return true;
}

void PanelWindow::adoptHostScale() {
  if (!platform_->attached() || appliedLayout_ != requested_.layout_) return;
  const float s = std::clamp(drawScale_, kMinWindowScale, kMaxWindowScale);
  if (std::fabs(s - requested_.scale_) > kScaleAdoptTolerance) {
    requested_.scale_ = s;
    if (windowHost_.windowChanged_) windowHost_.windowChanged_(requested_);
  }
}

void PanelWindow::resized() {
  if (!fitPanelToWindow()) return;
  // The sizes a host sets while it handles a size the window asked for, or soon after granting
  // it, are its answer to the request, not a choice of its own.
  if (!resizePending_ && !settling()) adoptHostScale();
  requestRedraw();
}

bool PanelWindow::inScaleCorner(float x, float y) const {
  return x >= platform_->logicalWidth() - kScaleCornerSize && y >= platform_->logicalHeight() - kScaleCornerSize &&
         !panel_.aboutOpen_;
}

void PanelWindow::dragScale(float x, float y) {
  const LayoutSize base = layoutBaseSize(requested_.layout_);
  const float sx = (dragStartScale_ * base.width + x - dragStart_[0]) / base.width;
  const float sy = (dragStartScale_ * base.height + y - dragStart_[1]) / base.height;
  const float s = std::clamp(std::max(sx, sy), kMinWindowScale, kMaxWindowScale);
  if (std::fabs(s - requested_.scale_) >= kScaleDragStep) applyWindowState({requested_.layout_, s}, true);
}

}  // namespace vessin::ui
