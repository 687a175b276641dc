// libFuzzer target: readBankText on arbitrary text must never crash; a refused text leaves the
// bank untouched, and an accepted one holds only clean names and finite in-range values and
// writes a text that reads back to the same bank and writes again to the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "presetter/BankFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vessin;
  using namespace vessin::ui;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Bank bank;
  bank.name_ = "UNTOUCHED";
  if (!readBankText(text, bank)) {
    if (!(bank == Bank{.name_ = "UNTOUCHED"})) std::abort();
    return 0;
  }
  if (bank.name_.empty() || sanitizeName(bank.name_, kBankNameMax) != bank.name_ || isFactoryName(bank.name_)) {
    std::abort();
  }
  for (const Patch& p : bank.slots_) {
    if (!p.valid_) continue;
    if (sanitizeName(p.name_, kPatchNameMax) != p.name_) std::abort();
    for (size_t i = 0; i < kBankKeyCount; ++i) {
      const ParamInfo& info = paramTable[bankKeys[i]];
      if (!std::isfinite(p.values_[i]) || p.values_[i] < info.min_ || p.values_[i] > info.max_) std::abort();
    }
  }
  const std::string written = writeBankText(bank);
  Bank again;
  if (!readBankText(written, again) || !(again == bank) || writeBankText(again) != written) std::abort();
  return 0;
}
