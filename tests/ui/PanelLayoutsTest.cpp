// The two embedded panel descriptions: they read, hold the entries and names the rest of the
// window relies on, and bind every visible parameter to its kind of control.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "PanelTestSupport.h"

using namespace vessin;
using namespace vessin::ui;

namespace {

// Cuts the text at its newlines and counts the lines by their first word. The text has to end in a
// newline: the last `end + 1` then equals the size and the loop stops. An empty line would be
// counted under the key "", which neither expected map holds.
std::map<std::string, int> keywordCounts(std::string_view text) {
  std::map<std::string, int> counts;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end - at);
    // A line without a space gives npos, and substr then takes the whole line, so a bare "end" is
    // counted as "end".
    ++counts[std::string(line.substr(0, line.find(' ')))];
    at = end + 1;
  }
  return counts;
}

// Matches a complete line, since the newlines on both sides keep out a longer line that merely
// contains the wanted text. The first line of a text has no newline before it and is not found
// this way, so the caller tests that one by position.
bool hasLine(std::string_view text, const std::string& line) {
  return text.find("\n" + line + "\n") != std::string_view::npos;
}

}  // namespace

TEST(PanelLayouts, EntryCountsPerKeyword) {
  const std::map<std::string, int> standard = {
      {"text", 444}, {"line", 299},    {"rule", 120},     {"circle", 53}, {"rect", 34},     {"knob", 27},
      {"status", 20}, {"label", 15},   {"switch", 13},    {"button", 6},  {"path", 5},      {"selector", 5},
      {"readout", 4}, {"hotspot", 3},  {"digit", 2},      {"when", 2},    {"end", 2},       {"panel", 1},
      {"joystick", 1}, {"sequence", 1}, {"lamp", 1}};
  // Compact differs in seven keywords: 16 rules, 6 rects, 4 statuses, 3 labels, 1 switch and 1
  // digit fewer, 1 button more. That is 30 lines less, the step from 1058 to 1028 below.
  std::map<std::string, int> compact = standard;
  compact["rule"] = 104, compact["rect"] = 28, compact["status"] = 16, compact["label"] = 12;
  compact["switch"] = 12, compact["button"] = 7, compact["digit"] = 1;
  // Comparing whole maps also fails on a keyword that the expectation does not list.
  EXPECT_EQ(standard, keywordCounts(panelDescription(0)));
  EXPECT_EQ(compact, keywordCounts(panelDescription(1)));
  // With one entry per line, the newline count is the sum of the counts above, so changing a count
  // means changing this total too.
  EXPECT_EQ(1058, std::count(panelDescription(0).begin(), panelDescription(0).end(), '\n'));
  EXPECT_EQ(1028, std::count(panelDescription(1).begin(), panelDescription(1).end(), '\n'));
  for (int layout : {0, 1}) {
    const std::string_view text = panelDescription(layout);
    EXPECT_EQ('\n', text.back());
    EXPECT_EQ(std::string_view::npos, text.find("\n\n"));
  }
}

TEST(PanelLayouts, BothReadWithTheirSizes) {
  Panel standard = test::readPanel(panelDescription(0));
  Panel compact = test::readPanel(panelDescription(1));
  EXPECT_EQ(1180.0f, standard.width_);
  EXPECT_EQ(760.0f, standard.height_);
  EXPECT_EQ(1180.0f, compact.width_);
  EXPECT_EQ(620.0f, compact.height_);
  EXPECT_EQ(0xFFF3F0E8u, standard.background_);
  // This counts the statuses whose names begin with "label" (label0 and so on), not the `label`
  // entries, of which the two layouts have 15 and 12.
  EXPECT_EQ(6, standard.countEntries("label"));
  EXPECT_EQ(4, compact.countEntries("label"));
}

TEST(PanelLayouts, CoordinatesOtherPartsOfTheWindowRelyOn) {
  const std::string shared[] = {
      "hotspot bank 262 11 120 22",
      "hotspot layout:standard 906 11 86 22",
      "hotspot layout:compact 992 11 78 22",
      "button about 1112 22 7.5 #ff141414",
      "path #ff141414 none 0 \"M366.5,19.75 L375.5,19.75 L371,24.7 Z\"",
      "status presetNumber 400 28 12 plex500 start #ff141414",
      "knob seqRate 164 107.6 20.4 3.6 #fff3f0e8 seqRateSync seqSync",
      "rect 0 0 1180 44 0 #fff3f0e8 none 0",
  };
  const std::string standardOnly[] = {
      "panel 1180 760",
      "rect 0 0 1180 760 0 #fff3f0e8 none 0",
      "status label0 550.71 413 10 inter600 start #ff4a4844 10.5 inter500 #ff141414",
      "switch seqTiming 775.67 449.25 8 3 up 0 771.67 437.25 side 2 778.67 445.25 down 1 771.67 453.25",
      "digit @tens 0 9 34 381 38 48 47 415.5 18 plex500 middle #ff141414",
      "readout osc2Interval interval 613.71 653 13 plex500 middle #ff141414",
      "joystick pitchBend joystickMod joystickCutoff 110.25 605.85 7 #ff141414 5 48.5",
      "sequence 380.755 543.5 123.273 222.5 413 280 171.58 252.5 381 276.207 263",
      "lamp lamp 540.71 387 4.5 #ffdc3858",
  };
  const std::string_view standard = panelDescription(0), compact = panelDescription(1);
  for (const std::string& line : shared) {
    EXPECT_TRUE(hasLine(standard, line)) << line;
    EXPECT_TRUE(hasLine(compact, line)) << line;
  }
  // The `panel` line opens the description, out of reach of hasLine. Searching backwards from
  // position 0 can only match at the very start, so it covers that line.
  for (const std::string& line : standardOnly) EXPECT_TRUE(standard.rfind(line, 0) == 0 || hasLine(standard, line)) << line;
  EXPECT_TRUE(hasLine(compact, "sequence 304.073 473.5 72.364 212 413 182.32 107.18 242 381 142.316 123"));
  // A result of 0 means the text begins with exactly these two lines, the size and then the
  // full-size background rectangle.
  EXPECT_EQ(0u, compact.rfind("panel 1180 620\nrect 0 0 1180 620 0 #fff3f0e8 none 0\n", 0));

  // The bank list below the bank hotspot holds 14 rows per column in both layouts.
  for (int layout : {0, 1}) {
    Panel p = test::readPanel(panelDescription(layout));
    float x = 0, y = 0;
    // Rows count from 0, so 13 is the last row of the first column, at y = 37 + 23 + 286 = 346.
    // Row 14 opens the second column, 150 to the right at 262 + 150 = 412.
    p.bankListRow(13, x, y);
    EXPECT_EQ(262.0f, x);
    EXPECT_EQ(37 + 23 + 22 * 13.0f, y);
    p.bankListRow(14, x, y);
    EXPECT_EQ(412.0f, x);
  }
}

// Builds the expected map from parameter to kind of control by hand, 27 knobs, 5 selectors, 12
// switches, 4 readouts and the joystick, and compares it with what each layout binds. A parameter
// that gains, loses or changes its control has to be moved here as well.
TEST(PanelLayouts, EveryVisibleParameterHasItsKindOfControl) {
  std::map<int32_t, int32_t> expected;
  for (int32_t id : {osc1Gain, osc2Gain, osc3Gain, fineTune, ampAttack, ampDecay, ampSustain, ampRelease, outputLevel,
                     filterCutoff, filterResonance, filterEnvAmount, filterAttack, filterDecay, filterSustain,
                     filterRelease, glideTime, keyboardLevel, sequenceLevel, modRate, modDepth, seqRate, seqDelay,
                     followPull, followPocket, listenAccent, listenBlend}) {
    expected[id] = kKnob;
  }
  for (int32_t id : {osc1Shape, osc2Shape, osc3Shape, transpose, seqLength}) expected[id] = kSelector;
  for (int32_t id : {osc1Octave, osc2Octave, osc3Octave, chorus, keyboardMode, monoPriority, monoRetrig,
                     modDestination, seqMode, seqSync, seqTiming, followOnStop}) {
    expected[id] = kSwitch;
  }
  for (int32_t id : {osc2Interval, osc3Interval, seqOsc2Interval, seqOsc3Interval}) expected[id] = kReadout;
  expected[pitchBend] = kJoystick;
  for (int layout : {0, 1}) {
    Panel p = test::readPanel(panelDescription(layout));
    const std::vector<int32_t> used = p.usedParams();
    // The 49 parameters in `expected` plus four that have no control of their own: seqRateSync and
    // seqDelaySync, reached through knobs, and joystickMod and joystickCutoff, reached through the
    // joystick.
    EXPECT_EQ(53u, used.size());
    // A set drops duplicates, so an equal size shows that usedParams lists no parameter twice.
    EXPECT_EQ(53u, std::set<int32_t>(used.begin(), used.end()).size());
    std::map<int32_t, int32_t> kinds;
    for (const PanelControl& c : p.controls_) {
      // Controls on a local key, such as the digits, carry kNoParam and stay out of the
      // comparison.
      if (c.param != kNoParam) kinds[c.param] = c.kind;
      // Just the rate and delay knobs may have an alternate, and both must hand over on the same
      // switch, seqSync.
      if (c.kind == kKnob && c.altParam != kNoParam) {
        EXPECT_EQ(seqSync, c.switchParam);
        EXPECT_EQ(c.param == seqRate ? seqRateSync : seqDelaySync, c.altParam);
      }
      if (c.kind == kJoystick) {
        EXPECT_EQ(joystickMod, c.modParam);
        EXPECT_EQ(joystickCutoff, c.cutoffParam);
        EXPECT_EQ(5.0f, c.bendRange);
      }
      if (c.kind == kSelector) {
        // A selector needs one angle per step of its parameter: 13 for transpose, 6 for the
        // sequence length and 8 for the oscillator shapes.
        const size_t steps = c.param == transpose ? 13 : c.param == seqLength ? 6 : 8;
        EXPECT_EQ(steps, c.angles.size());
      }
    }
    EXPECT_EQ(expected, kinds) << "layout " << layout;
  }
}

TEST(PanelLayouts, NamesKeysAndConditions) {
  const std::set<std::string> standardButtons = {"about", "store", "rest", "tie", "back", "undo"};
  for (int layout : {0, 1}) {
    Panel p = test::readPanel(panelDescription(layout));
    std::set<std::string> buttons, hotspots, conditions, locals;
    // Walks by index because controlConditions_ runs parallel to controls_: entry i is the
    // condition of control i.
    for (size_t i = 0; i < p.controls_.size(); ++i) {
      const PanelControl& c = p.controls_[i];
      if (c.kind == kButton) buttons.insert(c.name);
      if (c.kind == kHotspot) hotspots.insert(c.name);
      if (!p.controlConditions_[i].empty()) conditions.insert(p.controlConditions_[i]);
    }
    for (const auto& [key, value] : p.locals_) locals.insert(key);
    std::set<std::string> wantButtons = standardButtons;
    // Recall is a button in the compact layout but a local key in the standard one, so it moves
    // from the wanted locals below to the wanted buttons.
    if (layout == 1) wantButtons.insert("recall");
    EXPECT_EQ(wantButtons, buttons);
    EXPECT_EQ((std::set<std::string>{"bank", "layout:standard", "layout:compact"}), hotspots);
    EXPECT_EQ((std::set<std::string>{"step", "dim:seqSync=0"}), conditions);
    const std::set<std::string> wantLocals =
        layout == 0 ? std::set<std::string>{"tens", "ones", "recall"} : std::set<std::string>{"number"};
    EXPECT_EQ(wantLocals, locals);
    for (const char* name : {"bank", "presetNumber", "presetName", "presetNote", "state", "rollPage", "rollHigh",
                             "rollLow", "label0", "value3"}) {
      EXPECT_NE(nullptr, p.findStatus(name)) << name;
    }
    // Only the standard layout has a status for value5, so here a null result is the right answer
    // for compact.
    EXPECT_EQ(layout == 0, p.findStatus("value5") != nullptr);
    // Asserted rather than expected, as the next line reads element 0.
    ASSERT_EQ(1u, p.lamps_.size());
    EXPECT_EQ("lamp", p.lamps_[0].name);
  }
}
