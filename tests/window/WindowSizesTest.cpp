// The window's size arithmetic: the layouts' base sizes, WindowState::pixelSize and fitSize.
#include "ui/window/WindowSizes.h"

#include <gtest/gtest.h>

#include <limits>

#include "ui/window/WindowState.h"

using namespace vessin::ui;

TEST(WindowSizes, LayoutBaseSizesComeFromTheDescriptions) {
  EXPECT_FLOAT_EQ(layoutBaseSize(0).width, 1180);
  EXPECT_FLOAT_EQ(layoutBaseSize(0).height, 760);
  EXPECT_FLOAT_EQ(layoutBaseSize(1).width, 1180);
  EXPECT_FLOAT_EQ(layoutBaseSize(1).height, 620);
  EXPECT_FLOAT_EQ(layoutBaseSize(7).height, 760);
  EXPECT_FLOAT_EQ(systemScale(), 1.0f);  // headless
}

TEST(WindowSizes, PixelSize) {
  const struct {
    WindowState state;
    float display;
    int32_t width, height;
  } cases[] = {
      {{0, 1.25f}, 1.5f, 2213, 1425},  // 1180 x 1.25 x 1.5 = 2212.5 rounds away from zero
      {{0, 1.0f}, 1.0f, 1180, 760},
      {{1, 1.5f}, 1.0f, 1770, 930},
      {{1, 1.0f}, 2.0f, 2360, 1240},
      {{0, 1.0f}, std::numeric_limits<float>::quiet_NaN(), 0, 0},
      {{0, 1.0f}, 1e30f, 0, 0},  // does not fit
  };
  for (const auto& c : cases) {
    int32_t w = -1, h = -1;
    c.state.pixelSize(c.display, w, h);
    EXPECT_EQ(w, c.width) << c.state.scale_ << " " << c.display;
    EXPECT_EQ(h, c.height) << c.state.scale_ << " " << c.display;
  }
}

TEST(WindowSizes, FitSizeFollowsTheDimensionTheHostChanged) {
  const struct {
    WindowState state;
    int32_t inW, inH, outW, outH;
  } cases[] = {
      {{0, 1.0f}, 1770, 760, 1770, 1140},  // the width's candidate 1.5 is farther from 1.0
      {{0, 1.0f}, 1300, 900, 1397, 900},   // the height's, about 1.184
      {{0, 1.2f}, 1000, 700, 1180, 760},   // candidates below 1.0 clamp to 1.0
      {{0, 1.0f}, 5000, 5000, 1770, 1140}, // and above 1.5 to 1.5
      {{1, 1.0f}, 1180, 700, 1332, 700},   // compact: 700 / 620
      {{0, 1.0f}, 0, 0, 1180, 760},
  };
  for (const auto& c : cases) {
    int32_t w = c.inW, h = c.inH;
    c.state.fitSize(1.0f, w, h);
    EXPECT_EQ(w, c.outW) << c.inW << "x" << c.inH;
    EXPECT_EQ(h, c.outH) << c.inW << "x" << c.inH;
  }
  WindowState s{0, 1.0f};
  int32_t w = 2655, h = 1140;  // at display scale 1.5: 1770 x 1.5 = 2655 is scale 1.5
  s.fitSize(1.5f, w, h);
  EXPECT_EQ(w, 2655);
  EXPECT_EQ(h, 1710);
  EXPECT_EQ(s, (WindowState{0, 1.0f}));  // the state itself does not change
}
