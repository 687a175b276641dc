// The panel model: stored values, driven parameters, status texts and conditions, local keys,
// switch positions and the font cache.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PanelTestSupport.h"

using namespace vessin;
using namespace vessin::ui;
using vessin::ui::test::readPanel;

namespace {

// The tests reach these entries by position: controls_ 0 is the knob, 1 the three-way switch, 2
// the two-way switch, 3 and 4 the digits, 5 the recall switch. The lamp and the statuses are kept
// in lists of their own. A new control line has to go after the existing ones, or the indices
// shift.
const char* const kModelPanel =
    "panel 200 100\n"
    "knob seqRate 20 20 10 2 #ff000000 seqRateSync seqSync\n"
    "switch osc1Octave 50 50 8 3 up 1 46 38 side 0 53 46 down -1 46 54\n"
    "switch keyboardMode 80 50 8 2 up 1 76 38 down 0 76 54\n"
    "digit @tens 0 9 100 10 30 40 115 40 18 plex500 middle #ff000000\n"
    "digit @wide -2147483648 2147483647 100 60 30 40 115 90 18 plex500 middle #ff000000\n"
    "switch @recall 150 50 8 3 up 1 146 38 side 0 153 46 down 2 146 54\n"
    "lamp lamp 10 90 4 #ffdc3858\n"
    "status label0 10 80 10 inter600 start #ff000000\n"
    "status labelx 10 80 10 inter600 start #ff000000\n"
    "status value0 10 80 10 inter600 start #ff000000\n";

}  // namespace

TEST(PanelModel, SetValueClampsAndANanReadsAsTheDefault) {
  Panel p = readPanel(kModelPanel);
  p.setValue(outputLevel, 1.7);
  EXPECT_EQ(1.0, p.values_[outputLevel]);
  p.setValue(outputLevel, -0.2);
  EXPECT_EQ(0.0, p.values_[outputLevel]);
  p.setValue(outputLevel, std::nan(""));
  // The NaN shows up in neither reading: both the plain and the normalised value fall back to the
  // default in the table.
  EXPECT_EQ(paramTable[outputLevel].default_, p.plainValue(outputLevel));
  EXPECT_EQ(paramTable[outputLevel].defaultNormalized(), p.normalizedValue(outputLevel));
  // Eight equal steps over 0 to 1: 0.124 x 8 = 0.992 is still step 0, 0.125 x 8 = 1 begins step 1,
  // and 1.0, which would give 8, stays at the last step, 7.
  const double stepped[][2] = {{0.0, 0}, {0.124, 0}, {0.125, 1}, {0.999, 7}, {1.0, 7}};
  for (const auto& [x, plain] : stepped) {
    p.setValue(osc1Shape, x);
    EXPECT_EQ(plain, p.plainValue(osc1Shape)) << x;
  }
}

TEST(PanelModel, AKnobDrivesItsAlternateWhileItsSwitchIsOn) {
  Panel p = readPanel(kModelPanel);
  p.setValue(seqSync, 0.0);
  EXPECT_EQ(seqRate, p.effectiveParam(p.controls_[0]));
  p.setValue(seqSync, 1.0);
  EXPECT_EQ(seqRateSync, p.effectiveParam(p.controls_[0]));
}

TEST(PanelModel, TextsLightLampsAndDriveConditions) {
  Panel p = readPanel(kModelPanel);
  EXPECT_TRUE(p.conditionHolds(""));
  // A dim condition holds whatever its switch says, because it fades its entries instead of hiding
  // them. A plain name such as "step" holds once a text that is not empty is set for it.
  EXPECT_TRUE(p.conditionHolds("dim:seqSync=0"));
  EXPECT_FALSE(p.conditionHolds("step"));
  p.setText("lamp", "on", false);
  EXPECT_EQ(1, p.lamps_[0].lit);
  p.setText("lamp", "", false);
  EXPECT_EQ(0, p.lamps_[0].lit);
  // The panel has no status or lamp called "step"; the text is kept all the same, and conditions
  // can read it.
  p.setText("step", "on", false);
  EXPECT_TRUE(p.conditionHolds("step"));
  p.setText("label0", "Play a key", true);
  EXPECT_EQ("Play a key", p.statuses_[0].text);
  EXPECT_EQ(1, p.statuses_[0].secondStyle);
  // Names are matched by prefix: "label" finds label0 and labelx, the empty prefix finds all three
  // statuses, and "labelxx" is longer than any name.
  EXPECT_EQ(2, p.countEntries("label"));
  EXPECT_EQ(3, p.countEntries(""));
  EXPECT_EQ(0, p.countEntries("labelxx"));
}

TEST(PanelModel, DimFactor) {
  Panel p = readPanel(kModelPanel);
  p.setValue(seqSync, 0.0);
  EXPECT_EQ(0.65f, p.dimFactor("dim:seqSync=0"));
  p.setValue(seqSync, 1.0);
  EXPECT_EQ(1.0f, p.dimFactor("dim:seqSync=0"));
  p.setValue(seqSync, 0.0);
  // An unknown key, a missing value, a value that is not a number, a plain condition and an empty
  // one all leave the entry at full strength.
  for (const char* never : {"dim:noSuchKey=0", "dim:seqSync", "dim:seqSync=zero", "step", ""}) {
    EXPECT_EQ(1.0f, p.dimFactor(never)) << never;
  }
}

TEST(PanelModel, ChangeLocalWrapsDigitsAndSendsSetCommands) {
  Panel p = readPanel(kModelPanel);
  std::vector<std::string> commands;
  p.onCommand_ = [&](const std::string& c) { commands.push_back(c); };
  const PanelControl& tens = p.controls_[3];
  p.changeLocal(tens, 10);
  EXPECT_EQ(0, p.local("tens"));
  EXPECT_TRUE(commands.empty());  // 10 wraps to 0, its current value
  p.changeLocal(tens, -1);
  EXPECT_EQ(9, p.local("tens"));
  // Setting 9 again changes nothing, so three calls have sent a single command, the one for the
  // step from 0 to 9.
  p.changeLocal(tens, 9);
  EXPECT_EQ((std::vector<std::string>{"set:tens"}), commands);
  // The widest range wraps in 64 bits: max + 1 gives min.
  const PanelControl& wide = p.controls_[4];
  // The argument has to be 64 bits wide, since max + 1 does not exist in 32. In the other
  // direction, -2147483647 - 2 is one below the minimum and wraps to the maximum.
  p.changeLocal(wide, int64_t{2147483647} + 1);
  EXPECT_EQ(-2147483647 - 1, p.local("wide"));
  p.changeLocal(wide, int64_t{-2147483647} - 2);
  EXPECT_EQ(2147483647, p.local("wide"));
  // An absent key counts as 0: 0 sends nothing, anything else creates it.
  PanelControl absent = p.controls_[5];
  absent.key = "absent";
  // The two changes of "wide" above have sent commands too, so the list is emptied before the
  // absent key is tried.
  commands.clear();
  p.changeLocal(absent, 0);
  EXPECT_TRUE(commands.empty());
  p.changeLocal(absent, 2);
  EXPECT_EQ((std::vector<std::string>{"set:absent"}), commands);
  p.setLocal("tens", 4);
  EXPECT_EQ(4, p.local("tens"));
  EXPECT_EQ(0, p.local("never"));
}

TEST(PanelModel, SwitchPositionsByValueAndByFlick) {
  Panel p = readPanel(kModelPanel);
  const PanelControl& octave = p.controls_[1];
  const PanelControl& mode = p.controls_[2];
  p.setValue(osc1Octave, 0.5);  // plain 0
  ASSERT_NE(nullptr, p.currentPosition(octave));
  EXPECT_EQ("side", p.currentPosition(octave)->name);
  // Offsets are from the switch's centre, with y growing downwards, so -20 is a flick up. A flick
  // to the left, and a release 7 away, inside the radius of 8, choose no direction of their own
  // and give "down", the position listed after the current "side".
  struct Flick {
    float dx, dy;
    const char* name;
  } flicks[] = {{0, -20, "up"}, {0, 20, "down"}, {20, 0, "side"}, {-20, 0, "down"}, {0, -7, "down"}};
  for (const Flick& f : flicks) {
    const SwitchPosition* pos = p.flickPosition(octave, octave.x + f.dx, octave.y + f.dy);
    ASSERT_NE(nullptr, pos);
    EXPECT_EQ(f.name, pos->name) << f.dx << "," << f.dy;
  }
  EXPECT_EQ(nullptr, p.flickPosition(mode, mode.x + 20, mode.y));  // no side position
  // A copy whose side position stands for 5 leaves plain 0 without a position. With no current
  // position there is nothing to step on from, so a press at the centre gives null as well.
  PanelControl odd = octave;
  odd.positions[1].value = 5;
  p.setValue(osc1Octave, 0.5);
  EXPECT_EQ(nullptr, p.currentPosition(odd));
  EXPECT_EQ(nullptr, p.flickPosition(odd, odd.x, odd.y));
}

TEST(PanelModel, FontCacheMakesOneFontPerFaceAndSize) {
  Panel p = readPanel(kModelPanel);
  const Font& a = p.font(1, 10);
  const Font& b = p.font(1, 10);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(1u, p.fontCache_.size());
  p.font(1, 10.5f);
  EXPECT_EQ(2u, p.fontCache_.size());
  // `a` is used after a second font has been added, so the cache must keep its fonts at fixed
  // addresses while it grows.
  EXPECT_TRUE(a.valid());
  for (int face = 0; face < 6; ++face) EXPECT_TRUE(p.font(face, 12).valid()) << face;
  // A NaN is not equal to itself, so a plain comparison of sizes would add a font on every call.
  // The total of 9 is face 1 at 10 and 10.5, six faces at 12, and a single entry for both NaN
  // calls.
  p.font(2, std::nanf(""));
  p.font(2, std::nanf(""));
  EXPECT_EQ(9u, p.fontCache_.size());
}

TEST(PanelModel, UsedParamsInFirstAppearanceOrder) {
  Panel p = readPanel(kModelPanel);
  // The knob contributes its own parameter, then its alternate, then the switch between them. The
  // controls on local keys contribute nothing.
  EXPECT_EQ((std::vector<int32_t>{seqRate, seqRateSync, seqSync, osc1Octave, keyboardMode}), p.usedParams());
}
