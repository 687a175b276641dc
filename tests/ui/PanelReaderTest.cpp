// The panel description reader: tokens, conversions, the background rule, local keys,
// conditions, and the exact message of every failure.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "PanelTestSupport.h"

using namespace vessin;
using namespace vessin::ui;
using vessin::ui::test::readError;
using vessin::ui::test::readPanel;

namespace {

const std::string kPanel = "panel 1180 760\n";

struct ErrorCase {
  const char* text;
  const char* message;
};

}  // namespace

// Runs each description through the reader and compares the whole message. A size that is missing,
// not above 0 or not finite is reported without a line; other failures name the line, counted from
// 1. The number cases separate text that is no number from one beyond the type: 1e39 is too large
// for a float, 1e999 for a double.
TEST(PanelReader, EveryFailureGivesItsExactMessage) {
  const ErrorCase cases[] = {
      {"", "panel description has no size"},
      {"rect 0 0 10 10 0 none none 0\n", "panel description has no size"},
      {"panel 0 50\n", "panel description has no size"},
      {"panel 100 -1\n", "panel description has no size"},
      {"panel inf 50\n", "panel description has no size"},
      {"panel nan 50\n", "panel description has no size"},
      {"panel 100 50\nknob\n", "panel description line 2: invalid vector subscript"},
      {"panel 100 50\nbogus 1 2\n", "panel description line 2: unknown entry bogus"},
      {"panel 100 50\nPanel 1 2\n", "panel description line 2: unknown entry Panel"},
      {"panel 100 50\nknob fineTune 1 2 3 4\n", "panel description line 2: invalid vector subscript"},
      {"panel 100 50\nwhen\n", "panel description line 2: invalid vector subscript"},
      {"panel x 50\n", "panel description line 1: invalid stof argument"},
      {"panel 1e39 50\n", "panel description line 1: stof argument out of range"},
      {"panel 100 50\nselector transpose 1 2 3 4 #ff000000 x\n", "panel description line 2: invalid stoi argument"},
      {"panel 100 50\nselector transpose 1 2 3 4 #ff000000 99999999999\n",
       "panel description line 2: stoi argument out of range"},
      {"panel 100 50\nselector transpose 1 2 3 4 #ff000000 3 10 20\n",
       "panel description line 2: invalid vector subscript"},
      {"panel 100 50\nswitch chorus 1 2 3 1 up x 4 5\n", "panel description line 2: invalid stod argument"},
      {"panel 100 50\nswitch chorus 1 2 3 1 up 1e999 4 5\n", "panel description line 2: stod argument out of range"},
      {"panel 100 50\nrect 0 0 1 1 0 #fff red 0\n", "panel description line 2: bad colour #fff"},
      {"panel 100 50\nrect 0 0 1 1 0 ff141414ff none 0\n", "panel description line 2: bad colour ff141414ff"},
      {"panel 100 50\nrect 0 0 1 1 0 #g1414141 none 0\n", "panel description line 2: invalid stoul argument"},
      {"panel 100 50\nrect 0 0 1 1 0 #-1414141 none 0\n", "panel description line 2: invalid stoul argument"},
      {"panel 100 50\ntext 1 2 3 inter900 start #ff000000 0 \"a\"\n", "panel description line 2: unknown face inter900"},
      {"panel 100 50\nknob filterKeyTrack 1 2 3 4 #ff000000\n",
       "panel description line 2: unknown parameter filterKeyTrack"},
      {"panel 100 50\ndigit tens 0 9 1 2 3 4 5 6 7 plex500 middle #ff000000\n",
       "panel description line 2: a digit's key starts with @"},
      // Mended: a digit whose max is below its min would divide by zero when it wraps.
      {"panel 100 50\ndigit @d 5 4 1 2 3 4 5 6 7 plex500 middle #ff000000\n",
       "panel description line 2: a digit's max is below its min"},
      // Mended: a joystick without travel or bend range would divide by zero.
      {"panel 100 50\njoystick pitchBend joystickMod joystickCutoff 1 2 3 #ff000000 5 0\n",
       "panel description line 2: a joystick's bend range and travel must be above 0"},
      {"panel 100 50\njoystick pitchBend joystickMod joystickCutoff 1 2 3 #ff000000 -1 40\n",
       "panel description line 2: a joystick's bend range and travel must be above 0"},
      {"panel 100 50\njoystick pitchBend joystickMod joystickCutoff 1 2 3 #ff000000 nan 40\n",
       "panel description line 2: a joystick's bend range and travel must be above 0"},
      {"panel 100 50\r\nend\r\n", "panel description line 2: unknown entry end\r"},
      // Blank lines and lines of spaces count.
      {"panel 100 50\n\n   \nknob \"\" 1 2 3 4 #ff000000\n", "panel description line 4: unknown parameter "},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(c.message, readError(c.text)) << c.text;
}

TEST(PanelReader, AnEmptyPanelHasTheDefaultBackgroundAndDefaultValues) {
  // No newline at the end: the last line is read all the same.
  Panel p = readPanel("panel 100 50");
  EXPECT_EQ(100.0f, p.width_);
  EXPECT_EQ(50.0f, p.height_);
  EXPECT_EQ(0xFFF3F0E8u, p.background_);
  for (int32_t id = 0; id < kParamCount; ++id) EXPECT_EQ(paramTable[id].defaultNormalized(), p.values_[id]);
  EXPECT_TRUE(p.shapes_.empty() && p.controls_.empty() && p.texts_.empty());
}

TEST(PanelReader, KnobTokensBeyondTheEighthGiveTheAlternatePair) {
  // The keyword counts as a token, so this line has eight. An alternate without the switch that
  // selects it is dropped rather than half set; the ninth token completes the pair.
  Panel eight = readPanel("panel 100 50\nknob seqRate 1 2 3 4 #ff000000 seqRateSync\n");
  EXPECT_EQ(kNoParam, eight.controls_[0].altParam);
  Panel nine = readPanel("panel 100 50\nknob seqRate 1 2 3 4 #ff000000 seqRateSync seqSync\n");
  EXPECT_EQ(seqRateSync, nine.controls_[0].altParam);
  EXPECT_EQ(seqSync, nine.controls_[0].switchParam);
}

TEST(PanelReader, QuotedTokens) {
  // In order: escaped quotes inside a token, a quote left open, an empty token, a backslash at the
  // very end, and a quoted token with the next one right behind it.
  Panel p = readPanel(
      "panel 100 50\n"
      "text 1 2 3 inter500 start #ff000000 0 \"a\\\"b\\\"\"\n"
      "text 1 2 3 inter500 start #ff000000 0 \"never closed  here\n"
      "text 1 2 3 inter500 start #ff000000 0 \"\"\n"
      "text 1 2 3 inter500 start #ff000000 0 \"tail\\\n"
      "text 1 2 3 \"inter500\"\"start\" #ff000000 0 x\n");
  ASSERT_EQ(5u, p.texts_.size());
  EXPECT_EQ("a\"b\"", p.texts_[0].text);
  // An open quote runs to the end of its line, keeping both spaces, and does not reach into the
  // next entry.
  EXPECT_EQ("never closed  here", p.texts_[1].text);
  EXPECT_EQ("", p.texts_[2].text);
  // The backslash has no character after it to escape, so it stays in the text.
  EXPECT_EQ("tail\\", p.texts_[3].text);
  EXPECT_EQ(0, p.texts_[4].align);  // "start" after a quoted token without a space
}

TEST(PanelReader, BackgroundRule) {
  // A rectangle sets the background when it starts at 0, 0, spans the full panel width and has no
  // visible stroke. The height does not matter: 44 is enough. A stroke of #00000000 counts as
  // none, and a fill of none gives a transparent background of 0.
  struct Case {
    const char* rect;
    uint32_t background;
  } cases[] = {
      {"rect 0 0 1180 44 0 #ff112233 none 0", 0xFF112233u},
      {"rect 0 0 1000 44 0 #ff112233 none 0", 0xFFF3F0E8u},
      {"rect 0 0 1180 44 0 #ff112233 #ff000000 1", 0xFFF3F0E8u},
      {"rect 0 0 1180 44 0 #ff112233 #00000000 1", 0xFF112233u},
      {"rect 0 0 1180 760 0 none none 0", 0u},
      {"rect 0 1 1180 760 0 #ff112233 none 0", 0xFFF3F0E8u},
  };
  for (const Case& c : cases) {
    Panel p = readPanel(kPanel + c.rect + "\n");
    EXPECT_EQ(c.background, p.background_) << c.rect;
    // The rectangle stays in the list of shapes whether or not it also sets the background.
    EXPECT_EQ(1u, p.shapes_.size());
  }
}

TEST(PanelReader, ColoursReadHexDigitsAsFarAsTheyGo) {
  // The fill has the full nine characters and so passes the length check; the conversion then
  // stops at the first z and leaves 0xFF14. Upper and lower case digits read alike.
  Panel p = readPanel(kPanel + "circle 1 2 3 #ff14zzzz #FFAAbbCC 1\n");
  EXPECT_EQ(0xFF14u, p.shapes_[0].fill);
  EXPECT_EQ(0xFFAABBCCu, p.shapes_[0].stroke);
}

TEST(PanelReader, LocalKeysFirstRegistrationWins) {
  Panel p = readPanel(kPanel +
                      "label @shared up 1 2 3 start #ff000000 \"A\"\n"
                      "label @onlyLabel up 1 2 3 start #ff000000 \"A\"\n"
                      "switch @shared 1 2 8 1 up 1 0 0\n"
                      "digit @shared 5 9 1 2 3 4 5 6 7 plex500 middle #ff000000\n"
                      "digit @d 3 9 1 2 3 4 5 6 7 plex500 middle #ff000000\n");
  // The switch registers the key first, with 0, so the later digit's minimum of 5 is not taken
  // over; "d" has no earlier owner and starts at its minimum, 3. Labels only refer to a key and
  // never register one, as onlyLabel shows.
  EXPECT_EQ(0, p.locals_.at("shared"));
  EXPECT_EQ(3, p.locals_.at("d"));
  EXPECT_EQ(0u, p.locals_.count("onlyLabel"));
  EXPECT_EQ(kNoParam, p.labels_[0].param);
  EXPECT_EQ("shared", p.labels_[0].key);
}

TEST(PanelReader, LineCapsAndEntryFields) {
  Panel p = readPanel(kPanel +
                      "line 1 2 3 4 #ff000000 2 round\n"
                      "line 1 2 3 4 #ff000000 2 ROUND\n"
                      "readout osc2Interval interval 100 200 10 plex500 middle #ff000000\n"
                      "hotspot bank 262 11 120 22\n"
                      "sequence 1 2 3 4 5 6 7\n");
  EXPECT_EQ(1, p.shapes_[0].roundCap);
  // The word is compared with its case, so ROUND does not give a round cap.
  EXPECT_EQ(0, p.shapes_[1].roundCap);
  const PanelControl& readout = p.controls_[0];
  // The entry gives the text's baseline and size, while the control needs an area to grab: at size
  // 10 the centre moves up 3.5 from 200 and the radius becomes 14.
  EXPECT_FLOAT_EQ(196.5f, readout.y);
  EXPECT_FLOAT_EQ(14.0f, readout.r);
  // A hotspot is written by its left edge but stored by its centre: 262 + 120 / 2 = 322.
  EXPECT_EQ(322.0f, p.controls_[1].x);
  EXPECT_EQ(1, p.sequence_.present);
  // The numbers for the roll may be left off the end of a sequence entry; its width is then 0.
  EXPECT_EQ(0.0f, p.sequence_.rollW);
}

TEST(PanelReader, ConditionsFollowWhenAndEnd) {
  // Conditions do not nest. "second" replaces "first", a single `end` clears it, and "last" holds
  // to the end of the text without one. Each kind of entry has its own list of conditions, with an
  // empty string for an entry under none.
  Panel p = readPanel(kPanel +
                      "text 1 2 3 inter500 start #ff000000 0 a\n"
                      "when first\nwhen second\n"
                      "text 1 2 3 inter500 start #ff000000 0 b\n"
                      "lamp lamp 1 2 3 #ff000000\n"
                      "end\n"
                      "circle 1 2 3 none none 0\n"
                      "when last\n"
                      "status s 1 2 3 inter500 start #ff000000\n");
  EXPECT_EQ((std::vector<std::string>{"", "second"}), p.textConditions_);
  EXPECT_EQ((std::vector<std::string>{""}), p.shapeConditions_);
  EXPECT_EQ((std::vector<std::string>{"last"}), p.statusConditions_);
}

TEST(PanelReader, CarriageReturnsStayInTheLastTokenButNumbersStillRead) {
  Panel p = readPanel("panel 100 50\r\nrule 1 2 3 4.5\r\n");
  // The token is "4.5" with the carriage return still attached; the conversion stops in front of
  // it.
  EXPECT_EQ(4.5f, p.rules_[0].y2);
}

TEST(PanelReader, NumbersIgnoreTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because the next setlocale call may overwrite the string it returned.
  const std::string saved = previous ? previous : "C";
  // German numbers use a decimal comma, so a conversion that followed the locale would stop at the
  // point and read 100.5 as 100. A system without this locale cannot show the difference, and the
  // test is skipped.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  Panel p = readPanel("panel 100.5 50\nswitch chorus 1 2 3 1 up 1.5 0 0\n");
  // The locale belongs to the whole process, so it is put back before anything is checked, for the
  // tests that run afterwards.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(100.5f, p.width_);
  EXPECT_EQ(1.5, p.controls_[0].positions[0].value);
}
