// The Presetter on a bare Panel, for what the embedded panel cannot send: "pick:" words of every
// shape, slot values outside the bank, words that are not the presetter's, and its callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BanksFolder.h"
#include "ui/canvas/Resources.h"
#include "ui/panel/Panel.h"
#include "ui/window/Presetter.h"

using namespace vessin;
using namespace vessin::ui;
using vessin::testing::BanksFolder;

namespace {

struct Rig {
  BanksFolder banks;
  Panel panel{panelDescription(0), embeddedFonts()};
  std::vector<PresetterState> reported;
  int edits = 0;
  std::unique_ptr<Presetter> presetter;

  explicit Rig(const PresetterState& start, const std::vector<std::string>& bankNames = {}) {
    for (const std::string& name : bankNames) banks.addBank(name);
    presetter = makePresetter(
        &panel, banks.path(), [](ParamId id) { return paramTable[id].default_; },
        [this](ParamId, double) { ++edits; }, [this](const PresetterState& s) { reported.push_back(s); }, start);
  }
};

}  // namespace

TEST(PresetterCommands, PickWordsOfEveryShape) {
  // The list: FACTORY, BANK A, BANK B, NEW BANK...; the rig starts on BANK B.
  struct Case {
    const char* word;
    const char* bank;  ///< the selection afterwards
    bool naming;
  };
  const Case cases[] = {
      {"pick:1", "BANK A", false},
      {"pick: \t+1", "BANK A", false},  // white space and a sign, as strtol reads them
      {"pick:1x", "BANK A", false},     // digits up to the first other character
      {"pick:", "FACTORY", false},      // no digits read as 0
      {"pick:x", "FACTORY", false},
      {"pick:-0", "FACTORY", false},
      {"pick:3", "BANK B", true},
      {"pick:-1", "BANK B", false},
      {"pick:4", "BANK B", false},  // at the end of the list
      {"pick:-2", "BANK B", false},
      {"pick:4294967297", "BANK B", false},          // 2^32 + 1: beyond any row, not row 1
      {"pick:99999999999999999999999", "BANK B", false},  // does not fit an integer
      {"pick:2147483648", "BANK B", false},
  };
  for (const Case& c : cases) {
    Rig rig(PresetterState{"BANK B", 50, 0}, {"BANK A", "BANK B"});
    ASSERT_TRUE(rig.presetter->handleCommand("bank"));
    ASSERT_EQ(rig.panel.bankListNames_.size(), 4u);
    EXPECT_TRUE(rig.presetter->handleCommand(c.word)) << c.word;
    EXPECT_EQ(rig.panel.bankListOpen_, 0) << c.word;
    EXPECT_EQ(rig.presetter->state().bank_, c.bank) << c.word;
    EXPECT_EQ(rig.presetter->naming_ == namingBank, c.naming) << c.word;
    EXPECT_EQ(rig.reported.size(), std::string(c.bank) != "BANK B" ? 1u : 0u) << c.word;
    // Every pick empties the list: a second one without a new list picks nothing.
    rig.presetter->handleCommand("pick:1");
    EXPECT_EQ(rig.presetter->state().bank_, c.bank) << c.word;
  }
}

TEST(PresetterCommands, SlotsOutsideTheBankAreKeptWithinIt) {
  struct Case {
    const char* key;
    int32_t value;
    int32_t slot;
  };
  // A panel whose digits allow more than the bank holds.
  for (const Case& c : {Case{"number", 150, 99}, Case{"number", -5, 0}, Case{"number", INT32_MAX, 99},
                        Case{"number", 99, 99}, Case{"tens", 12, 99}, Case{"tens", -1, 0}}) {
    Rig rig(PresetterState{"FACTORY", 50, 1});
    rig.panel.setLocal("ones", 3);
    rig.panel.setLocal(c.key, c.value);
    const std::string word = std::string("set:") + c.key;
    ASSERT_TRUE(rig.presetter->handleCommand(word));
    EXPECT_EQ(rig.presetter->state().slot_, c.slot) << c.key << " " << c.value;
    ASSERT_EQ(rig.reported.size(), 1u);
    // The reported selection makes a chunk that reads back.
    const std::vector<uint8_t> chunk = encodePresetterState(rig.reported[0]);
    PresetterState back;
    EXPECT_TRUE(decodePresetterState(chunk.data(), chunk.size(), back)) << c.key << " " << c.value;
    EXPECT_EQ(rig.edits, c.slot >= 50 ? 25 : 0) << c.key << " " << c.value;
  }
}

TEST(PresetterCommands, ARestoredSlotOutsideTheBankReadsAsEmpty) {
  Rig rig(PresetterState{"FACTORY", 50, 0});
  rig.presetter->applyState(PresetterState{"FACTORY", 150, 0});
  EXPECT_EQ(rig.panel.findStatus("presetName")->text, "EMPTY");
  EXPECT_TRUE(rig.presetter->handleCommand("recall"));
  EXPECT_EQ(rig.edits, 0);
  EXPECT_EQ(rig.presetter->message(), "NOTHING STORED HERE: NOTHING RECALLED");
}

TEST(PresetterCommands, OtherWordsAreNotThePresetters) {
  Rig rig(PresetterState{"FACTORY", 50, 0});
  for (const char* word : {"about", "rest", "layout:compact", "Store", "store ", "pick", "set:other", ""}) {
    EXPECT_FALSE(rig.presetter->handleCommand(word)) << word;
  }
  EXPECT_TRUE(rig.reported.empty());
  EXPECT_EQ(rig.edits, 0);
}

TEST(PresetterCommands, PickMinusOneKeepsANamingOpenAnyOtherWordEndsIt) {
  Rig rig(PresetterState{"MINE", 50, 0}, {"MINE"});
  ASSERT_TRUE(rig.presetter->handleCommand("store"));
  rig.presetter->typeText("abc");
  EXPECT_TRUE(rig.presetter->handleCommand("pick:-1"));
  EXPECT_EQ(rig.presetter->naming_, namingPatch);
  EXPECT_EQ(rig.panel.nameEntry_.text, "ABC");
  EXPECT_FALSE(rig.presetter->handleCommand("rest"));
  EXPECT_EQ(rig.presetter->naming_, notNaming);
  EXPECT_EQ(rig.panel.nameEntry_.active, 0);  // the panel was updated though the word went on
  // Keys without a naming do nothing.
  rig.presetter->typeText("x");
  rig.presetter->backspace();
  rig.presetter->enter();
  rig.presetter->cancel();
  EXPECT_EQ(rig.panel.findStatus("presetName")->text, "EMPTY");
  EXPECT_FALSE(rig.banks.load("MINE").slots_[50].valid_);
}
