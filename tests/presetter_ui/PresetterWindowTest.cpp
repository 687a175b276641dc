// The presetter inside the PanelWindow, driven on the off-screen platform window with a temporary
// banks folder: what the panel shows, store and recall with the edits they send, automatic recall,
// naming patches and banks through the window's keyboard path, the bank list, the message timer,
// restored states and layout switches.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "BanksFolder.h"
#include "presetter/FactoryBank.h"
#include "tests/window/WindowRig.h"

using namespace vessin;
using namespace vessin::ui;
using vessin::testing::BanksFolder;
using vessin::testing::distinctPatch;
using vessin::testing::RecordedEdit;
using vessin::testing::WindowRig;

namespace {

// Standard layout: the bank name, the slot digits (upper half counts up), store, the recall
// switch's three positions, the about button and a knob. Compact layout: store and recall.
constexpr float kBankX = 322, kBankY = 22;
constexpr float kTensX = 53, kDigitUpY = 390, kDigitDownY = 420;
constexpr float kStoreX = 158, kStoreY = 400;
constexpr float kRecallX = 40, kRecallUpY = 470, kRecallDownY = 498;
constexpr float kAboutX = 1112, kAboutY = 22;
constexpr float kKnobX = 270, kKnobY = 107.6f;
constexpr float kCompactRecallX = 174, kCompactStoreX = 124;

constexpr const char* kPatchHint = "ENTER STORES \xC2\xB7 ESC CANCELS";
constexpr const char* kBankHint = "ENTER MAKES THE BANK \xC2\xB7 ESC CANCELS";
constexpr const char* kReadOnly = "FACTORY IS READ-ONLY: STORE INTO A BANK OF YOUR OWN";
constexpr const char* kNothingStored = "NOTHING STORED HERE: NOTHING RECALLED";

using Shown = std::array<std::string, 4>;

// bank, presetNumber, presetName, presetNote as the panel shows them.
Shown shown(const WindowRig& rig) {
  const Panel& p = rig.window->panel();
  return {p.findStatus("bank")->text, p.findStatus("presetNumber")->text, p.findStatus("presetName")->text,
          p.findStatus("presetNote")->text};
}

bool naming(const WindowRig& rig) { return rig.window->panel().nameEntry_.active != 0; }

// Store pressed (standard layout) and a name typed.
void startStoring(WindowRig& rig, const std::string& typed) {
  rig.click(kStoreX, kStoreY);
  rig.os->typeText(typed);
}

void clickRow(WindowRig& rig, int32_t row) {
  float x = 0, y = 0;
  rig.window->panel().bankListRow(row, x, y);
  rig.click(x + 10, y - 4);
}

// A recall: for each of the 25 bank values in bank order one begin, perform and end, all three
// with the patch's value normalised.
void expectRecallOf(const std::vector<RecordedEdit>& edits, const Patch& patch) {
  ASSERT_EQ(edits.size(), 3 * kBankKeyCount);
  for (size_t i = 0; i < kBankKeyCount; ++i) {
    const ParamId id = bankKeys[i];
    const double value = paramTable[id].toNormalized(patch.values_[i]);
    for (size_t k = 0; k < 3; ++k) {
      const RecordedEdit& e = edits[3 * i + k];
      EXPECT_EQ(e.id, id) << i;
      EXPECT_EQ(e.gesture, static_cast<Panel::Gesture>(k)) << i;
      EXPECT_EQ(e.value, value) << i;
    }
  }
}

}  // namespace

TEST(PresetterWindow, FirstDisplayShowsTheFactoryVoiceAndSendsNothing) {
  BanksFolder banks;
  for (uint8_t layout : {0, 1}) {
    WindowRig rig(WindowState{layout, 1.0f});
    EXPECT_EQ(shown(rig), (Shown{"FACTORY", "50", "TYP. PIANO", ""})) << int(layout);
    const Panel& p = rig.window->panel();
    EXPECT_EQ(layout == 0 ? p.local("tens") * 10 + p.local("ones") : p.local("number"), 50);
    EXPECT_EQ(p.local("recall"), 0);
    EXPECT_FALSE(naming(rig));
    EXPECT_TRUE(rig.edits.empty());
    EXPECT_TRUE(rig.presetterChanges.empty());
    EXPECT_TRUE(rig.commands.empty());
  }
}

TEST(PresetterWindow, StoreInFactoryIsRefusedAndTheMessageExpiresFiveSecondsAfterItsFirstTick) {
  BanksFolder banks;
  WindowRig rig;
  rig.click(kStoreX, kStoreY);
  EXPECT_EQ(shown(rig)[3], kReadOnly);
  EXPECT_FALSE(naming(rig));
  EXPECT_TRUE(rig.commands.empty());
  // Shown before the timer ever ran: its 5 seconds start at the first tick.
  rig.os->setTime(100);
  rig.os->tick();
  rig.os->setTime(104.99);
  rig.os->tick();
  EXPECT_EQ(shown(rig)[3], kReadOnly);
  rig.os->renderFrame();
  rig.os->setTime(105);
  rig.os->tick();
  EXPECT_EQ(shown(rig)[3], "");
  EXPECT_TRUE(rig.os->redrawPending());
  // Shown while the timer runs: gone at the first tick 5 or more seconds after it appeared.
  rig.os->setTime(106);
  rig.os->tick();
  rig.click(kStoreX, kStoreY);
  rig.os->setTime(110.99);
  rig.os->tick();
  EXPECT_EQ(shown(rig)[3], kReadOnly);
  rig.os->setTime(111.2);
  rig.os->tick();
  EXPECT_EQ(shown(rig)[3], "");
}

TEST(PresetterWindow, NamingAPatchThroughTheKeyboard) {
  BanksFolder banks;
  banks.addBank("MINE");
  WindowRig rig({}, 1.0f, true, PresetterState{"MINE", 7, 0});
  EXPECT_EQ(shown(rig), (Shown{"MINE", "07", "EMPTY", ""}));
  // Keys and text reach nobody while no name is typed.
  EXPECT_FALSE(rig.os->pressKey('a'));
  EXPECT_FALSE(rig.os->typeText("a"));

  const int focus = rig.os->focusRequests();
  rig.click(kStoreX, kStoreY);
  ASSERT_TRUE(naming(rig));
  EXPECT_EQ(rig.os->focusRequests(), focus + 1);
  EXPECT_EQ(rig.window->panel().nameEntry_.hint, kPatchHint);
  EXPECT_EQ(rig.window->panel().nameEntry_.text, "");
  EXPECT_EQ(shown(rig), (Shown{"MINE", "07", "", ""}));  // name and message make room for the box

  // A leading space is dropped, letters go upper case, the name stops at 14 characters.
  EXPECT_TRUE(rig.os->typeText(" "));
  EXPECT_TRUE(rig.os->typeText("abcdefghijklmnopqrst"));
  EXPECT_EQ(rig.window->panel().nameEntry_.text, "ABCDEFGHIJKLMN");
  // Plain keys are the window's (their text arrives as text input); shortcuts go to the host.
  EXPECT_TRUE(rig.os->pressKey('a'));
  EXPECT_FALSE(rig.os->pressKey('s', kModifierControl));
  EXPECT_FALSE(rig.os->pressKey('s', kModifierCommand));
  EXPECT_TRUE(rig.os->pressKey(kKeyBackspace));
  EXPECT_TRUE(rig.os->pressKey(kKeyDelete));
  EXPECT_TRUE(rig.os->typeText("\xC3\xA9!"));  // the accented letter's bytes drop, "!" stays
  EXPECT_EQ(rig.window->panel().nameEntry_.text, "ABCDEFGHIJKL!");

  EXPECT_TRUE(rig.os->pressKey(kKeyEnter));
  EXPECT_FALSE(naming(rig));
  EXPECT_EQ(shown(rig), (Shown{"MINE", "07", "ABCDEFGHIJKL!", ""}));
  const Patch stored = banks.load("MINE").slots_[7];
  ASSERT_TRUE(stored.valid_);
  EXPECT_EQ(stored.name_, "ABCDEFGHIJKL!");
  for (size_t i = 0; i < kBankKeyCount; ++i) {
    EXPECT_NEAR(stored.values_[i], paramTable[bankKeys[i]].default_, 1e-9) << i;
  }
  // Storing changes no parameter and no selection.
  EXPECT_TRUE(rig.edits.empty());
  EXPECT_TRUE(rig.presetterChanges.empty());
  EXPECT_FALSE(rig.os->pressKey('a'));

  // Store on a full slot starts from its name; Escape leaves the slot as it was.
  rig.click(kStoreX, kStoreY);
  EXPECT_EQ(rig.window->panel().nameEntry_.text, "ABCDEFGHIJKL!");
  EXPECT_TRUE(rig.os->pressKey(kKeyEscape));
  EXPECT_FALSE(naming(rig));
  EXPECT_EQ(banks.load("MINE").slots_[7], stored);

  // Every Enter code stores; an empty name stores a patch with an empty name, not an empty slot.
  for (int32_t enter : {kKeyEnter, kKeyReturn, kKeyKeypadEnter}) {
    rig.click(kStoreX, kStoreY);
    for (int i = 0; i < 14; ++i) rig.os->pressKey(kKeyBackspace);
    EXPECT_TRUE(rig.os->pressKey(enter)) << enter;
    EXPECT_FALSE(naming(rig)) << enter;
    EXPECT_EQ(shown(rig)[2], "") << enter;
    EXPECT_TRUE(banks.load("MINE").slots_[7].valid_) << enter;
  }
}

TEST(PresetterWindow, StoringIntoAnUnreadableBankReportsIt) {
  BanksFolder banks;
  {
    std::FILE* f = std::fopen((banks.path() / "BROKEN.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a bank\n", f);
    std::fclose(f);
  }
  WindowRig rig({}, 1.0f, true, PresetterState{"BROKEN", 3, 0});
  EXPECT_EQ(shown(rig), (Shown{"BROKEN", "03", "EMPTY", ""}));
  startStoring(rig, "x");
  rig.os->pressKey(kKeyEnter);
  EXPECT_EQ(shown(rig)[3], "THAT BANK'S FILE CANNOT BE READ: NOTHING STORED");
  // A bank that exists nowhere shows empty and gets its file with the first store.
  rig.window->setPresetterState(PresetterState{"ELSEWHERE", 3, 0});
  EXPECT_EQ(shown(rig), (Shown{"ELSEWHERE", "03", "EMPTY", ""}));
  startStoring(rig, "x");
  rig.os->pressKey(kKeyEnter);
  EXPECT_EQ(shown(rig), (Shown{"ELSEWHERE", "03", "X", ""}));
}

TEST(PresetterWindow, TheBankListOffersFactoryTheBanksAndNewBank) {
  BanksFolder banks;
  banks.addBank("ZED");
  banks.addBank("ALPHA");
  banks.store("ALPHA", 50, distinctPatch("ALPHA FIFTY"));
  WindowRig rig({}, 1.0f, true, PresetterState{"ZED", 50, 0});
  rig.click(kBankX, kBankY);
  const Panel& p = rig.window->panel();
  ASSERT_EQ(p.bankListOpen_, 1);
  EXPECT_EQ(p.bankListNames_, (std::vector<std::string>{"FACTORY", "ALPHA", "ZED", "NEW BANK..."}));
  EXPECT_EQ(p.bankListSelected_, 2);
  EXPECT_EQ(p.bankListGroupStart_, 3);

  // A press outside every row only closes the list.
  rig.click(1000, 700);
  EXPECT_EQ(p.bankListOpen_, 0);
  EXPECT_EQ(shown(rig)[0], "ZED");
  EXPECT_TRUE(rig.presetterChanges.empty());

  // Picking a bank selects it, reports it and, with automatic recall off, recalls nothing.
  rig.click(kBankX, kBankY);
  clickRow(rig, 1);
  EXPECT_EQ(p.bankListOpen_, 0);
  EXPECT_EQ(shown(rig), (Shown{"ALPHA", "50", "ALPHA FIFTY", ""}));
  ASSERT_EQ(rig.presetterChanges.size(), 1u);
  EXPECT_EQ(rig.presetterChanges[0], (PresetterState{"ALPHA", 50, 0}));
  EXPECT_TRUE(rig.edits.empty());
  EXPECT_TRUE(rig.commands.empty());
}

TEST(PresetterWindow, NewBankFromTheListNamesAndSelectsIt) {
  BanksFolder banks;
  banks.addBank("BANK A");
  WindowRig rig({}, 1.0f, true, PresetterState{"BANK A", 12, 0});
  rig.click(kBankX, kBankY);
  clickRow(rig, 2);  // NEW BANK...
  ASSERT_TRUE(naming(rig));
  EXPECT_EQ(rig.window->panel().nameEntry_.hint, kBankHint);
  EXPECT_TRUE(rig.presetterChanges.empty());
  rig.os->typeText("my new bank name");  // a bank name stops at 12 characters
  EXPECT_EQ(rig.window->panel().nameEntry_.text, "MY NEW BANK ");
  rig.os->pressKey(kKeyEnter);
  EXPECT_FALSE(naming(rig));
  // Selected with its clean name, the slot kept, nothing recalled.
  EXPECT_EQ(shown(rig), (Shown{"MY NEW BANK", "12", "EMPTY", ""}));
  ASSERT_EQ(rig.presetterChanges.size(), 1u);
  EXPECT_EQ(rig.presetterChanges[0], (PresetterState{"MY NEW BANK", 12, 0}));
  EXPECT_EQ(listBanks(banks.path()), (std::vector<std::string>{"BANK A", "MY NEW BANK"}));
  EXPECT_TRUE(rig.edits.empty());

  // Refused names leave the selection alone and say why.
  struct Case {
    const char* typed;
    const char* message;
  };
  for (const Case& c : {Case{"", "TYPE A NAME FIRST"}, Case{"bank a", "A BANK OF THAT NAME IS THERE ALREADY"},
                        Case{"factory", kReadOnly}}) {
    rig.click(kBankX, kBankY);
    clickRow(rig, 3);
    rig.os->typeText(c.typed);
    rig.os->pressKey(kKeyEnter);
    EXPECT_EQ(shown(rig), (Shown{"MY NEW BANK", "12", "EMPTY", c.message})) << c.typed;
  }
  EXPECT_EQ(rig.presetterChanges.size(), 1u);
}

TEST(PresetterWindow, ABankNamedLikeTheNewBankEntryIsListedButBothRowsStartNaming) {
  BanksFolder banks;
  banks.addBank("NEW BANK...");
  for (int32_t row : {1, 2}) {
    WindowRig rig;
    rig.click(kBankX, kBankY);
    EXPECT_EQ(rig.window->panel().bankListNames_,
              (std::vector<std::string>{"FACTORY", "NEW BANK...", "NEW BANK..."}));
    clickRow(rig, row);
    EXPECT_TRUE(naming(rig)) << row;
    EXPECT_EQ(rig.window->panel().nameEntry_.hint, kBankHint) << row;
    EXPECT_EQ(shown(rig)[0], "FACTORY") << row;
  }
}

TEST(PresetterWindow, RecallSwitchDownRecallsOnceAndSpringsBack) {
  BanksFolder banks;
  const Patch patch = distinctPatch("SEVEN");
  banks.store("MINE", 50, patch);
  WindowRig rig({}, 1.0f, true, PresetterState{"MINE", 50, 0});
  rig.click(kRecallX, kRecallDownY);
  expectRecallOf(rig.edits, patch);
  // The other 29 parameters keep their values; the panel shows the recalled ones.
  EXPECT_NEAR(rig.window->panel().plainValue(filterCutoff), patch.values_[13], 1e-9);
  EXPECT_EQ(rig.window->panel().local("recall"), 0);
  ASSERT_EQ(rig.presetterChanges.size(), 1u);
  EXPECT_EQ(rig.presetterChanges[0].autoRecall_, 0);

  // Up turns automatic recall on (and recalls once); the side position turns it off.
  rig.edits.clear();
  rig.click(kRecallX, kRecallUpY);
  EXPECT_EQ(rig.edits.size(), 3 * kBankKeyCount);
  EXPECT_EQ(rig.window->panel().local("recall"), 1);
  EXPECT_EQ(rig.presetterChanges.back(), (PresetterState{"MINE", 50, 1}));
  rig.edits.clear();
  rig.click(kRecallX + 16, 484);
  EXPECT_TRUE(rig.edits.empty());
  EXPECT_EQ(rig.presetterChanges.back(), (PresetterState{"MINE", 50, 0}));
}

TEST(PresetterWindow, AutomaticRecallOnSlotAndBankChanges) {
  BanksFolder banks;
  const Patch mine = distinctPatch("MINE FIFTY");
  banks.store("MINE", 50, mine);
  WindowRig rig({}, 1.0f, true, PresetterState{"FACTORY", 40, 1});
  EXPECT_TRUE(rig.edits.empty());  // a new window recalls nothing

  rig.click(kTensX, kDigitUpY);  // 40 -> 50: the factory voice
  expectRecallOf(rig.edits, factoryPatch(50));
  EXPECT_EQ(rig.presetterChanges.back(), (PresetterState{"FACTORY", 50, 1}));

  rig.edits.clear();
  rig.click(kBankX, kBankY);
  clickRow(rig, 1);  // MINE, slot 50
  expectRecallOf(rig.edits, mine);
  EXPECT_EQ(rig.presetterChanges.back(), (PresetterState{"MINE", 50, 1}));

  // An empty slot says so and recalls nothing.
  rig.edits.clear();
  rig.click(kTensX, kDigitUpY);  // 50 -> 60
  EXPECT_TRUE(rig.edits.empty());
  EXPECT_EQ(shown(rig), (Shown{"MINE", "60", "EMPTY", kNothingStored}));
  EXPECT_EQ(rig.presetterChanges.back(), (PresetterState{"MINE", 60, 1}));
  // Back on a full slot the message goes and the patch comes.
  rig.click(kTensX, kDigitDownY);  // 60 -> 50
  EXPECT_EQ(shown(rig), (Shown{"MINE", "50", "MINE FIFTY", ""}));
  expectRecallOf(rig.edits, mine);
}

TEST(PresetterWindow, WithoutAutomaticRecallChoosingASlotChangesNoParameter) {
  BanksFolder banks;
  WindowRig rig({}, 1.0f, true, PresetterState{"FACTORY", 40, 0});
  rig.click(kTensX, kDigitUpY);
  EXPECT_EQ(shown(rig), (Shown{"FACTORY", "50", "TYP. PIANO", ""}));
  EXPECT_TRUE(rig.edits.empty());
  ASSERT_EQ(rig.presetterChanges.size(), 1u);
  EXPECT_EQ(rig.presetterChanges[0], (PresetterState{"FACTORY", 50, 0}));
}

TEST(PresetterWindow, CompactRecallButtonAndAnEmptySlot) {
  BanksFolder banks;
  WindowRig rig(WindowState{1, 1.0f}, 1.0f, true, PresetterState{"FACTORY", 50, 0});
  rig.click(kCompactRecallX, 400);
  expectRecallOf(rig.edits, factoryPatch(50));
  EXPECT_TRUE(rig.presetterChanges.empty());  // recalling changes no selection
  rig.edits.clear();
  rig.window->setPresetterState(PresetterState{"FACTORY", 3, 0});
  rig.click(kCompactRecallX, 400);
  EXPECT_TRUE(rig.edits.empty());
  EXPECT_EQ(shown(rig), (Shown{"FACTORY", "03", "EMPTY", kNothingStored}));
  rig.click(kCompactStoreX, 400);
  EXPECT_EQ(shown(rig)[3], kReadOnly);
}

TEST(PresetterWindow, OtherButtonsEndTheNamingAndStillActKnobsDoNot) {
  BanksFolder banks;
  banks.addBank("MINE");
  WindowRig rig({}, 1.0f, true, PresetterState{"MINE", 0, 0});
  startStoring(rig, "half");
  // Turning a knob sends no command: the naming stays open.
  rig.os->pressMouse(kKnobX, kKnobY);
  rig.os->moveMouse(kKnobX, kKnobY - 20);
  rig.os->releaseMouse(kKnobX, kKnobY - 20);
  EXPECT_TRUE(naming(rig));
  EXPECT_FALSE(rig.edits.empty());
  // The about button ends it (nothing stored) and opens its box.
  rig.click(kAboutX, kAboutY);
  EXPECT_FALSE(naming(rig));
  EXPECT_EQ(rig.window->panel().aboutOpen_, 1);
  EXPECT_EQ(shown(rig)[2], "EMPTY");
  EXPECT_FALSE(banks.load("MINE").slots_[0].valid_);
  EXPECT_FALSE(rig.os->typeText("x"));
}

TEST(PresetterWindow, RestoredStates) {
  BanksFolder banks;
  banks.addBank("MINE");
  WindowRig rig({}, 1.0f, true, PresetterState{"MINE", 5, 0});
  startStoring(rig, "keep");
  // The state it already has changes nothing at all, not even the naming.
  rig.window->setPresetterState(PresetterState{"MINE", 5, 0});
  EXPECT_TRUE(naming(rig));
  EXPECT_EQ(rig.window->panel().nameEntry_.text, "KEEP");
  // Another slot ends the naming, closes the list, shows the slot, recalls and reports nothing.
  rig.window->setPresetterState(PresetterState{"FACTORY", 50, 1});
  EXPECT_FALSE(naming(rig));
  EXPECT_EQ(shown(rig), (Shown{"FACTORY", "50", "TYP. PIANO", ""}));
  rig.click(kBankX, kBankY);
  rig.window->setPresetterState(PresetterState{"FACTORY", 51, 1});
  EXPECT_EQ(rig.window->panel().bankListOpen_, 0);
  EXPECT_EQ(shown(rig)[1], "51");
  EXPECT_EQ(rig.window->panel().local("recall"), 1);
  EXPECT_TRUE(rig.edits.empty());
  EXPECT_TRUE(rig.presetterChanges.empty());
}

TEST(PresetterWindow, ALayoutSwitchShowsTheSameSelectionAndMessage) {
  BanksFolder banks;
  banks.addBank("MINE");
  banks.store("MINE", 42, distinctPatch("FORTY TWO"));
  WindowRig rig({}, 1.0f, true, PresetterState{"FACTORY", 42, 0});
  rig.click(kStoreX, kStoreY);
  rig.window->setWindowState(WindowState{1, 1.0f});
  ASSERT_EQ(rig.window->appliedLayout(), 1);
  EXPECT_EQ(shown(rig), (Shown{"FACTORY", "42", "EMPTY", kReadOnly}));
  EXPECT_EQ(rig.window->panel().local("number"), 42);

  // A naming in progress keeps its box on the new panel.
  rig.window->setPresetterState(PresetterState{"MINE", 42, 0});
  rig.click(kCompactStoreX, 400);
  ASSERT_TRUE(naming(rig));
  rig.window->setWindowState(WindowState{0, 1.0f});
  EXPECT_TRUE(naming(rig));
  EXPECT_EQ(rig.window->panel().nameEntry_.text, "FORTY TWO");
  EXPECT_EQ(rig.window->panel().local("tens"), 4);
  EXPECT_EQ(rig.window->panel().local("ones"), 2);
}
