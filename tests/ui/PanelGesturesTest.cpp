// The panel's gestures, driven headless with a recording edit sink and command receiver.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PanelTestSupport.h"

using namespace vessin;
using namespace vessin::ui;
using vessin::ui::test::Edit;
using vessin::ui::test::EditRecorder;
using vessin::ui::test::readPanel;

namespace {

// Control indices in kGesturePanel.
enum { cOutputKnob, cGlideKnob, cSelector, cSwitch, cReadout, cJoystick, cButton, cDigit,
       cHotspot, cLocalSwitch, cStepButton };

// The order of the control lines here gives the indices in the enum above, so a new control must
// be added at the same place in both. The panel, when and end lines take no index. Names with @
// are the panel's local values, read with local(), not engine parameters.
const char* const kGesturePanel =
    "panel 600 400\n"
    "knob outputLevel 50 50 20 3 #ff000000\n"
    "knob glideTime 120 50 20 3 #ff000000\n"
    "selector transpose 200 50 10 3 #ff000000 13 -150 -125 -100 -75 -50 -25 0 25 50 75 100 125 150\n"
    "switch osc1Octave 300 50 7.2 3 up 1 296 38 side 0 303 46 down -1 296 54\n"
    "readout osc2Interval interval 400 50 10 plex500 middle #ff000000\n"
    "joystick pitchBend joystickMod joystickCutoff 100 200 7 #ff000000 5 40\n"
    "button store 250 200 10 #ff000000\n"
    "digit @tens 0 9 300 180 30 40 315 210 18 plex500 middle #ff000000\n"
    "hotspot bank 400 180 100 20\n"
    "switch @recall 500 200 8 3 up 1 496 188 side 0 503 196 down 2 496 204\n"
    "when step\nbutton rest 550 300 10 #ff000000\nend\n";

// Bundles a panel with the records of what it sends. Positions passed to down, drag and up are
// offsets from the control's own x and y, not from the previous mouse position, so successive
// drags do not add up.
struct Fixture {
  Panel panel = readPanel(kGesturePanel);
  EditRecorder edits;
  std::vector<std::string> commands;
  Fixture() {
    // The callback holds this, so a Fixture must stay where it was built; a copy would still write
    // to the first one's commands.
    panel.onCommand_ = [this](const std::string& c) { commands.push_back(c); };
  }
  const PanelControl& control(int i) const { return panel.controls_[static_cast<size_t>(i)]; }
  bool down(int i, float dx = 0, float dy = 0, int clicks = 1) {
    return panel.mouseDown(control(i).x + dx, control(i).y + dy, edits.sink(), clicks);
  }
  bool drag(int i, float dx, float dy) { return panel.mouseDrag(control(i).x + dx, control(i).y + dy, edits.sink()); }
  bool up(int i, float dx = 0, float dy = 0) { return panel.mouseUp(control(i).x + dx, control(i).y + dy, edits.sink()); }
};

}  // namespace

TEST(PanelGestures, AKnobDragged200PixelsUpEndsAtItsMaximum) {
  Fixture f;
  // The null sink sets the start value without recording an edit, which keeps the begin edit first
  // in the list.
  f.panel.setPlain(outputLevel, -60, Panel::perform, nullptr);
  f.down(cOutputKnob);
  // Goes 60 pixels past the full travel of 200, to show that the value stops at 1.0 while the
  // drags still report true.
  for (int d = 10; d <= 260; d += 10) EXPECT_TRUE(f.drag(cOutputKnob, 0, -static_cast<float>(d)));
  EXPECT_FALSE(f.up(cOutputKnob, 0, -260));
  ASSERT_GE(f.edits.edits.size(), 3u);
  EXPECT_EQ(1, f.edits.count(Panel::begin));
  EXPECT_EQ(1, f.edits.count(Panel::end));
  EXPECT_EQ((Edit{outputLevel, 0.0, Panel::begin}), f.edits.edits.front());
  EXPECT_EQ((Edit{outputLevel, 1.0, Panel::end}), f.edits.edits.back());
  EXPECT_EQ(1.0, f.panel.values_[outputLevel]);
  for (const Edit& e : f.edits.edits) EXPECT_EQ(outputLevel, e.id);

  Fixture half;  // 100 pixels from the minimum: the middle of a linear knob
  half.panel.setPlain(outputLevel, -60, Panel::perform, nullptr);
  half.down(cOutputKnob);
  half.drag(cOutputKnob, 0, -100);
  EXPECT_DOUBLE_EQ(0.5, half.panel.values_[outputLevel]);
}

TEST(PanelGestures, TheGlideKnobTurnsTheOtherWay) {
  Fixture f;
  f.panel.setValue(glideTime, 0.5);
  f.down(cGlideKnob);
  f.drag(cGlideKnob, 0, -50);
  // Up 50 of 200 pixels is a quarter of the range, taken off here: 0.5 - 0.25.
  EXPECT_NEAR(0.25, f.panel.values_[glideTime], 1e-9);
}

TEST(PanelGestures, DoubleClickResetsToTheDefaultInOneGesture) {
  for (int control : {cOutputKnob, cSelector, cReadout}) {
    Fixture f;
    const int32_t id = f.control(control).param;
    f.panel.setValue(id, 1.0);
    EXPECT_TRUE(f.down(control, 0, 0, 2));
    const double d = paramTable[id].defaultNormalized();
    // The begin edit carries the old value; the default arrives with the perform edit and is
    // repeated at the end.
    EXPECT_EQ((std::vector<Edit>{{id, 1.0, Panel::begin}, {id, d, Panel::perform}, {id, d, Panel::end}}),
              f.edits.edits);
    // The second press completes the whole gesture and leaves nothing pressed, so the drag and
    // release that follow must add no edits.
    EXPECT_EQ(-1, f.panel.pressed_);
    EXPECT_FALSE(f.drag(control, 0, -50));
    EXPECT_FALSE(f.up(control));
    EXPECT_EQ(3u, f.edits.edits.size());
  }
}

TEST(PanelGestures, SwitchActsOnRelease) {
  struct Case {
    float dx, dy;
    // Above, right of and below the body, the release picks 1, 0 and -1. On the body (5 pixels up,
    // radius 7.2) and to the left it goes from 0 to -1. Picking the value already set still sends
    // a perform edit, hence three edits in each case.
    double plain;  // the octave after the release, from 0 (side)
  } cases[] = {{0, -5, -1}, {0, -10, 1}, {-10, 0, -1}, {10, 0, 0}, {0, 10, -1}};
  for (const Case& c : cases) {
    Fixture f;
    f.panel.setValue(osc1Octave, 0.5);
    f.down(cSwitch, c.dx, c.dy);
    // The press sends only the begin edit; the value and the end wait for the release.
    EXPECT_EQ(1u, f.edits.edits.size());
    EXPECT_TRUE(f.up(cSwitch, c.dx, c.dy));
    EXPECT_EQ(c.plain, f.panel.plainValue(osc1Octave)) << c.dx << "," << c.dy;
    EXPECT_EQ(3u, f.edits.edits.size());
  }
  Fixture dragged;  // a drag of 3 pixels or more leaves the switch as it was
  dragged.panel.setValue(osc1Octave, 0.5);
  dragged.down(cSwitch);
  dragged.drag(cSwitch, 0, -3);
  EXPECT_FALSE(dragged.up(cSwitch, 0, -10));
  EXPECT_EQ(0.0, dragged.panel.plainValue(osc1Octave));
  // Just begin and end: the gesture is closed without a value in between.
  EXPECT_EQ(2u, dragged.edits.edits.size());
}

TEST(PanelGestures, SelectorPicksByAngleAndStepsByDrag) {
  Fixture f;
  f.down(cSelector, 0, -5);  // on the body: nothing
  EXPECT_FALSE(f.up(cSelector, 0, -5));
  EXPECT_EQ(0.0, f.panel.plainValue(transpose));
  // Angles run clockwise from straight up. 90 is 15 degrees from 75 but only 10 from 100.
  f.down(cSelector, 20, 0);  // 90 degrees: between 75 and 100, nearer 100 (index 10)
  EXPECT_TRUE(f.up(cSelector, 20, 0));
  EXPECT_EQ(10.0, f.panel.plainValue(transpose));
  f.down(cSelector, -14, -14);  // -45 degrees: index 4 (-50)
  f.up(cSelector, -14, -14);
  EXPECT_EQ(4.0, f.panel.plainValue(transpose));
  const struct {
    float dy;
    double plain;
  } drags[] = {{-2, 4}, {-17, 5}, {-18, 6}, {30, 1}};
  // The steps fit one per 12 pixels, rounded to the nearest with halves going away from the start:
  // 17 pixels give 1, 18 give 2, and 30 down give 3, so 4 becomes 1.
  for (const auto& d : drags) {
    Fixture g;
    g.panel.setPlain(transpose, 4, Panel::perform, nullptr);
    g.down(cSelector, 12, 0);
    g.drag(cSelector, 12, d.dy);
    EXPECT_EQ(d.plain, g.panel.plainValue(transpose)) << d.dy;
  }
}

TEST(PanelGestures, TheJoystickSpringsBack) {
  Fixture f;
  EXPECT_TRUE(f.down(cJoystick, 20, -20));
  // One press opens an edit for each of the three parameters the stick drives.
  EXPECT_EQ(3, f.edits.count(Panel::begin));
  // 20 pixels are half the throw: half of the 5 semitone-free plain range for the bend, and 0.5
  // for the upward axis.
  EXPECT_NEAR(2.5, f.panel.plainValue(pitchBend), 1e-9);
  EXPECT_NEAR(0.5, f.panel.plainValue(joystickMod), 1e-9);
  // Past the throw both axes stop at their ends. Moving below the centre sets joystickCutoff and
  // returns joystickMod to 0, as the two share the vertical axis.
  EXPECT_TRUE(f.drag(cJoystick, -80, 80));
  EXPECT_NEAR(-5, f.panel.plainValue(pitchBend), 1e-9);
  EXPECT_EQ(1.0, f.panel.plainValue(joystickCutoff));
  EXPECT_EQ(0.0, f.panel.plainValue(joystickMod));
  f.edits.edits.clear();
  EXPECT_TRUE(f.up(cJoystick, -80, 80));
  // All three values return to rest before the first edit is closed. For pitchBend rest is the
  // middle, 0.5 normalized.
  EXPECT_EQ((std::vector<Edit>{{pitchBend, 0.5, Panel::perform},
                               {joystickMod, 0.0, Panel::perform},
                               {joystickCutoff, 0.0, Panel::perform},
                               {pitchBend, 0.5, Panel::end},
                               {joystickMod, 0.0, Panel::end},
                               {joystickCutoff, 0.0, Panel::end}}),
            f.edits.edits);
}

TEST(PanelGestures, ButtonsAndHotspotsSendTheirWordsOnReleaseInsideOnly) {
  Fixture f;
  EXPECT_TRUE(f.down(cButton, 15, 0));  // within r + 6
  EXPECT_EQ(1, f.panel.buttonHeld_);
  EXPECT_TRUE(f.drag(cButton, 20, 0));
  // 20 pixels is beyond the 16 that count as inside, so the button shows released while the press
  // itself goes on.
  EXPECT_EQ(0, f.panel.buttonHeld_);
  EXPECT_TRUE(f.up(cButton, 20, 0));
  EXPECT_TRUE(f.commands.empty());
  f.down(cButton);
  // Leaving and coming back before the release still counts as a press.
  f.drag(cButton, 20, 0);
  f.drag(cButton, 3, 0);
  f.up(cButton, 3, 0);
  EXPECT_EQ((std::vector<std::string>{"store"}), f.commands);

  f.commands.clear();
  const PanelControl& bank = f.control(cHotspot);
  // The return value is false although the hotspot was hit; pressed_ is what tells.
  EXPECT_FALSE(f.panel.mouseDown(bank.rx - 2, bank.ry - 2, f.edits.sink(), 1));  // the 2-pixel margin hits
  EXPECT_EQ(cHotspot, f.panel.pressed_);
  // The margin applies to the press only: a release one pixel outside sends nothing.
  EXPECT_FALSE(f.panel.mouseUp(bank.rx - 1, bank.ry, f.edits.sink()));
  f.panel.mouseDown(bank.rx + 1, bank.ry + 1, f.edits.sink(), 1);
  // The far corner itself still counts as inside.
  EXPECT_TRUE(f.panel.mouseUp(bank.rx + bank.rw, bank.ry + bank.rh, f.edits.sink()));
  EXPECT_EQ((std::vector<std::string>{"bank"}), f.commands);
  EXPECT_TRUE(f.edits.edits.empty());

  // A button under a condition that does not hold is not hit.
  f.commands.clear();
  EXPECT_FALSE(f.down(cStepButton));
  f.panel.setText("step", "on", false);
  EXPECT_TRUE(f.down(cStepButton));
  f.up(cStepButton);
  EXPECT_EQ((std::vector<std::string>{"rest"}), f.commands);
}

TEST(PanelGestures, DigitsWrapAndSendSetCommands) {
  Fixture f;
  const PanelControl& digit = f.control(cDigit);
  f.panel.setLocal("tens", 9);
  f.panel.mouseDown(digit.x, digit.ry + 5, f.edits.sink(), 1);  // upper half: + 1
  EXPECT_TRUE(f.panel.mouseUp(digit.x, digit.ry + 5, f.edits.sink()));
  EXPECT_EQ(0, f.panel.local("tens"));
  f.panel.mouseDown(digit.x, digit.ry + 35, f.edits.sink(), 1);  // lower half: - 1
  EXPECT_TRUE(f.panel.mouseUp(digit.x, digit.ry + 35, f.edits.sink()));
  EXPECT_EQ(9, f.panel.local("tens"));
  EXPECT_EQ((std::vector<std::string>{"set:tens", "set:tens"}), f.commands);
  // Dragging steps one per 12 pixels from the value at the press; the release then does nothing.
  f.panel.setLocal("tens", 5);
  f.commands.clear();
  // This press is in the lower half, where a plain click would subtract 1; after the drag the
  // release must not do so.
  f.down(cDigit);
  EXPECT_FALSE(f.drag(cDigit, 0, -2));
  // 18 / 12 = 1.5 rounds to 2 steps, so 5 becomes 7.
  EXPECT_TRUE(f.drag(cDigit, 0, -18));
  EXPECT_EQ(7, f.panel.local("tens"));
  // Six steps counted from the 5 at the press, not from the 7 just reached.
  EXPECT_TRUE(f.drag(cDigit, 0, -72));
  EXPECT_EQ(1, f.panel.local("tens"));  // 5 + 6 wraps to 1
  EXPECT_FALSE(f.up(cDigit, 0, -72));
  EXPECT_EQ(1, f.panel.local("tens"));
  EXPECT_TRUE(f.edits.edits.empty());

  // The local-key switch: a flick down sets 2.
  f.commands.clear();
  f.down(cLocalSwitch, 0, 20);
  EXPECT_TRUE(f.up(cLocalSwitch, 0, 20));
  EXPECT_EQ(2, f.panel.local("recall"));
  EXPECT_EQ((std::vector<std::string>{"set:recall"}), f.commands);
}

TEST(PanelGestures, OverlaysTakeThePressFirst) {
  Fixture f;
  f.panel.showAbout("1.0.0", nullptr, 0);
  // The press lands on the button's position but only closes the overlay, so the release finds
  // nothing pressed and sends no command.
  EXPECT_TRUE(f.down(cButton));
  EXPECT_EQ(0, f.panel.aboutOpen_);
  EXPECT_FALSE(f.up(cButton));
  EXPECT_TRUE(f.commands.empty());
  f.panel.showBankList({"FACTORY", "MINE"}, 0, 1);
  // A press outside the list closes it and reports -1 in place of a bank index.
  EXPECT_TRUE(f.panel.mouseDown(0, 0, f.edits.sink(), 1));
  EXPECT_EQ(0, f.panel.bankListOpen_);
  EXPECT_EQ((std::vector<std::string>{"pick:-1"}), f.commands);
  EXPECT_TRUE(f.edits.edits.empty());
}

TEST(PanelGestures, APressEndsAnEditLeftOpen) {
  Fixture f;
  f.down(cOutputKnob);
  f.drag(cOutputKnob, 0, -20);
  f.down(cJoystick);  // no release came for the knob
  ASSERT_GE(f.edits.edits.size(), 4u);
  // Edits 0 and 1 are the knob's begin and perform. Its end must come before the joystick's first
  // begin, so that no parameter's edit stays open.
  EXPECT_EQ(outputLevel, f.edits.edits[2].id);
  EXPECT_EQ(Panel::end, f.edits.edits[2].gesture);
  EXPECT_EQ(Panel::begin, f.edits.edits[3].gesture);
  f.up(cJoystick);
  // One for the knob and three for the joystick.
  EXPECT_EQ(4, f.edits.count(Panel::begin));
  EXPECT_EQ(4, f.edits.count(Panel::end));
}

TEST(PanelGestures, SetPlainNeverSendsAValueThatIsNotFinite) {
  Fixture f;
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300};
  // Each call sends one edit, so the checks by index at the end follow the order of values.
  for (double v : values) f.panel.setPlain(outputLevel, v, Panel::perform, f.edits.sink());
  f.panel.setValue(joystickMod, std::nan(""));
  f.panel.mouseDown(std::nanf(""), 200, f.edits.sink(), 1);
  // Called directly, without a press, so that NaN reaches the position arithmetic itself.
  f.panel.moveJoystick(f.control(cJoystick), std::nanf(""), std::nanf(""), f.edits.sink());
  for (const Edit& e : f.edits.edits) {
    EXPECT_TRUE(std::isfinite(e.value));
    EXPECT_GE(e.value, 0.0);
    EXPECT_LE(e.value, 1.0);
  }
  // NaN falls back to the default, while the infinities go to the end of the range on their side.
  EXPECT_EQ(paramTable[outputLevel].defaultNormalized(), f.edits.edits[0].value);
  EXPECT_EQ(1.0, f.edits.edits[1].value);
  EXPECT_EQ(0.0, f.edits.edits[2].value);
}
