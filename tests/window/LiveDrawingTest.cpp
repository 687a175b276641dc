// The ring, roll and state icon drawing checked by pixels: a standard panel's drawRing on a
// transparent canvas at scale 4 (so that strokes of a logical pixel cover whole device pixels),
// and the layer's place under the overlays in a whole window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "WindowRig.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Resources.h"
#include "ui/panel/Panel.h"

using namespace vessin;
using namespace vessin::ui;

namespace {

constexpr float kScale = 4;
constexpr double kPi = 3.14159265358979323846;

struct RingRig {
  Panel panel{panelDescription(0), embeddedFonts()};
  Canvas canvas{static_cast<int>(1180 * kScale), static_cast<int>(760 * kScale)};
  float cx = panel.sequence_.ringX, cy = panel.sequence_.ringY, R = panel.sequence_.ringR;

  RingRig() { canvas.setScale(kScale); }
  void draw(const LiveView& v) {
    panel.liveView_ = v;
    panel.drawRing(canvas);
  }
  uint32_t at(float x, float y) const {
    return canvas.pixel(static_cast<int>(std::floor(x * kScale)), static_cast<int>(std::floor(y * kScale)));
  }
  // The pixel at a turn (0 at 12 o'clock, clockwise) and a radius.
  uint32_t atTurn(double turn, float r) const {
    const double a = turn * 2 * kPi;
    return at(cx + r * static_cast<float>(std::sin(a)), cy - r * static_cast<float>(std::cos(a)));
  }
};

uint32_t alpha(uint32_t argb) { return argb >> 24; }

// Colours read back from premultiplied pixels: the alpha exact, each colour byte near the drawn
// one (the round trip through premultiplication loses up to 255 / alpha at low alpha).
::testing::AssertionResult isColour(uint32_t pixel, uint32_t expected) {
  bool same = alpha(pixel) == alpha(expected);
  const int tolerance = alpha(expected) != 0 ? 1 + 255 / static_cast<int>(alpha(expected)) : 0;
  for (int shift = 0; shift < 24 && alpha(expected) != 0; shift += 8) {
    same = same && std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) <=
                       tolerance;
  }
  if (alpha(expected) == 0) same = pixel == 0;
  if (same) return ::testing::AssertionSuccess();
  char text[64];
  std::snprintf(text, sizeof text, "pixel %08X, expected %08X", pixel, expected);
  return ::testing::AssertionFailure() << text;
}

LiveView takeRing(bool playing) {
  LiveView v;
  v.playing_ = playing ? 1 : 0;
  for (int i = 0; i < 16; ++i) v.ticks_.push_back({i / 16.0f, i == 0 ? 2 : (i % 4 == 0 ? 1 : 0)});
  v.ringNotes_.push_back({0.5f, 0.25f, 0.5f, 0.0f});
  return v;
}

}  // namespace

TEST(LiveDrawing, TakeRingIsFaintUntilItPlays) {
  for (bool playing : {false, true}) {
    RingRig rig;
    rig.draw(takeRing(playing));
    const uint32_t a = playing ? 255 : 89;
    EXPECT_TRUE(isColour(rig.atTurn(0.1, 0.94f * rig.R), (a << 24) | 0x141414u)) << playing;  // outline
    EXPECT_TRUE(isColour(rig.atTurn(0.1, 0.58f * rig.R), (a << 24) | 0x141414u)) << playing;  // inner circle
    EXPECT_TRUE(isColour(rig.atTurn(0.25, 0.97f * rig.R), (a << 24) | 0x141414u)) << playing; // a beat tick
    // The note: radius (0.62 + 0.28 x 0.5) R, in the middle of its shortened sweep.
    EXPECT_TRUE(isColour(rig.atTurn(0.5 + (90 - 4) / 2.0 / 360, 0.76f * rig.R), (a << 24) | 0x33409Au)) << playing;
    EXPECT_EQ(rig.atTurn(0.25, 0.76f * rig.R), 0u);  // nothing where there is no note
  }
}

TEST(LiveDrawing, RecordingRingAndArmedRing) {
  RingRig rec;
  LiveView v = takeRing(false);
  v.mode_ = 2;
  v.recordTurn_ = 0.25f;
  rec.draw(v);
  EXPECT_TRUE(isColour(rec.atTurn(0.1, 0.94f * rec.R), 0xFFDC3858u));                 // red, thicker, opaque
  EXPECT_TRUE(isColour(rec.atTurn(0.1, 0.94f * rec.R + 0.9f), 0xFFDC3858u));
  EXPECT_TRUE(isColour(rec.atTurn(0.1, 0.58f * rec.R), 0x59141414u));                 // the rest at 89
  EXPECT_TRUE(isColour(rec.atTurn(0.5 + 43 / 360.0, 0.76f * rec.R), 0xFF33409Au));    // notes opaque
  EXPECT_TRUE(isColour(rec.atTurn(0.25, 0.6f * rec.R), 0xFFDC3858u));                 // the record hand

  RingRig armed;
  LiveView a;
  a.mode_ = 1;
  for (int i = 0; i < 16; ++i) a.ticks_.push_back({i / 16.0f, 0});
  armed.draw(a);
  EXPECT_TRUE(isColour(armed.at(armed.cx, armed.cy - 0.94f * armed.R + 3), 0xFFDC3858u));  // the start dot
  EXPECT_EQ(alpha(armed.atTurn(0.25, 0.6f * armed.R)), 0u);                    // no hands
  int red = 0, gaps = 0;  // the dashed circle: red dashes with gaps along it
  for (int i = 0; i < 720; ++i) {
    const uint32_t p = armed.atTurn(0.1 + i / 720.0 * 0.3, 0.94f * armed.R);
    if (p == 0xFFDC3858u) ++red;
    if (alpha(p) < 200) ++gaps;
  }
  EXPECT_GT(red, 300);
  EXPECT_GT(gaps, 200);
}

TEST(LiveDrawing, NoteSweepsAreShortenedAndNeverVanish) {
  RingRig rig;
  LiveView v = takeRing(true);
  v.ringNotes_ = {{0.0f, 1.0f, 0.0f, 0.0f}, {0.3f, 0.0f, 1.0f, 0.0f}};  // a whole cycle, and no length
  rig.draw(v);
  const float rFull = 0.62f * rig.R, rShort = 0.9f * rig.R;
  EXPECT_TRUE(isColour(rig.atTurn(0.5, rFull), 0xFF33409Au));
  EXPECT_EQ(rig.atTurn(-2 / 360.0, rFull), 0u);  // the 4-degree gap before the note's start
  EXPECT_TRUE(isColour(rig.atTurn(0.3 + 0.5 / 360, rShort), 0xFF33409Au));  // a sweep of 1 degree
}

TEST(LiveDrawing, FollowMarksFadeWithAge) {
  RingRig rig;
  LiveView v = takeRing(true);
  v.followMarks_ = {{0.0f, 0.0f, 1, 1.0f}, {0.5f, 0.0f, 1, 0.2f}, {0.25f, 0.0f, 0, 1.0f}};
  rig.draw(v);
  EXPECT_TRUE(isColour(rig.atTurn(0.0, 0.22f * rig.R), 0xFFB87A00u));
  EXPECT_TRUE(isColour(rig.atTurn(0.5, 0.22f * rig.R), 0x33B87A00u));  // 255 x 0.2 = 51
  EXPECT_EQ(rig.atTurn(0.25, 0.22f * rig.R), 0u);          // an unmatched group is an outline
}

TEST(LiveDrawing, PocketMeterShowsTheFollowPocket) {
  for (float pocketMs : {40.0f, 10.0f}) {
    RingRig rig;
    LiveView v = takeRing(true);
    v.pocketShown_ = 1;
    v.pocketMs_ = pocketMs;
    rig.draw(v);
    const float y0 = rig.cy - 1.12f * rig.R, h = 0.78f * rig.R;
    // The pocket's band at alpha 31 (255 x 0.12): 40 ms over the full meter, 10 ms over half a side.
    EXPECT_TRUE(isColour(rig.at(rig.cx + 0.45f * h, y0 + 2), 0x1F141414u)) << pocketMs;
    EXPECT_TRUE(isColour(rig.at(rig.cx - 0.45f * h, y0 + 2), 0x1F141414u)) << pocketMs;
    EXPECT_TRUE(isColour(rig.at(rig.cx + 0.9f * h, y0 + 2), pocketMs == 40 ? 0x1F141414u : 0u)) << pocketMs;
    EXPECT_TRUE(isColour(rig.at(rig.cx + h, y0 - 4), 0xFF141414u));  // the meter's end mark
  }
}

TEST(LiveDrawing, StateIcons) {
  const auto icon = [](int status) {
    auto rig = std::make_unique<RingRig>();
    LiveView v = takeRing(true);
    v.iconShown_ = 1;
    v.followStatus_ = static_cast<uint8_t>(status);
    rig->draw(v);
    return rig;
  };
  auto locked = icon(3);
  const float s = std::max(0.14f * locked->R, 9.0f);
  EXPECT_TRUE(isColour(locked->at(locked->cx, locked->cy), 0xFF141414u));
  auto waiting = icon(1);  // the outline only, blanked inside with the background
  EXPECT_TRUE(isColour(waiting->at(waiting->cx, waiting->cy), 0xFFF3F0E8u));
  EXPECT_TRUE(isColour(waiting->at(waiting->cx + s, waiting->cy), 0xFF141414u));
  auto finding = icon(2);  // the right half
  EXPECT_TRUE(isColour(finding->at(finding->cx + 0.5f * s, finding->cy), 0xFF141414u));
  EXPECT_TRUE(isColour(finding->at(finding->cx - 0.5f * s, finding->cy), 0xFFF3F0E8u));
  auto holding = icon(4);  // two bars cut out of the disc
  EXPECT_TRUE(isColour(holding->at(holding->cx - 0.28f * s, holding->cy), 0xFFF3F0E8u));
  EXPECT_TRUE(isColour(holding->at(holding->cx + 0.28f * s, holding->cy), 0xFFF3F0E8u));
  EXPECT_TRUE(isColour(holding->at(holding->cx, holding->cy), 0xFF141414u));
  auto easing = icon(5);
  EXPECT_TRUE(isColour(easing->at(easing->cx, easing->cy), 0xFF141414u));
  EXPECT_TRUE(isColour(easing->at(easing->cx + 0.7f * s, easing->cy), 0xFFF3F0E8u));
}

TEST(LiveDrawing, HatchCoversOnlyTheGap) {
  RingRig rig;
  LiveView v = takeRing(false);
  v.ringNotes_.clear();
  v.gapStart_ = 0.75f;
  v.gapEnd_ = 1.0f;
  rig.draw(v);
  int inGap = 0, outside = 0;
  for (int i = 0; i < 400; ++i) {
    const float r = (0.62f + 0.3f * static_cast<float>(i % 20) / 20) * rig.R;
    if (isColour(rig.atTurn(0.78 + 0.19 * (i / 20) / 20.0, r), 0x598C877Cu)) ++inGap;
    if (alpha(rig.atTurn(0.28 + 0.19 * (i / 20) / 20.0, r)) != 0) ++outside;
  }
  EXPECT_GT(inGap, 60);
  EXPECT_EQ(outside, 0);
}

TEST(LiveDrawing, StepRoll) {
  RingRig rig;
  const SequenceArea& a = rig.panel.sequence_;
  LiveView v;
  v.mode_ = 3;
  v.columns_ = 32;
  v.rows_ = 24;
  v.lowNote_ = 54;  // row 0 is F#3, a black key
  v.pages_ = 2;
  v.page_ = 0;
  v.cursorColumn_ = 5;
  v.rollNotes_ = {{-2.0f, 4.0f, 56}, {10.0f, 1.0f, 200}};  // begun on an earlier page; out of the rows
  rig.draw(v);
  const float gridTop = a.rollY + 16, gridH = a.rollH - 16, bottom = gridTop + gridH;
  const float cellW = a.rollW / 32, cellH = gridH / 24;
  const auto cell = [&](float column, float row) { return rig.at(a.rollX + column * cellW, bottom - row * cellH); };
  EXPECT_TRUE(isColour(cell(0.5f, 0.5f), 0xFFECE8DEu));  // the black key's row
  EXPECT_TRUE(isColour(cell(0.5f, 1.5f), 0xFFFFFFFFu));  // G3: white
  EXPECT_TRUE(isColour(cell(1.0f, 2.5f), 0xFF33409Au));  // the note cut at the left edge, two columns long
  EXPECT_NE(cell(2.5f, 2.5f), 0xFF33409Au);
  EXPECT_TRUE(isColour(rig.at(a.rollX + 5.5f * cellW, gridTop - 3), 0xFFDC3858u));  // the cursor's outline
  // Page arrows: the left one faint on the first page, the right one solid.
  EXPECT_TRUE(isColour(rig.at(a.rollX + a.rollW - 24, a.rollY + 7), 0x40141414u));
  EXPECT_TRUE(isColour(rig.at(a.rollX + a.rollW - 6, a.rollY + 7), 0xFF141414u));

  RingRig one;
  v.pages_ = 1;
  one.draw(v);
  EXPECT_EQ(one.at(a.rollX + a.rollW - 24, a.rollY + 7), 0u);  // one page: no arrows
  EXPECT_EQ(one.at(a.rollX + a.rollW - 6, a.rollY + 7), 0u);
}

TEST(LiveDrawing, OverlaysLieAboveTheLayer) {
  vessin::testing::WindowRig rig;
  rig.setParam(seqTiming, vessin::testing::kSeqTimingStep);
  rig.os->renderAll();
  // A black-key row of the empty roll (C#4 ... A#4 from note 49) where the about card will lie.
  const auto& v = rig.window->liveModel();
  ASSERT_EQ(v.lowNote_, 49);
  const SequenceArea& a = rig.window->panel().sequence_;
  const float cellH = (a.rollH - 16) / static_cast<float>(v.rows_);
  const float y = a.rollY + a.rollH - 21.5f * cellH;  // row 21: note 70, a black key
  EXPECT_TRUE(isColour(rig.os->pixel(447, static_cast<int>(y)), 0xFFECE8DEu));
  rig.click(1112, 22);  // the about box
  rig.os->renderFrame();
  EXPECT_TRUE(isColour(rig.os->pixel(447, static_cast<int>(y)), 0xFFFFFFFFu));
  rig.click(10, 10);
  rig.os->renderFrame();
  EXPECT_TRUE(isColour(rig.os->pixel(447, static_cast<int>(y)), 0xFFECE8DEu));
}
