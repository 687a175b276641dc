// The panel painter, checked by pixels of small descriptions drawn off-screen, and the render
// tool's window sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "PanelTestSupport.h"

using namespace vessin;
using namespace vessin::ui;
using vessin::ui::test::readPanel;

namespace {

constexpr uint32_t kBackground = 0xFF336699u;

// Reads a description and pairs the panel with a canvas, by default of the same 200 x 100 size as
// most panels here, so that panel coordinates are pixel coordinates. Nothing is drawn until draw()
// is called, which lets a test set values first.
struct Drawn {
  Panel panel;
  Canvas canvas;
  explicit Drawn(const std::string& text, int w = 200, int h = 100) : panel(readPanel(text)), canvas(w, h) {}
  void draw() { panel.draw(canvas); }
  // Fractions are cut off, so a computed point such as (61, 30.9) reads pixel (61, 30).
  uint32_t at(float x, float y) const { return canvas.pixel(static_cast<int>(x), static_cast<int>(y)); }
  // Counts dark pixels in a rectangle that leaves out x1 and y1. The three colour bytes are
  // compared as one number, which red dominates; that suits near-black text on white but would not
  // judge the brightness of coloured ink.
  int inkIn(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += (canvas.pixel(x, y) & 0x00FFFFFFu) < 0x808080u ? 1 : 0;
    }
    return n;
  }
  // The first and last rows with ink between x0 and x1 (-1 when there is none).
  void inkRows(int x0, int x1, int& top, int& bottom) const {
    top = bottom = -1;
    for (int y = 0; y < canvas.pixelHeight(); ++y) {
      if (inkIn(x0, y, x1, y + 1) > 0) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
  }
};

}  // namespace

TEST(PanelPainter, BackgroundAndKnobPointersAtTheirDefaultAngles) {
  Drawn d("panel 200 100\nrect 0 0 200 100 0 #ff336699 none 0\n"
          "knob outputLevel 50 50 40 6 #ffffffff\n"
          "knob glideTime 150 50 40 6 #ffffffff\n");
  d.draw();
  EXPECT_EQ(kBackground, d.at(5, 5));
  // Output Level's default 0 dB is normalised 60/96 = 0.625: 240 x 0.625 - 120 = 30 degrees.
  EXPECT_EQ(0xFFFFFFFFu, d.at(50 + 22 * 0.5f, 50 - 22 * 0.866f));
  // The mirrored point has to stay background, which pins the pointer to its side. The points lie
  // 22 from the centre, about half way along a radius of 40.
  EXPECT_EQ(kBackground, d.at(50 - 22 * 0.5f, 50 - 22 * 0.866f));
  EXPECT_EQ(kBackground, d.at(50, 50));  // the pointer starts at 0.2 r
  // Glide's default is its minimum, shown reversed: +120 degrees.
  EXPECT_EQ(0xFFFFFFFFu, d.at(150 + 22 * 0.866f, 50 + 22 * 0.5f));
  EXPECT_EQ(kBackground, d.at(150 - 22 * 0.866f, 50 + 22 * 0.5f));
}

TEST(PanelPainter, DimAndHiddenEntries) {
  Drawn d("panel 200 100\nrect 0 0 200 100 0 none none 0\n"
          "when dim:seqSync=0\n"
          "rect 10 10 40 40 0 #ff0000ff none 0\n"
          "knob outputLevel 120 50 40 6 #ffffffff\n"
          "end\n"
          "when step\nrect 60 60 30 30 0 #ff00ff00 none 0\nend\n"
          "switch osc1Octave 170 50 8 1 side 0 170 70\n");
  // A full-size rectangle without a fill makes the background transparent, so the pixels below
  // show the alpha of the entry itself.
  EXPECT_EQ(0u, d.panel.background_);
  d.panel.setValue(seqSync, 0.0);
  d.draw();
  // The dim factor goes into the alpha alone: 0.65 x 255 = 165.75, rounded to 166 or 0xA6, while
  // the blue stays at full value.
  EXPECT_EQ(0xA60000FFu, d.at(30, 30));
  EXPECT_EQ(0xA6u, d.at(120 + 22 * 0.5f, 50 - 22 * 0.866f) >> 24);
  EXPECT_EQ(0u, d.at(75, 75));                // under a condition that does not hold
  EXPECT_EQ(0xFF141414u, d.at(174, 74));      // a switch lever is never dimmed
  Drawn lit("panel 200 100\nrect 0 0 200 100 0 none none 0\n"
            "when dim:seqSync=0\nrect 10 10 40 40 0 #ff0000ff none 0\nend\n"
            "when step\nrect 60 60 30 30 0 #ff00ff00 none 0\nend\n");
  // The opposite state of both conditions: with the switch on the first rectangle has its full
  // alpha, and the text set for "step" brings out the second.
  lit.panel.setValue(seqSync, 1.0);
  lit.panel.setText("step", "on", false);
  lit.draw();
  EXPECT_EQ(0xFF0000FFu, lit.at(30, 30));
  EXPECT_EQ(0xFF00FF00u, lit.at(75, 75));
}

TEST(PanelPainter, SwitchLeverAtItsPosition) {
  Drawn d("panel 200 100\nrect 0 0 200 100 0 #ff336699 none 0\n"
          "switch osc1Octave 100 40 8 3 up 1 96 28 side 0 103 36 down -1 96 44\n");
  d.panel.setValue(osc1Octave, 0.5);
  d.draw();
  // The sampled points lie 4 right of and 4 below each position's coordinates, inside the lever:
  // (103, 36) gives (107, 40) for side and (96, 28) gives (100, 32) for up.
  EXPECT_EQ(0xFF141414u, d.at(107, 40));
  EXPECT_EQ(kBackground, d.at(100, 32));
  d.panel.setValue(osc1Octave, 1.0);
  d.draw();
  EXPECT_EQ(0xFF141414u, d.at(100, 32));
  // Drawing again onto the same canvas has to cover the old lever, which the background rectangle
  // does.
  EXPECT_EQ(kBackground, d.at(107, 40));
  d.panel.controls_[0].positions[0].value = 7;  // a value no position stands for: no lever
  d.draw();
  EXPECT_EQ(kBackground, d.at(100, 32));
}

TEST(PanelPainter, LabelsTurnBoldAtTheirSwitchPosition) {
  const std::string text =
      "panel 200 100\nrect 0 0 200 100 0 #ffffffff none 0\n"
      "switch seqSync 180 50 8 2 up 1 176 38 down 0 176 54\n"
      "label seqSync up 10 60 24 start #ff141414 \"HOST\"\n";
  // Two panels from one text, differing only in the switch, so that any difference in ink comes
  // from the label's face.
  Drawn at(text), away(text);
  at.panel.setValue(seqSync, 1.0);
  away.panel.setValue(seqSync, 0.0);
  at.draw();
  away.draw();
  EXPECT_EQ(2, at.panel.textItems()[0].face);
  EXPECT_EQ(0, away.panel.textItems()[0].face);
  // Bold must leave over a tenth more ink, a margin that a stray anti-aliased pixel cannot reach.
  // The area ends at x = 170, before the switch and its lever.
  EXPECT_GT(at.inkIn(0, 20, 170, 80), away.inkIn(0, 20, 170, 80) * 11 / 10);
}

TEST(PanelPainter, TextSitsOnItsBaselineAndLetterSpacingCentres) {
  Drawn d("panel 200 100\nrect 0 0 200 100 0 #ffffffff none 0\n"
          "text 100 60 40 inter700 middle #ff141414 0 \"T\"\n",
          200, 100);
  d.draw();
  int top = -1, bottom = -1;
  d.inkRows(80, 120, top, bottom);
  // `bottom` is the last inked row, so the edge of the ink is one further down and should meet the
  // baseline at y = 60.
  EXPECT_NEAR(60, bottom + 1, 2);
  EXPECT_NEAR(31, top, 3);  // the cap height of a 40-pixel face is about 29 pixels
  Drawn spaced("panel 400 100\nrect 0 0 400 100 0 #ffffffff none 0\n"
               "text 200 60 20 inter700 middle #ff141414 1 \"VESSIN\"\n",
               400, 100);
  spaced.draw();
  int left = -1, right = -1;
  for (int x = 0; x < 400; ++x) {
    if (spaced.inkIn(x, 30, x + 1, 70) > 0) {
      if (left < 0) left = x;
      right = x;
    }
  }
  // `right` is the last inked column, hence the + 1 for the true middle. Spacing counted after the
  // last letter as well would push the word off centre.
  EXPECT_NEAR(200, (left + right + 1) / 2.0, 2.5);
  // Letter by letter, each character box is justified to its bottom edge: the capitals stand on
  // y as well (the name badge's "VESSIN" sits in the middle of its 27-pixel badge).
  spaced.inkRows(150, 250, top, bottom);
  EXPECT_NEAR(60, bottom + 1, 1);
  EXPECT_NEAR(45.5, top, 1.5);  // the cap height of a 20-pixel face is about 14.5 pixels
}

TEST(PanelPainter, TextBoundsHoldTheInkTheTextRuleDraws) {
  // Each alignment, a descender, a script face and letter spacing, at scales with and without
  // fractional pixel sizes; the measured rectangle holds every inked pixel and is tight around it.
  struct Case {
    const char* text;
    int32_t face, align;
    float size, spacing;
  };
  const Case cases[] = {{"Set SEQUENCER", 1, 0, 10.5f, 0}, {"Hgjy (10)", 0, 1, 13, 0}, {"kova", 5, 2, 17.4f, 0},
                        {"VESSIN", 2, 1, 20, 1}};
  for (float scale : {1.0f, 1.25f, 1.5f}) {
    for (const Case& c : cases) {
      // The panel is never drawn, only the one text item, so the canvas stays transparent
      // elsewhere and alpha alone tells ink from nothing.
      Panel p = readPanel("panel 200 60\n");
      Canvas canvas(static_cast<int>(200 * scale), static_cast<int>(60 * scale));
      // Text is placed in panel units while pixels are read in device units, so the bounds are
      // multiplied by the scale before they are compared. At 1.25 a size of 10.5 becomes 13.125
      // pixels, one of the fractional sizes.
      canvas.setScale(scale);
      const TextItem item{c.text, 100, 40, c.size, c.face, c.align, 0xFF000000u, c.spacing};
      p.drawText(canvas, item, 0xFF000000u);
      const TextBounds b = p.textBounds(canvas, item);
      // Starting values outside any canvas, so the first inked pixel replaces all four. Right and
      // bottom are kept one past the pixel, as edges like those of the bounds.
      int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
      for (int y = 0; y < canvas.pixelHeight(); ++y) {
        for (int x = 0; x < canvas.pixelWidth(); ++x) {
          // Pixels under a quarter of full alpha are taken as the faint rim of anti-aliasing and
          // do not widen the ink.
          if ((canvas.pixel(x, y) >> 24) < 0x40) continue;
          left = std::min(left, x), right = std::max(right, x + 1);
          top = std::min(top, y), bottom = std::max(bottom, y + 1);
        }
      }
      const std::string where = std::string(c.text) + " at scale " + std::to_string(scale);
      // Without any ink the starting values would still be in place and the comparisons below
      // would mean nothing.
      ASSERT_GE(right, 0) << where;
      // Within a device pixel and a bit of anti-aliasing; horizontally the rectangle also covers
      // the side bearings of the pen's advance.
      EXPECT_LE(b.left_ * scale - 1.5f, left) << where;
      EXPECT_GE(b.right_ * scale + 1.5f, right) << where;
      EXPECT_LE(b.top_ * scale - 1.5f, top) << where;
      EXPECT_GE(b.bottom_ * scale + 1.5f, bottom) << where;
      // The checks above would accept a rectangle of any larger size; these hold it close to the
      // ink.
      EXPECT_NEAR(b.top_ * scale, top, 1.5) << where;
      EXPECT_NEAR(b.bottom_ * scale, bottom, 1.5) << where;
      EXPECT_NEAR(b.left_ * scale, left, 3) << where;
      EXPECT_NEAR(b.right_ * scale, right, 3) << where;
    }
  }
}

TEST(PanelPainter, ReadoutsDigitsStatusesAndRingCaptions) {
  Panel p = readPanel(
      "panel 200 100\n"
      "readout osc2Interval interval 10 10 10 plex500 middle #ff000000\n"
      "digit @wide 0 99 1 2 3 4 5 6 7 plex500 middle #ff000000\n"
      "digit @narrow 0 9 1 2 3 4 5 6 7 plex500 middle #ff000000\n"
      "status s 1 2 10 inter600 start #ff000000 12 inter800 #ff00ff00\n"
      "sequence 100 50 40 0 0 0 0\n");
  p.setLocal("wide", 7);
  p.setLocal("narrow", 7);
  const auto texts = [&] {
    std::vector<std::string> out;
    for (const TextItem& t : p.textItems()) out.push_back(t.text);
    return out;
  };
  p.setPlain(osc2Interval, 0, Panel::perform, nullptr);
  // A readout always carries a sign, even at 0. A digit is padded to the width of its maximum, so
  // 7 is "07" up to 99 and "7" up to 9. The status has no text yet and gives no item.
  EXPECT_EQ((std::vector<std::string>{"+0", "07", "7"}), texts());
  p.setPlain(osc2Interval, -12, Panel::perform, nullptr);
  p.setText("s", "note", true);
  EXPECT_EQ((std::vector<std::string>{"-12", "07", "7", "note"}), texts());
  // The `true` passed to setText picks the second style of the entry, here face 3 and green
  // instead of the first face and black.
  EXPECT_EQ(0xFF00FF00u, p.textItems()[3].colour);
  EXPECT_EQ(3, p.textItems()[3].face);
  p.liveView_.mode_ = 2;
  // Bars are rounded to the nearest whole number, and the half goes up: 1.4 gives 1, with the
  // singular word, and 2.5 gives 3.
  p.liveView_.recordedBars_ = 1.4f;
  EXPECT_EQ("1 BAR", texts().back());
  p.liveView_.recordedBars_ = 2.5f;
  EXPECT_EQ("3 BARS", texts().back());
  p.liveView_.mode_ = 0;
  p.liveView_.pocketShown_ = 1;
  // Kept in a variable because both iterators below must come from the same vector. The four
  // captions of the pocket ring are the last items.
  const std::vector<std::string> all = texts();
  EXPECT_EQ((std::vector<std::string>{"-20", "BEHIND", "+20", "AHEAD"}),
            std::vector<std::string>(all.end() - 4, all.end()));
}

TEST(PanelPainter, JoystickAndHeldButton) {
  Drawn d("panel 200 100\nrect 0 0 200 100 0 #ff336699 none 0\n"
          "joystick pitchBend joystickMod joystickCutoff 60 50 5 #ffffffff 5 40\n"
          "button store 160 50 8 #ffffffff\n");
  d.draw();
  EXPECT_EQ(0xFFFFFFFFu, d.at(60, 50));
  EXPECT_EQ(kBackground, d.at(160, 50));
  // Half of the bend range of 5 is half of the travel of 40, so the stick moves 20 right to x =
  // 80; joystickMod at 0.25 lifts it by 10 to y = 40. Its resting place at (60, 50) is background
  // again.
  d.panel.setPlain(pitchBend, 2.5, Panel::perform, nullptr);  // half way to the right
  d.panel.setPlain(joystickMod, 0.25, Panel::perform, nullptr);
  // A store button is painted while the mouse holds it: the same pixel was background before the
  // press.
  d.panel.mouseDown(160, 50, nullptr, 1);
  d.draw();
  EXPECT_EQ(0xFFFFFFFFu, d.at(80, 40));
  EXPECT_EQ(kBackground, d.at(60, 50));
  EXPECT_EQ(0xFFFFFFFFu, d.at(160, 50));
}

namespace {

// The pixel size of a PNG file from its header, or (0, 0).
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
  // Only the first 24 bytes are needed: the 8-byte signature, then the length and name of the IHDR
  // chunk, then the width at byte 16 and the height at byte 20.
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), 24);
  // A missing or shorter file fails the read and gives (0, 0), as do bytes that are not those of a
  // PNG header.
  if (!in || h[1] != 'P' || h[12] != 'I') return {0, 0};
  // PNG stores its numbers with the highest byte first. A width of 1475 is 00 00 05 C3, and 5 x
  // 256 + 195 gives it back. Widening to 32 bits before the shift keeps the top byte out of the
  // sign bit of an int.
  const auto be = [&](int at) {
    return (uint32_t{h[at]} << 24) | (uint32_t{h[at + 1]} << 16) | (uint32_t{h[at + 2]} << 8) | h[at + 3];
  };
  return {be(16), be(20)};
}

}  // namespace

TEST(PanelRenderTool, WritesThePngOfTheWindowsPixelSize) {
  // The expected size is the layout's size times the scale: 1180 x 1.25 = 1475 and 760 x 1.25 =
  // 950, or for compact 1180 x 1.5 = 1770 and 620 x 1.5 = 930.
  const struct {
    const char* layout;
    const char* scale;
    uint32_t w, h;
  } cases[] = {{"standard", "1.25", 1475, 950}, {"compact", "1.5", 1770, 930}, {"standard", "1", 1180, 760}};
  for (const auto& c : cases) {
    // The process id keeps test runs that go on at the same time from writing to one file, and the
    // layout and scale keep the cases apart.
    const std::string out =
        std::string(::testing::TempDir()) + std::to_string(getpid()) + "_panel_" + c.layout + c.scale + ".png";
    const std::string command = std::string(VESSIN_PANEL_RENDER) + " --layout " + c.layout + " --scale " + c.scale +
                                " --out " + out + " > /dev/null";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    EXPECT_EQ(std::make_pair(c.w, c.h), pngSize(out)) << c.layout << " " << c.scale;
    std::remove(out.c_str());
  }
  // An unknown layout name has to end in a non-zero exit status, so that scripts notice it.
  EXPECT_NE(0, std::system((std::string(VESSIN_PANEL_RENDER) + " --layout wide --scale 1 --out x.png 2> /dev/null").c_str()));
}
