// The bank list and the naming box: row geometry and hit testing (the group gap, the second
// column, inclusive left edges), what is drawn where (box, rule, highlight, caret, hint), what
// the about box hides, panels without the anchors, the overlays above the window's ring layer,
// and panel_render drawing both from a given banks folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "BanksFolder.h"
#include "presetter/BankStore.h"
#include "tests/window/WindowRig.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Resources.h"
#include "ui/panel/Panel.h"

using namespace vessin;
using namespace vessin::ui;
using vessin::testing::BanksFolder;
using vessin::testing::WindowRig;

namespace {

constexpr float kScale = 2;
constexpr uint32_t kInk = 0xFF141414u, kWhite = 0xFFFFFFFFu, kHighlight = 0xFFE4DFD3u;

bool dark(uint32_t argb) { return (argb >> 24) == 0xFF && (argb & 0xFF) < 0x80; }

// The overlays of a panel drawn alone on a transparent canvas at scale 2.
struct Drawn {
  Panel panel;
  Canvas canvas;
  explicit Drawn(std::string_view description)
      : panel(description, embeddedFonts()),
        canvas(static_cast<int>(panel.width_ * kScale), static_cast<int>(panel.height_ * kScale)) {
    canvas.setScale(kScale);
  }
  void draw() { panel.drawOverlays(canvas); }
  uint32_t at(float x, float y) const {
    return canvas.pixel(static_cast<int>(x * kScale), static_cast<int>(y * kScale));
  }
  // True when some pixel of the logical rectangle is ink-dark.
  bool inkIn(float x0, float y0, float x1, float y1) const {
    for (int y = static_cast<int>(y0 * kScale); y < static_cast<int>(y1 * kScale); ++y) {
      for (int x = static_cast<int>(x0 * kScale); x < static_cast<int>(x1 * kScale); ++x) {
        if (dark(canvas.pixel(x, y))) return true;
      }
    }
    return false;
  }
};

const std::vector<std::string> kSixEntries = {"FACTORY", "ONE", "TWO", "THREE", "FOUR", "NEW BANK..."};

std::vector<std::string> entries(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("BANK " + std::to_string(i));
  return names;
}

}  // namespace

TEST(BankList, OneColumnWithTheSecondGroupSetApart) {
  Drawn d(panelDescription(0));
  d.panel.showBankList(kSixEntries, 0, 5);
  float x = 0, y = 0;
  for (int32_t i = 0; i < 5; ++i) {
    d.panel.bankListRow(i, x, y);
    EXPECT_EQ(x, 262.0f);
    EXPECT_EQ(y, 60.0f + 22.0f * static_cast<float>(i)) << i;  // top 37 + 8 + 15
  }
  d.panel.bankListRow(5, x, y);
  EXPECT_EQ(y, 148.0f + 28.0f);  // 22 + 6 below the fifth

  d.draw();
  // Box (262, 37) 150 wide, 6 rows: 6 * 22 + 16 high; outlined on its edges.
  EXPECT_EQ(d.at(405, 181), kWhite);
  EXPECT_EQ(d.at(262, 120), kInk);
  EXPECT_EQ(d.at(412, 120), kInk);
  EXPECT_EQ(d.at(300, 185), kInk);
  EXPECT_EQ(d.at(414, 120), 0u);
  EXPECT_EQ(d.at(300, 187), 0u);
  // The rule 19.5 above the sixth baseline, 138 long from x + 6.
  EXPECT_EQ(d.at(300, 156.5f), kInk);
  EXPECT_EQ(d.at(266, 156.5f), kWhite);
  EXPECT_EQ(d.at(407, 156.5f), kWhite);
  // The selected entry, even FACTORY at index 0, on the highlight.
  EXPECT_EQ(d.at(400, 46), kHighlight);
  EXPECT_EQ(d.at(400, 68), kWhite);
  EXPECT_TRUE(d.inkIn(272, 48, 330, 60));  // its name from x + 10
  EXPECT_TRUE(d.inkIn(272, 164, 360, 176));
}

TEST(BankList, HitTesting) {
  Panel panel(panelDescription(0), embeddedFonts());
  EXPECT_EQ(panel.bankListHit(300, 60), -1);  // no entries
  panel.showBankList(kSixEntries, 0, 5);
  struct Case {
    float x, y;
    int32_t row;
  };
  for (const Case& c : {Case{262, 60, 0},       // the left edge belongs to the row
                        Case{261.9f, 60, -1},   // one step left of the list
                        Case{261, 60, -1},
                        Case{411.9f, 60, 0},
                        Case{412, 60, -1},      // the right edge does not
                        Case{300, 45, 0},       // 15 above the baseline
                        Case{300, 44.9f, -1},
                        Case{300, 66.9f, 0},
                        Case{300, 67, 1},       // 7 below is the next row
                        Case{300, 154.9f, 4},
                        Case{300, 155, -1},     // the 6-pixel gap before the second group
                        Case{300, 160.9f, -1},
                        Case{300, 161, 5},
                        Case{300, 182.9f, 5},
                        Case{300, 183, -1}}) {
    EXPECT_EQ(panel.bankListHit(c.x, c.y), c.row) << c.x << ", " << c.y;
  }
}

TEST(BankList, FourteenRowsPerColumnInBothLayouts) {
  for (int layout : {0, 1}) {
    Drawn d(panelDescription(layout));
    // Group start 14: "NEW BANK..." opens the second column 6 below its top row, without a rule.
    std::vector<std::string> names = entries(14);
    names.emplace_back("NEW BANK...");
    d.panel.showBankList(names, 3, 14);
    float x = 0, y = 0;
    d.panel.bankListRow(13, x, y);
    EXPECT_EQ(y, 60.0f + 22 * 13) << layout;
    d.panel.bankListRow(14, x, y);
    EXPECT_EQ(x, 412.0f) << layout;
    EXPECT_EQ(y, 66.0f) << layout;
    EXPECT_EQ(d.panel.bankListHit(412, 66), 14) << layout;
    EXPECT_EQ(d.panel.bankListHit(411.9f, 66), 0) << layout;
    d.draw();
    EXPECT_EQ(d.at(500, 46.5f), kWhite) << layout;  // no rule above it
    EXPECT_EQ(d.at(560, 300), kWhite) << layout;   // two columns wide, 14 rows high
    EXPECT_EQ(d.at(562, 300), kInk) << layout;
    EXPECT_EQ(d.at(300, 37 + 14 * 22 + 16), kInk) << layout;
    EXPECT_EQ(d.at(400, 60 + 3 * 22 - 14), kHighlight) << layout;
    // Group start 20 in the second column: its rule is drawn there.
    names = entries(20);
    names.emplace_back("NEW BANK...");
    d.panel.showBankList(names, -1, 20);
    d.panel.bankListRow(20, x, y);
    EXPECT_EQ(y, 60.0f + 22 * 6 + 6) << layout;
    d.draw();
    EXPECT_EQ(d.at(450, y - 19.5f), kInk) << layout;
  }
}

TEST(BankList, WithoutAnchorsTheListStartsAtTheOriginAndNoNamingBoxIsDrawn) {
  Drawn d("panel 400 300\n");
  d.panel.showBankList({"FACTORY", "NEW BANK..."}, 0, 1);
  float x = 0, y = 0;
  d.panel.bankListRow(0, x, y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 4.0f + 23);
  d.panel.bankListOpen_ = 0;
  d.panel.setNameEntry(true, "NAME", "HINT");
  d.draw();
  EXPECT_FALSE(d.inkIn(0, 0, 400, 300));
  EXPECT_EQ(d.at(100, 20), 0u);
}

TEST(NamingBox, BoxTextCaretAndHint) {
  Drawn d(panelDescription(0));
  d.panel.setNameEntry(true, "", "ENTER STORES \xC2\xB7 ESC CANCELS");
  d.draw();
  // (426, 11) to (576, 33), level with the bank box.
  EXPECT_EQ(d.at(500, 13), kWhite);
  EXPECT_EQ(d.at(426, 22), kInk);
  EXPECT_EQ(d.at(576, 22), kInk);
  EXPECT_EQ(d.at(424, 22), 0u);
  // With no text the caret stands at x 435, 1 right of the text start, from y 14 to 30.
  EXPECT_EQ(d.at(435.5f, 20), kInk);
  EXPECT_EQ(d.at(434.5f, 20), kWhite);
  EXPECT_EQ(d.at(437.5f, 20), kWhite);
  EXPECT_EQ(d.at(435.5f, 31), kWhite);
  EXPECT_TRUE(d.inkIn(586, 18, 760, 28));  // the hint from x 586

  // With text, the caret moves 1 pixel past the text's measured width.
  Drawn t(panelDescription(0));
  t.panel.setNameEntry(true, "WW", "");
  const float w = t.panel.font(4, 12).advance("WW", kScale);
  ASSERT_GT(w, 10.0f);
  EXPECT_EQ(t.panel.font(4, 12).advance("WW", 0.0f), t.panel.font(4, 12).advance("WW", 1.0f))
      << "a scale of 0 measures as 1";
  t.draw();
  EXPECT_TRUE(t.inkIn(434, 16, 434 + w, 28));
  EXPECT_EQ(t.at(434 + w + 1.8f, 20), kInk);
  EXPECT_EQ(t.at(434 + w + 3.2f, 20), kWhite);
  EXPECT_FALSE(t.inkIn(586, 18, 760, 28));
}

TEST(NamingBox, TheAboutBoxHidesTheListButNotTheNamingBox) {
  Drawn d(panelDescription(0));
  d.panel.showBankList(kSixEntries, 0, 5);
  d.panel.setNameEntry(true, "", "");
  d.panel.showAbout("1.0.0", nullptr, 0);
  d.draw();
  EXPECT_EQ(d.at(300, 181), 0u);  // beside the card, where the list's box would be
  EXPECT_EQ(d.at(400, 46), 0u);
  EXPECT_EQ(d.at(500, 13), kWhite);
  EXPECT_EQ(d.at(500, 300), kWhite);  // the about card
}

TEST(BankList, DrawnAboveTheRingLayerInTheWindow) {
  BanksFolder banks;
  WindowRig rig(WindowState{1, 1.5f});
  rig.click(322 * 1.5f, 22 * 1.5f);
  ASSERT_EQ(rig.window->panel().bankListOpen_, 1);
  rig.os->renderFrame();
  const auto at = [&](float x, float y) {
    return rig.os->pixel(static_cast<int>(x * 1.5f), static_cast<int>(y * 1.5f));
  };
  EXPECT_EQ(at(400, 46), kHighlight);
  EXPECT_EQ(at(405, 75), kWhite);
  // The layer redrawn alone (the live ring moving) keeps the list on top.
  rig.os->requestLayerRedraw();
  rig.os->renderFrame();
  EXPECT_EQ(at(400, 46), kHighlight);
  // A press closes it; the next frame shows the panel again.
  rig.click(1000, 600);
  rig.os->renderFrame();
  EXPECT_NE(at(400, 46), kHighlight);
}

TEST(PanelRender, DrawsTheBankListAndTheNamingBoxFromAGivenBanksFolder) {
  BanksFolder banks;
  banks.addBank("MY SOUNDS");
  const auto before = std::distance(std::filesystem::directory_iterator(banks.path()),
                                    std::filesystem::directory_iterator());
  for (const char* scenario : {"banks", "naming"}) {
    const std::string out = ::testing::TempDir() + std::to_string(getpid()) + "_scenario_" + scenario + ".png";
    const std::string command = std::string(VESSIN_PANEL_RENDER) + " --layout standard --scale 1 --out " + out +
                                " --scenario " + scenario + " --banks '" + banks.path().string() + "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << scenario;
    std::string png;
    ASSERT_TRUE(readFileText(out, png)) << scenario;
    std::filesystem::remove(out);
    const auto image = Image::fromPng(reinterpret_cast<const unsigned char*>(png.data()), static_cast<int32_t>(png.size()));
    ASSERT_NE(image, nullptr) << scenario;
    Canvas canvas(image->width(), image->height());
    canvas.image(*image, 0, 0, static_cast<float>(image->width()), static_cast<float>(image->height()));
    if (std::string(scenario) == "banks") {
      // FACTORY highlighted; three rows with the folder's bank: the box reaches 37 + 3 * 22 + 16.
      EXPECT_EQ(canvas.pixel(400, 46), kHighlight);
      EXPECT_EQ(canvas.pixel(400, 68), kWhite);
      EXPECT_EQ(canvas.pixel(400, 116), kWhite);
      EXPECT_TRUE(dark(canvas.pixel(400, 119)));  // the outline, 0.8 of this pixel at scale 1
    } else {
      // The naming box, its text typed into the folder's bank.
      EXPECT_EQ(canvas.pixel(560, 13), kWhite);
      EXPECT_TRUE(dark(canvas.pixel(426, 22)));
    }
  }
  // The scenarios write nothing into the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(banks.path()), std::filesystem::directory_iterator()),
            before);
  const std::string bad =
      std::string(VESSIN_PANEL_RENDER) + " --layout standard --scale 1 --out x.png --banks /tmp 2> /dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
}
