// The about box: its card's place in both layouts, its ten texts, the version's right edge, the
// centred hint and a card without logo bytes; and panel_render's window scenarios.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ui/canvas/Canvas.h"
#include "ui/canvas/Resources.h"
#include "ui/panel/Panel.h"

using namespace vessin::ui;

namespace {

constexpr float kScale = 2;

// The card drawn alone on a transparent canvas.
struct AboutRig {
  Panel panel;
  Canvas canvas{static_cast<int>(1180 * kScale), static_cast<int>(760 * kScale)};
  explicit AboutRig(int layout) : panel(panelDescription(layout), embeddedFonts()) {
    canvas.setScale(kScale);
    panel.showAbout("1.0.0", nullptr, 0);
    panel.drawOverlays(canvas);
  }
  uint32_t at(float x, float y) const { return canvas.pixel(static_cast<int>(x * kScale), static_cast<int>(y * kScale)); }
  // The leftmost and rightmost logical x of ink-dark pixels in a band of rows.
  void inkExtent(float y0, float y1, float x0, float x1, float& left, float& right) const {
    left = 1e9f, right = -1e9f;
    for (int y = static_cast<int>(y0 * kScale); y < static_cast<int>(y1 * kScale); ++y) {
      for (int x = static_cast<int>(x0 * kScale); x < static_cast<int>(x1 * kScale); ++x) {
        const uint32_t p = canvas.pixel(x, y);
        if ((p & 0xFF) < 0xC0 && (p >> 24) == 0xFF) {
          left = std::min(left, x / kScale);
          right = std::max(right, (x + 1) / kScale);
        }
      }
    }
  }
};

}  // namespace

TEST(AboutBox, CardSpansTheMiddleInBothLayouts) {
  for (int layout : {0, 1}) {
    AboutRig rig(layout);
    EXPECT_EQ(rig.at(383, 173), 0xFFFFFFFFu) << layout;
    EXPECT_EQ(rig.at(797, 459), 0xFFFFFFFFu) << layout;
    EXPECT_EQ(rig.at(380, 300), 0xFF141414u) << layout;  // the outline on the card's edge
    EXPECT_EQ(rig.at(800, 300) >> 24, 0xFFu) << layout;
    EXPECT_EQ(rig.at(378, 300), 0u) << layout;  // nothing outside
    EXPECT_EQ(rig.at(590, 464), 0u) << layout;
    // The hint is centred on the panel's centre; the version ends 24 pixels inside the card.
    float left = 0, right = 0;
    rig.inkExtent(433, 444, 390, 790, left, right);
    EXPECT_NEAR((left + right) / 2, 590, 1.5) << layout;
    rig.inkExtent(203, 214, 600, 790, left, right);
    EXPECT_LE(right, 776.5f) << layout;
    EXPECT_GE(right, 773.0f) << layout;
    // Without logo bytes the logo's place stays white.
    rig.inkExtent(336, 377, 404, 468, left, right);
    EXPECT_GT(left, right) << layout;
  }
}

TEST(AboutBox, TenTexts) {
  AboutRig rig(0);
  const std::vector<TextItem> texts = rig.panel.aboutTexts();
  ASSERT_EQ(texts.size(), 10u);
  EXPECT_EQ(texts[0].text, "VESSIN");
  EXPECT_EQ(texts[0].letterSpacing, 1);
  EXPECT_EQ(texts[1].text, "kova");
  EXPECT_EQ(texts[2].text, "VERSION 1.0.0");
  EXPECT_FLOAT_EQ(texts[2].x, 776);
  EXPECT_EQ(texts[2].align, 2);
  EXPECT_EQ(texts[3].text, "VESSIN AUDIO");
  EXPECT_EQ(texts[4].text, "https://vessin.audio");
  EXPECT_EQ(texts[7].text, "VST\u00AE is a registered trademark of");
  EXPECT_FLOAT_EQ(texts[7].x, 404 + 78);
  EXPECT_EQ(texts[8].text, "Steinberg Media Technologies GmbH.");
  EXPECT_EQ(texts[9].text, "CLICK ANYWHERE TO CLOSE");
  EXPECT_FLOAT_EQ(texts[9].x, 590);
  EXPECT_EQ(texts[9].colour, 0xFF4A4844u);
}

TEST(PanelRender, DrawsEveryWindowScenario) {
  for (const char* scenario : {"playing", "pocket", "recording", "step", "about"}) {
    const std::string out = ::testing::TempDir() + std::to_string(getpid()) + "_scenario_" + scenario + ".png";
    const std::string command = std::string(VESSIN_PANEL_RENDER) + " --layout compact --scale 1.25 --out " + out +
                                " --scenario " + scenario + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << scenario;
    FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr) << scenario;
    std::fclose(f);
    std::remove(out.c_str());
  }
  const std::string bad = std::string(VESSIN_PANEL_RENDER) + " --layout standard --scale 1 --out x.png --scenario nope 2> /dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
}
