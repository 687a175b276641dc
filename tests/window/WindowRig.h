// A PanelWindow on the off-screen platform window, built from a WindowHost of recording callbacks,
// for driving the window as a user and a wrapper would.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/DisplaySnapshot.h"
#include "engine/Take.h"
#include "params/ParamTable.h"
#include "ui/platform/OffscreenWindow.h"
#include "ui/window/PanelWindow.h"

namespace vessin::testing {

struct RecordedEdit {
  int32_t id;
  double value;
  ui::Panel::Gesture gesture;
};

struct WindowRig {
  std::array<double, kParamCount> values{};  ///< what getParam_ answers
  std::vector<RecordedEdit> edits;
  std::vector<std::string> commands;
  std::vector<Take> editedTakes;
  std::vector<ui::WindowState> windowChanges;
  std::vector<ui::PresetterState> presetterChanges;
  std::vector<std::pair<int, int>> resizeRequests;
  bool grantResize = true;
  std::function<bool(int, int)> answerResize;  ///< when set, answers the requests instead of grantResize
  int ticks = 0;
  ui::OffscreenWindow* os = nullptr;  ///< owned by the window
  std::unique_ptr<ui::PanelWindow> window;

  explicit WindowRig(ui::WindowState start = {}, float nativeScale = 1.0f, bool attach = true,
                     ui::PresetterState presetter = {}) {
    for (int32_t id = 0; id < kParamCount; ++id) values[static_cast<size_t>(id)] = paramTable[id].defaultNormalized();
    auto platform = std::make_unique<ui::OffscreenWindow>();
    os = platform.get();
    os->setNativeScale(nativeScale);
    ui::WindowHost h = host(start);
    h.presetter_ = std::move(presetter);
    window = std::make_unique<ui::PanelWindow>(std::move(h), std::move(platform));
    if (attach) window->attach(this);
  }

  ui::WindowHost host(ui::WindowState start) {
    ui::WindowHost h;
    h.getParam_ = [this](ParamId id) { return values[static_cast<size_t>(id)]; };
    h.editParam_ = [this](ParamId id, double v, ui::Panel::Gesture g) { edits.push_back({id, v, g}); };
    h.command_ = [this](const std::string& word) { commands.push_back(word); };
    h.editTake_ = [this](const Take& take) { editedTakes.push_back(take); };
    h.tick_ = [this] { ++ticks; };
    h.presetterChanged_ = [this](const ui::PresetterState& s) { presetterChanges.push_back(s); };
    h.window_ = start;
    h.windowChanged_ = [this](const ui::WindowState& s) { windowChanges.push_back(s); };
    h.requestResize_ = [this](int w, int hgt) {
      resizeRequests.emplace_back(w, hgt);
      return answerResize ? answerResize(w, hgt) : grantResize;
    };
    return h;
  }

  /// A click (press and release) at window coordinates.
  void click(float x, float y) {
    os->pressMouse(x, y);
    os->releaseMouse(x, y);
  }

  /// The panel's parameter value, pushed the way a wrapper echoes it.
  void setParam(ParamId id, double normalized) {
    values[static_cast<size_t>(id)] = normalized;
    window->setParam(id, normalized);
  }

  /// A snapshot of status, made when the recorder's take sequence was takeSequence.
  void pushSnapshot(const TakeStatus& status, uint64_t takeSequence = 0) {
    static const DisplaySnapshot empty;
    AccentList accents;
    accents.sequence_ = takeSequence;
    window->setDisplaySnapshot(status, accents, empty.followLog_);
  }
};

/// The Seq Timing value that shows the step roll, and one that shows the ring.
inline constexpr double kSeqTimingStep = 1.0;
inline constexpr double kSeqTimingFree = 0.0;

}  // namespace vessin::testing
