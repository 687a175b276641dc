// The bank and patch browser inside the plug-in window: the selection (bank, slot, automatic
// recall), the bank loaded for it, the naming of a patch to store or of a new bank, and a
// transient message line. It has no controls of its own: the panel description places its digits,
// switch, buttons and readouts, the Panel turns clicks into command words, and the presetter writes
// its texts, locals and overlays (bank list, naming box) back into the Panel. Patches are read and
// written through the bank store; sound parameters change only through setPlainValue_.
//
// Part of the window (it drives the Panel); the bank store under presetter/ knows no window.
// [main-thread] throughout: commands, keys, ticks and restored states all arrive on the host's
// main thread; the callbacks run synchronously and file input and output block for their duration.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "params/ParamTable.h"
#include "presetter/BankFile.h"
#include "presetter/PresetterState.h"

namespace vessin::ui {

class Panel;

/// What the keyboard is typing into.
enum NamingMode : int32_t { notNaming = 0, namingPatch = 1, namingBank = 2 };

class Presetter {
 public:
  /// The current plain value of a parameter as the window holds it.
  using PlainValue = std::function<double(ParamId)>;
  /// One whole edit (begin, perform, end) of a parameter to a plain value.
  using SetPlainValue = std::function<void(ParamId, double)>;
  /// The selection changed; the wrapper stores it.
  using StateChanged = std::function<void(const PresetterState&)>;

  /// The entry of the bank list that starts naming a new bank.
  static constexpr const char* kNewBankEntry = "NEW BANK...";
  /// How long a message stays, in seconds.
  static constexpr double kMessageSeconds = 5.0;

  /// Keeps everything, loads the bank of initial and shows it in the panel. Neither recalls nor
  /// reports the state. panel must outlive the presetter; a replaced panel (a layout switch, at
  /// the same address) is filled again by refresh().
  Presetter(Panel* panel, std::filesystem::path folder, PlainValue plainValue, SetPlainValue setPlainValue,
            StateChanged stateChanged, const PresetterState& initial);

  /// A command word from the panel. True when it was the presetter's (the window then redraws and
  /// routes it no further). Any word but "pick:-1" ends a naming first, even one that is not ours.
  bool handleCommand(const std::string& command);
  /// The keyboard while naming (text input, Backspace, Enter, Escape); each does nothing otherwise.
  void typeText(const std::string& utf8);
  void backspace();
  void enter();
  void cancel();
  /// The window timer (seconds of a monotonic clock); true when a message expired and the panel
  /// changed.
  bool tick(double nowSeconds);
  /// A state restored by the wrapper: nothing at all happens when it equals the current one;
  /// otherwise naming ends, the bank list closes, the message goes and the new selection shows.
  /// Neither recalls nor reports the state back.
  void applyState(const PresetterState& state);
  /// Pushes the whole presetter state into the panel: locals, statuses and the naming box.
  void refresh();

  /// The selection shown and edited.
  const PresetterState& state() const { return state_; }
  /// The transient message; empty when there is none.
  const std::string& message() const { return message_; }

  /// Read by the window, which sends keys and text only while it is not notNaming.
  NamingMode naming_ = notNaming;

 private:
  /// Loads the selected bank from the store (picking up changes made by another instance); an
  /// empty bank of that name when it cannot be loaded.
  void reloadBank();
  /// Sends the 25 values of the selected slot's patch, or shows that the slot is empty.
  void recall();
  /// Sets the message (timed from now_); an empty text clears it.
  void showMessage(const std::string& text);
  void startNaming(NamingMode mode, std::string prefill);
  void endNaming();
  /// A slot chosen on the panel: kept within the bank, reloads, recalls when automatic, reports.
  void changeSlot(int64_t slot);
  /// A click on the bank list: row is the text after "pick:".
  void pick(const std::string& row);
  /// The patch of the selected slot, or null when the slot is empty.
  const Patch* selectedPatch() const;
  void reportState();

  Panel* panel_;
  std::filesystem::path folder_;
  PlainValue plainValue_;
  SetPlainValue setPlainValue_;
  StateChanged stateChanged_;
  PresetterState state_;
  Bank loaded_;
  std::vector<std::string> pickList_;
  std::string typed_;
  std::string message_;
  /// When the message appeared: -1 none; 0 set before the first tick (timed from that tick).
  double messageTime_ = -1;
  /// The time of the last tick; 0 before the first.
  double now_ = 0;
};

/// Makes the window's presetter over its panel; failures of its construction go on to the caller.
std::unique_ptr<Presetter> makePresetter(Panel* panel, const std::filesystem::path& folder,
                                         Presetter::PlainValue plainValue, Presetter::SetPlainValue setPlainValue,
                                         Presetter::StateChanged stateChanged, const PresetterState& initial);

}  // namespace vessin::ui
