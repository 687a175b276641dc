// The presetter's commands, keyboard, message timer and display. Every handled command ends by
// pushing the whole state into the panel again, so the panel never shows half an update.
#include "ui/window/Presetter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <utility>

#include "presetter/BankStore.h"
#include "ui/panel/Panel.h"

namespace vessin::ui {
namespace {

constexpr const char* kNothingStored = "NOTHING STORED HERE: NOTHING RECALLED";
constexpr const char* kPatchHint = "ENTER STORES \xC2\xB7 ESC CANCELS";
constexpr const char* kBankHint = "ENTER MAKES THE BANK \xC2\xB7 ESC CANCELS";

// The row of a "pick:" word, read like strtol in base 10: leading white space, an optional sign,
// the digits up to the first other character, 0 when there are none. A number beyond the 32-bit
// range gives -1, which picks nothing.
int64_t pickRow(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > std::numeric_limits<int32_t>::max()) return -1;
  }
  return negative ? -value : value;
}

}  // namespace

Presetter::Presetter(Panel* panel, std::filesystem::path folder, PlainValue plainValue, SetPlainValue setPlainValue,
                     StateChanged stateChanged, const PresetterState& initial)
    : panel_(panel),
      folder_(std::move(folder)),
      plainValue_(std::move(plainValue)),
      setPlainValue_(std::move(setPlainValue)),
      stateChanged_(std::move(stateChanged)),
      state_(initial) {
  reloadBank();
  refresh();
}

std::unique_ptr<Presetter> makePresetter(Panel* panel, const std::filesystem::path& folder,
                                         Presetter::PlainValue plainValue, Presetter::SetPlainValue setPlainValue,
                                         Presetter::StateChanged stateChanged, const PresetterState& initial) {
  return std::make_unique<Presetter>(panel, folder, std::move(plainValue), std::move(setPlainValue),
                                     std::move(stateChanged), initial);
}

// ---- the bank and the selection -----------------------------------------------------------------

void Presetter::reloadBank() {
  if (loadBank(folder_, state_.bank_, loaded_)) return;
  loaded_ = Bank{};
  loaded_.name_ = state_.bank_;
}

const Patch* Presetter::selectedPatch() const {
  // A restored state is trusted to hold a slot of 0 to 99; outside it the slot reads as empty.
  if (state_.slot_ < 0 || state_.slot_ >= kBankSlots) return nullptr;
  const Patch& patch = loaded_.slots_[static_cast<size_t>(state_.slot_)];
  return patch.valid_ ? &patch : nullptr;
}

void Presetter::recall() {
  reloadBank();
  const Patch* patch = selectedPatch();
  if (patch == nullptr) {
    showMessage(kNothingStored);
    return;
  }
  // A copy: the edits reach the host, which may push a state back into the window meanwhile.
  const std::array<double, kBankKeyCount> values = patch->values_;
  if (!setPlainValue_) return;
  for (size_t i = 0; i < kBankKeyCount; ++i) setPlainValue_(bankKeys[i], values[i]);
}

void Presetter::reportState() {
  if (stateChanged_) stateChanged_(state_);
}

void Presetter::changeSlot(int64_t slot) {
  // The digit controls keep the slot within 0 to 99; a panel that does not must not make the
  // selection point outside the bank (nor write a chunk that no reader accepts).
  state_.slot_ = static_cast<int32_t>(std::clamp<int64_t>(slot, 0, kBankSlots - 1));
  showMessage("");
  reloadBank();
  if (state_.autoRecall_ == 1) recall();
  reportState();
}

void Presetter::pick(const std::string& row) {
  panel_->bankListOpen_ = 0;
  const int64_t n = pickRow(row);
  std::vector<std::string> list = std::move(pickList_);
  pickList_.clear();
  if (n < 0 || n >= static_cast<int64_t>(list.size())) return;
  std::string& entry = list[static_cast<size_t>(n)];
  if (entry == kNewBankEntry) {
    startNaming(namingBank, "");
    return;
  }
  state_.bank_ = std::move(entry);
  reloadBank();
  if (state_.autoRecall_ == 1) recall();
  reportState();
}

// ---- messages and naming ------------------------------------------------------------------------

void Presetter::showMessage(const std::string& text) {
  message_ = text;
  messageTime_ = text.empty() ? -1 : now_;
}

bool Presetter::tick(double nowSeconds) {
  now_ = nowSeconds;
  if (messageTime_ < 0) return false;
  if (messageTime_ == 0 && !message_.empty()) messageTime_ = nowSeconds;
  if (nowSeconds - messageTime_ < kMessageSeconds) return false;
  showMessage("");
  refresh();
  return true;
}

void Presetter::startNaming(NamingMode mode, std::string prefill) {
  naming_ = mode;
  typed_ = std::move(prefill);
  showMessage("");
}

void Presetter::endNaming() {
  naming_ = notNaming;
  typed_.clear();
}

// ---- commands -----------------------------------------------------------------------------------

bool Presetter::handleCommand(const std::string& command) {
  if (naming_ != notNaming && command != "pick:-1") {
    endNaming();
    refresh();
  }
  if (command == "store") {
    if (isFactoryName(state_.bank_)) {
      showMessage(storeMessage(StoreResult::factoryReadOnly));
    } else {
      reloadBank();
      const Patch* patch = selectedPatch();
      startNaming(namingPatch, patch != nullptr ? patch->name_ : std::string());
    }
  } else if (command == "recall") {
    showMessage("");
    recall();
  } else if (command == "set:tens" || command == "set:ones") {
    changeSlot(int64_t{panel_->local("tens")} * 10 + panel_->local("ones"));
  } else if (command == "set:number") {
    changeSlot(panel_->local("number"));
  } else if (command == "set:recall") {
    const int32_t position = panel_->local("recall");
    showMessage("");
    if (position == 1 || position == 2) recall();
    // The down position recalls once and springs back: only the up position stays.
    state_.autoRecall_ = position == 1 ? 1 : 0;
    reportState();
  } else if (command == "bank") {
    showMessage("");
    pickList_.assign(1, std::string(kFactoryBankName));
    for (std::string& name : listBanks(folder_)) pickList_.push_back(std::move(name));
    int32_t selected = 0;
    for (size_t i = 0; i < pickList_.size(); ++i) {
      if (pickList_[i] == state_.bank_) selected = static_cast<int32_t>(i);
    }
    pickList_.emplace_back(kNewBankEntry);
    const auto groupStart = static_cast<int32_t>(pickList_.size() - 1);
    panel_->showBankList(pickList_, selected, groupStart);
  } else if (command.rfind("pick:", 0) == 0) {
    pick(command.substr(5));
  } else {
    return false;
  }
  refresh();
  return true;
}

// ---- keyboard -----------------------------------------------------------------------------------

void Presetter::typeText(const std::string& utf8) {
  if (naming_ == notNaming) return;
  const size_t limit = naming_ == namingBank ? kBankNameMax : kPatchNameMax;
  for (const char c : utf8) {
    // Bytes of characters beyond ASCII are all outside the printable range, so they drop whole.
    if (c < 0x20 || c > 0x7E || typed_.size() >= limit || (c == ' ' && typed_.empty())) continue;
    typed_.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  refresh();
}

void Presetter::backspace() {
  if (naming_ == notNaming || typed_.empty()) return;
  typed_.pop_back();
  refresh();
}

void Presetter::cancel() {
  if (naming_ == notNaming) return;
  endNaming();
  refresh();
}

void Presetter::enter() {
  if (naming_ == notNaming) return;
  const std::string typed = std::move(typed_);
  const NamingMode mode = naming_;
  endNaming();
  if (mode == namingPatch) {
    Patch patch;
    patch.name_ = typed;
    patch.valid_ = true;
    for (size_t i = 0; i < kBankKeyCount; ++i) {
      patch.values_[i] = plainValue_ ? plainValue_(bankKeys[i]) : paramTable[bankKeys[i]].default_;
    }
    const StoreResult r = storePatch(folder_, state_.bank_, static_cast<uint32_t>(state_.slot_), patch);
    showMessage(storeMessage(r));
    reloadBank();
  } else {
    const StoreResult r = createBank(folder_, typed);
    showMessage(storeMessage(r));
    if (r == StoreResult::ok) {
      state_.bank_ = sanitizeName(typed, kBankNameMax);
      reloadBank();
      reportState();
    }
  }
  refresh();
}

// ---- restoring and showing ----------------------------------------------------------------------

void Presetter::applyState(const PresetterState& state) {
  if (state == state_) return;
  state_ = state;
  endNaming();
  panel_->bankListOpen_ = 0;
  pickList_.clear();
  showMessage("");
  reloadBank();
  refresh();
}

void Presetter::refresh() {
  const int32_t slot = state_.slot_;
  panel_->setLocal("tens", slot / 10);
  panel_->setLocal("ones", slot % 10);
  panel_->setLocal("number", slot);
  panel_->setLocal("recall", state_.autoRecall_);

  panel_->setText("bank", isFactoryName(state_.bank_) ? std::string(kFactoryBankName) : state_.bank_, false);
  char number[16];
  std::snprintf(number, sizeof number, "%02d", static_cast<int>(slot));
  panel_->setText("presetNumber", number, false);
  const bool naming = naming_ != notNaming;
  std::string name;
  if (!naming) {
    const Patch* patch = selectedPatch();
    name = patch != nullptr ? patch->name_ : "EMPTY";
  }
  panel_->setText("presetName", name, false);
  panel_->setText("presetNote", naming ? std::string() : message_, false);
  panel_->setNameEntry(naming, typed_, naming_ == namingBank ? kBankHint : kPatchHint);
}

}  // namespace vessin::ui
