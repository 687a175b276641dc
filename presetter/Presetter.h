// The bank and patch browser inside the plug-in window: selection, loaded bank, naming, store,
// recall and a transient message, shown through the window's Panel.
//
// PLACEHOLDER: only the interface that PanelWindow calls exists yet; makePresetter makes no
// presetter, so the window runs without one (its command router then passes every word on).
// [main-thread] throughout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "params/ParamTable.h"
#include "presetter/PresetterState.h"

namespace vessin::ui {

class Panel;

class Presetter {
 public:
  /// The current plain value of a parameter as the window holds it.
  using PlainValue = std::function<double(ParamId)>;
  /// One whole edit (begin, perform, end) of a parameter to a plain value.
  using SetPlainValue = std::function<void(ParamId, double)>;
  /// The selection changed; the wrapper stores it.
  using StateChanged = std::function<void(const PresetterState&)>;

  /// True when the command was the presetter's (the window then redraws and routes it no further).
  bool handleCommand(const std::string& /*command*/) { return false; }
  /// The keyboard while naming; each does nothing when not naming.
  void typeText(const std::string& /*utf8*/) {}
  void backspace() {}
  void enter() {}
  void cancel() {}
  /// The window timer; true when a message expired and the panel changed.
  bool tick(double /*nowSeconds*/) { return false; }
  /// A state restored by the wrapper.
  void applyState(const PresetterState& /*state*/) {}
  /// Pushes the whole presetter state into the panel (after a layout switch too).
  void refresh() {}

  /// 0 not naming, 1 naming a patch, 2 naming a new bank.
  int32_t naming_ = 0;
};

/// Makes the window's presetter over its panel; failures of its construction go on to the caller.
inline std::unique_ptr<Presetter> makePresetter(Panel* /*panel*/, const std::filesystem::path& /*folder*/,
                                                Presetter::PlainValue /*plainValue*/,
                                                Presetter::SetPlainValue /*setPlainValue*/,
                                                Presetter::StateChanged /*stateChanged*/,
                                                const PresetterState& /*initial*/) {
  return nullptr;
}

}  // namespace vessin::ui
