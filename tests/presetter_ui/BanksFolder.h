// A temporary banks folder for one test: created empty, named in VESSIN_BANKS_DIR while the test
// runs (so that a window built meanwhile uses it), removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "presetter/BankStore.h"

namespace vessin::ui {

/// Readable failure messages for selections.
inline void PrintTo(const PresetterState& s, std::ostream* os) {
  *os << "{\"" << s.bank_ << "\", " << s.slot_ << ", " << s.autoRecall_ << "}";
}

}  // namespace vessin::ui

namespace vessin::testing {

class BanksFolder {
 public:
  BanksFolder() {
    if (const char* old = std::getenv("VESSIN_BANKS_DIR")) previous_ = old;
    std::string pattern = ::testing::TempDir() + "vessin_banks_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
    path_ = pattern;
    setenv("VESSIN_BANKS_DIR", pattern.c_str(), 1);
  }
  ~BanksFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (previous_) {
      setenv("VESSIN_BANKS_DIR", previous_->c_str(), 1);
    } else {
      unsetenv("VESSIN_BANKS_DIR");
    }
  }
  BanksFolder(const BanksFolder&) = delete;
  BanksFolder& operator=(const BanksFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// An empty bank of that name.
  void addBank(const std::string& name) const {
    ASSERT_EQ(ui::createBank(path_, name), ui::StoreResult::ok) << name;
  }
  /// A patch stored into a slot (the bank's file is made when missing).
  void store(const std::string& bank, uint32_t slot, const ui::Patch& patch) const {
    ASSERT_EQ(ui::storePatch(path_, bank, slot, patch), ui::StoreResult::ok) << bank << " " << slot;
  }
  /// The bank as the store reads it now (an empty bank when it cannot be loaded).
  ui::Bank load(const std::string& bank) const {
    ui::Bank out;
    ui::loadBank(path_, bank, out);
    return out;
  }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

/// A patch whose 25 values differ from the defaults: each continuous parameter at 30 % of its
/// range, each stepped one at the end of its range away from its default.
inline ui::Patch distinctPatch(const std::string& name) {
  ui::Patch p;
  p.name_ = name;
  p.valid_ = true;
  for (size_t i = 0; i < ui::kBankKeyCount; ++i) {
    const ParamInfo& info = paramTable[ui::bankKeys[i]];
    if (info.stepped()) {
      p.values_[i] = info.default_ == info.max_ ? info.min_ : info.max_;
    } else {
      p.values_[i] = info.toPlain(0.3);
    }
  }
  return p;
}

}  // namespace vessin::testing
