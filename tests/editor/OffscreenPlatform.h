// Installs the off-screen platform window and a fixed system display scale for the wrappers while
// a test runs, and keeps what the wrappers made: the windows and the run loops they lent them.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "params/ParamTable.h"
#include "ui/panel/Panel.h"
#include "ui/platform/OffscreenWindow.h"
#include "ui/platform/PlatformWindow.h"
#include "ui/window/PanelWindow.h"

namespace vessin::testing {

class OffscreenPlatform {
 public:
  explicit OffscreenPlatform(float systemScale = 1.0f) {
    windows_.clear();
    loops_.clear();
    scale_ = systemScale;
    previous_ = ui::setPlatformFactory({&make, +[] { return scale_; }});
  }
  ~OffscreenPlatform() { ui::setPlatformFactory(previous_); }
  OffscreenPlatform(const OffscreenPlatform&) = delete;
  OffscreenPlatform& operator=(const OffscreenPlatform&) = delete;

  /// Windows made so far (the newest last; earlier ones may be gone).
  size_t made() const { return windows_.size(); }
  ui::OffscreenWindow* last() const { return windows_.empty() ? nullptr : windows_.back(); }
  ui::HostRunLoop* lastLoop() const { return loops_.empty() ? nullptr : loops_.back(); }

 private:
  static std::unique_ptr<ui::PlatformWindow> make(ui::HostRunLoop* loop) {
    auto window = std::make_unique<ui::OffscreenWindow>();
    windows_.push_back(window.get());
    loops_.push_back(loop);
    return window;
  }

  static inline std::vector<ui::OffscreenWindow*> windows_;
  static inline std::vector<ui::HostRunLoop*> loops_;
  static inline float scale_ = 1.0f;
  ui::PlatformFactory previous_;
};

/// A run-loop client that counts what the host delivered.
struct CountingHandler final : ui::HostRunLoop::Handler {
  void onHostTimer() override { ++timers; }
  void onHostFd(int fd) override { fds.push_back(fd); }
  int timers = 0;
  std::vector<int> fds;
};

/// The first knob of a panel: its centre in panel coordinates and its parameter.
struct KnobAt {
  float x = 0, y = 0;
  int32_t param = -1;
};

inline KnobAt firstKnob(const ui::Panel& panel) {
  for (const ui::PanelControl& c : panel.controls_) {
    if (c.kind == ui::kKnob && c.param >= 0 && c.param < kParamCount) return {c.x, c.y, c.param};
  }
  return {};
}

/// Presses on the knob, moves up in steps of 20 pixels and releases.
inline void dragKnob(ui::OffscreenWindow& window, const KnobAt& knob, int steps, float scale = 1.0f) {
  window.pressMouse(knob.x * scale, knob.y * scale);
  for (int k = 1; k <= steps; ++k) window.moveMouse(knob.x * scale, (knob.y - 20.0f * k) * scale);
  window.releaseMouse(knob.x * scale, (knob.y - 20.0f * steps) * scale);
}

/// The middle of a step-roll cell (column from the left, row from the bottom) of the window's roll
/// as last shown, in window coordinates at scale 1.0.
inline std::pair<float, float> rollCell(const ui::PanelWindow& window, int column, int row) {
  const ui::SequenceArea& a = window.panel().sequence_;
  const ui::LiveView& v = window.liveModel();
  const float gridH = a.rollH - 16;
  return {a.rollX + (static_cast<float>(column) + 0.5f) * a.rollW / static_cast<float>(v.columns_),
          a.rollY + 16 + gridH - (static_cast<float>(row) + 0.5f) * gridH / static_cast<float>(v.rows_)};
}

}  // namespace vessin::testing
