// What the controller pushes into its attached editor view: parameter values, both takes, the
// display snapshot and the two window-side states. The editor view implements it. [main-thread]
#pragma once

#include <cstdint>

#include "engine/DisplaySnapshot.h"
#include "engine/Take.h"
#include "presetter/PresetterState.h"
#include "ui/window/WindowState.h"

namespace vessin::vst3 {

class EditorLink {
 public:
  virtual void setParam(int32_t id, double normalized) = 0;
  virtual void setTakes(const Take& committed, const Take& recording) = 0;
  virtual void setDisplaySnapshot(const TakeStatus& status, const AccentList& accents, const FollowLog& followLog) = 0;
  virtual void setPresetterState(const ui::PresetterState& state) = 0;
  /// A restored window state; returns the state the window shows afterwards (a host may refuse
  /// the size), which is the state to keep.
  virtual ui::WindowState setWindowState(const ui::WindowState& state) = 0;

 protected:
  ~EditorLink() = default;
};

}  // namespace vessin::vst3
