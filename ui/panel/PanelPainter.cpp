// The panel painter: one frame drawn from the model, shapes first, then the ring, the controls,
// the lamps, every text, and last the overlays. Painting only reads the model (and fills the
// font cache).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/panel/Panel.h"

namespace vessin::ui {
namespace {

// Fully opaque, since the top byte is the alpha that dimColour scales.
constexpr uint32_t kInk = 0xFF141414u;
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// Halves away from zero, limited to a range that fits an int.
long roundHalfAway(double v) {
  // This test comes first because a NaN passes through clamp unchanged and lround has no defined
  // result for it. Infinities also give 0 here, not the limit.
  if (!std::isfinite(v)) return 0;
  // 2.5 becomes 3 and -2.5 becomes -3. The limit of 1e9 fits even where long has 32 bits.
  return std::lround(std::clamp(v, -1.0e9, 1.0e9));
}

// Draws a control's pointer from 0.2 to 0.88 of its radius. Zero degrees points straight up and
// angles grow clockwise, because y grows downwards and the cosine is subtracted. At 90 degrees the
// sine is 1 and the cosine 0, so the line runs to the right from x + 0.2r to x + 0.88r.
void pointer(Canvas& canvas, const PanelControl& c, double degrees, float dim) {
  const double s = std::sin(degrees * kDegrees), k = std::cos(degrees * kDegrees);
  canvas.setColor(dimColour(c.colour, dim));
  canvas.segment(static_cast<float>(c.x + 0.2 * c.r * s), static_cast<float>(c.y - 0.2 * c.r * k),
                 static_cast<float>(c.x + 0.88 * c.r * s), static_cast<float>(c.y - 0.88 * c.r * k), c.width, false);
}

// The format must hold exactly one conversion for a long, such as %ld; any other type would not
// match the argument passed.
std::string formatInt(const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// Scales only the alpha byte and leaves the colour bytes alone: 0xFF141414 at 0.5 gives 127.5,
// rounded to 128, so 0x80141414. The value 0 stands for no colour and stays 0. The negated test
// also returns the colour unchanged when dim is NaN.
uint32_t dimColour(uint32_t argb, float dim) {
  if (argb == 0 || !(dim < 1.0f)) return argb;
  const float alpha = static_cast<float>(argb >> 24) * dim;
  const uint32_t a = static_cast<uint32_t>(std::clamp(std::round(alpha), 0.0f, 255.0f));
  return (a << 24) | (argb & 0x00FFFFFFu);
}

// Outlines a box with a band 1.6 wide, centred on its edge. The two rectangles lie 0.8 outside and
// 0.8 inside, and the even-odd rule leaves the inner one empty.
void strokeBox(Canvas& canvas, float x, float y, float w, float h) {
  Path band;
  band.rectangle(x - 0.8f, y - 0.8f, w + 1.6f, h + 1.6f);
  band.rectangle(x + 0.8f, y + 0.8f, w - 1.6f, h - 1.6f);
  band.setFillRule(Path::FillRule::evenOdd);
  canvas.fillPath(band);
}

void Panel::draw(Canvas& canvas) {
  fillBackground(canvas);
  paint(canvas);
  // The items arrive with their conditions checked and any dimming already in their colour, so the
  // colour is passed on as it is.
  for (const TextItem& item : textItems()) drawText(canvas, item, item.colour);
  drawOverlays(canvas);
}

// Shapes and controls each have a condition list filled in step by the reader, so index i must
// mean the same entry in both. A failed condition hides the entry, while a condition that holds
// may still dim it.
void Panel::paint(Canvas& canvas) {
  for (size_t i = 0; i < shapes_.size(); ++i) {
    if (!conditionHolds(shapeConditions_[i])) continue;
    drawShape(canvas, shapes_[i], dimFactor(shapeConditions_[i]));
  }
  // With ringOnLayer_ set, this pass leaves the ring out. Otherwise it has to come here, so that
  // it covers the shapes and stays under the controls.
  if (!ringOnLayer_) drawRing(canvas);
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (!conditionHolds(controlConditions_[i])) continue;
    drawControl(canvas, static_cast<int32_t>(i), controls_[i], dimFactor(controlConditions_[i]));
  }
  for (const PanelLamp& lamp : lamps_) {
    if (!lamp.lit) continue;
    canvas.setColor(lamp.colour);
    canvas.circle(lamp.x, lamp.y, lamp.r);
  }
}

void Panel::drawShape(Canvas& canvas, const PanelShape& s, float dim) {
  const float sw = s.strokeWidth, hw = sw / 2;
  // A colour of 0 means none, so an outline needs both a colour and a width above 0.
  const bool outline = s.stroke != 0 && sw > 0;
  switch (s.kind) {
    case 0:  // rect: a, b, c, d, e = x, y, w, h, corner radius
      if (s.fill != 0) {
        canvas.setColor(dimColour(s.fill, dim));
        if (s.e <= 0) {
          canvas.fill(s.a, s.b, s.c, s.d);
        } else {
          canvas.roundedRectangle(s.a, s.b, s.c, s.d, s.e);
        }
      }
      if (outline) {
        canvas.setColor(dimColour(s.stroke, dim));
        if (s.e <= 0) {
          // The outline straddles the rectangle's edge. With a width of 2, a 20 x 20 box at 10, 10
          // gets an outer rectangle of 22 x 22 at 9, 9 and an inner one of 18 x 18 at 11, 11.
          Path band;
          band.rectangle(s.a - hw, s.b - hw, s.c + sw, s.d + sw);
          band.rectangle(s.a + hw, s.b + hw, s.c - sw, s.d - sw);
          band.setFillRule(Path::FillRule::evenOdd);
          canvas.fillPath(band);
        } else {
          // The radius grows by half the stroke along with the box, which keeps the middle of the
          // stroke on the original corner.
          canvas.roundedRectangleBorder(s.a - hw, s.b - hw, s.c + sw, s.d + sw, s.e + hw, sw);
        }
      }
      break;
    case 1:  // circle: centre a, b, radius c
      if (s.fill != 0) {
        canvas.setColor(dimColour(s.fill, dim));
        canvas.circle(s.a, s.b, s.c);
      }
      if (outline) {
        canvas.setColor(dimColour(s.stroke, dim));
        canvas.ring(s.a, s.b, s.c + hw, sw);
      }
      break;
    case 2:  // line: always drawn, in the stroke colour
      canvas.setColor(dimColour(s.stroke, dim));
      canvas.segment(s.a, s.b, s.c, s.d, sw, s.roundCap != 0);
      break;
    case 3: {  // path
      // The reader leaves the path null when its data cannot be parsed, and such a shape draws
      // nothing.
      if (!s.path) break;
      if (s.fill != 0) {
        // The fill rule is set on a copy, so the stored path stays as it was read.
        Path filled = *s.path;
        filled.setFillRule(Path::FillRule::evenOdd);
        canvas.setColor(dimColour(s.fill, dim));
        canvas.fillPath(filled);
      }
      if (outline) {
        StrokeStyle style;
        // Join, miter limit and cap are the SVG defaults, matching path data that is read as SVG.
        style.width_ = sw;
        style.join_ = StrokeStyle::Join::miter;
        style.miterLimit_ = 4;
        style.cap_ = StrokeStyle::Cap::butt;
        canvas.setColor(dimColour(s.stroke, dim));
        canvas.strokePath(*s.path, style);
      }
      break;
    }
    default:
      break;
  }
}

void Panel::drawControl(Canvas& canvas, int32_t index, const PanelControl& c, float dim) {
  switch (c.kind) {
    case kKnob: {
      // The parameter shown can differ from c.param, as a knob may carry an alternative and a
      // switching parameter.
      const int32_t p = effectiveParam(c);
      double v = normalizedValue(p);
      if (p == glideTime) v = 1 - v;  // shown as a speed: the knob turns the other way
      // Maps 0 to 1 onto -120 to 120 degrees, so 0.5 points straight up.
      pointer(canvas, c, 240 * v - 120, dim);
      break;
    }
    case kSelector: {
      // Without angles the upper limit of the clamp below would be -1, under its lower limit, and
      // an invalid id must not index paramTable.
      if (c.angles.empty() || !isParamId(c.param)) break;
      const long n = static_cast<long>(c.angles.size());
      // The distance from the parameter's minimum picks the angle: with a minimum of 1, a value of
      // 3 selects index 2. Values beyond the list stay on its last angle.
      const long k = std::clamp(roundHalfAway(plainValue(c.param) - paramTable[c.param].min_), 0L, n - 1);
      pointer(canvas, c, c.angles[static_cast<size_t>(k)], dim);
      break;
    }
    case kSwitch: {
      const SwitchPosition* p = currentPosition(c);
      if (p == nullptr) break;
      canvas.setColor(kInk);
      canvas.fill(p->x, p->y, c.flick, c.flick);
      break;
    }
    case kJoystick: {
      // The horizontal offset is the bend as a share of its range, so a bend of 2 in a range of 2
      // moves the full travel. The reader has made sure that bendRange is above 0.
      const double dx = plainValue(c.param) / c.bendRange;
      // Two parameters share the vertical axis: modParam pushes up and cutoffParam down. At 0.75
      // and 0.25 dy is -0.5, half the travel upwards; equal values cancel out.
      const double dy = -(normalizedValue(c.modParam) - normalizedValue(c.cutoffParam));
      canvas.setColor(c.colour);
      canvas.circle(static_cast<float>(c.x + c.travel * dx), static_cast<float>(c.y + c.travel * dy), c.r);
      break;
    }
    case kButton:
      // Only the held button gets a disc; at rest this method draws nothing for it.
      if (buttonHeld_ && pressed_ == index) {
        canvas.setColor(c.colour);
        canvas.circle(c.x, c.y, c.r);
      }
      break;
    default:  // readouts and digits are texts; hotspots are invisible
      break;
  }
}

std::vector<TextItem> Panel::textItems() const {
  std::vector<TextItem> items;
  for (size_t i = 0; i < texts_.size(); ++i) {
    if (!conditionHolds(textConditions_[i])) continue;
    TextItem item = texts_[i];
    item.colour = dimColour(item.colour, dimFactor(textConditions_[i]));
    items.push_back(std::move(item));
  }
  for (size_t i = 0; i < labels_.size(); ++i) {
    if (!conditionHolds(labelConditions_[i])) continue;
    const PanelLabel& label = labels_[i];
    // This name hides the method local() inside the loop body; the digits further down call the
    // method.
    const bool local = label.param == kNoParam;
    bool atPosition = false;
    for (const PanelControl& c : controls_) {
      if (c.kind != kSwitch) continue;
      const bool sameTarget = local ? (c.param == kNoParam && c.key == label.key)
                                    : (c.param != kNoParam && c.param == label.param);
      if (!sameTarget) continue;
      // Marks the label whose name equals the current position of a switch with the same target.
      // If several switches share the target, the last one with a position decides.
      if (const SwitchPosition* p = currentPosition(c)) atPosition = p->name == label.pos;
    }
    TextItem item = label.caption;
    // Faces 2 and 0 are inter700 and inter500 in panelFace, so the active position's label is the
    // bolder one.
    item.face = atPosition ? 2 : 0;
    items.push_back(std::move(item));
  }
  for (size_t i = 0; i < controls_.size(); ++i) {
    const PanelControl& c = controls_[i];
    if ((c.kind != kReadout && c.kind != kDigit) || !conditionHolds(controlConditions_[i])) continue;
    TextItem item = c.valueText;
    if (c.kind == kReadout) {
      // The plus flag shows the sign for positive values and zero too: 3 reads "+3" and 0 reads
      // "+0".
      item.text = formatInt("%+ld", roundHalfAway(plainValue(c.param)));
    } else {
      // A digit whose maximum is 10 or more is padded to two places, so 7 reads "07" and the text
      // keeps its length.
      item.text = formatInt(c.max >= 10 ? "%02ld" : "%ld", local(c.key));
    }
    items.push_back(std::move(item));
  }
  for (size_t i = 0; i < statuses_.size(); ++i) {
    const PanelStatus& s = statuses_[i];
    if (s.text.empty() || !conditionHolds(statusConditions_[i])) continue;
    TextItem item = s.secondStyle ? s.secondary : s.primary;
    item.text = s.text;
    items.push_back(std::move(item));
  }
  const auto caption = [&](std::string text, float x, float y, int32_t face) {
    TextItem item;
    item.text = std::move(text);
    item.x = x, item.y = y, item.size = 10, item.face = face, item.align = 1, item.colour = kInk;
    items.push_back(std::move(item));
  };
  if (sequence_.present && liveView_.mode_ == 0 && liveView_.pocketShown_ == 1) {
    for (int side : {-1, 1}) {
      // Places a pair of captions left and right above the ring. For a radius of 100 they stand 78
      // to each side, the numbers 120 and the words 93 above the centre.
      const float x = sequence_.ringX + static_cast<float>(side) * 0.78f * sequence_.ringR;
      const float b = sequence_.ringY - 1.12f * sequence_.ringR;
      caption(side < 0 ? "-20" : "+20", x, b - 8, 0);
      caption(side < 0 ? "BEHIND" : "AHEAD", x, b + 19, 1);
    }
  }
  if (sequence_.present && liveView_.mode_ == 2 && liveView_.recordedBars_ > 0) {
    const long n = roundHalfAway(liveView_.recordedBars_);
    caption(std::to_string(n) + (n == 1 ? " BAR" : " BARS"), sequence_.ringX, sequence_.ringY + 4, 1);
  }
  return items;
}

// Lays out one text with the window's text rule as runs of (text, box, justification): the
// whole text in one box when letterSpacing is 0, else one character per box.
template <typename Run>
void Panel::layoutText(const Canvas& canvas, const TextItem& item, Run&& run) {
  if (item.text.empty()) return;
  const Font& f = font(item.face, item.size);
  const float size = item.size, s = canvas.scale();
  if (item.letterSpacing == 0) {
    // The box is 40 times the text size wide, and only its anchor matters: at size 10 a centred
    // text gets a box from x - 200 to x + 200.
    const float boxW = 40 * size;
    float left = item.x - boxW / 2;
    Justify horizontal = Justify::center;
    if (item.align == 0) left = item.x, horizontal = Justify::left;
    if (item.align == 2) left = item.x - boxW, horizontal = Justify::right;
    // Finds the distance from the box's top to the baseline in scaled pixels, floors it to a whole
    // pixel and returns to logical units. Heights of 14 and 24 at scale 2 give 19, hence 9.5. The
    // 0.001 keeps a sum just below a whole number from losing a pixel.
    const float o = std::floor((f.capHeight(s) + f.lineHeight(s)) / 2 + 0.001f) / s;
    run(f, std::string_view(item.text), left, item.y - o, boxW, size + o, Justify::top | horizontal);
    return;
  }
  // Splitting by UTF-8 character keeps the bytes of a multi-byte character in one run.
  const std::vector<std::string> characters = utf8Characters(item.text);
  float x = item.x;
  if (item.align == 1 || item.align == 2) {
    // Spacing counts only between characters: four characters at 1.5 add 4.5 to the advance.
    const float m = static_cast<float>(characters.size() - 1) * item.letterSpacing + f.advance(item.text, s);
    x -= item.align == 1 ? m / 2 : m;
  }
  for (const std::string& ch : characters) {
    // The box ends at item.y and the text sits at its bottom, unlike the top-justified box of
    // unspaced text.
    run(f, std::string_view(ch), x, item.y - 2 * size, 4 * size, 2 * size, Justify::bottom | Justify::left);
    x += f.advance(ch, s) + item.letterSpacing;
  }
}

void Panel::drawText(Canvas& canvas, const TextItem& item, uint32_t colour) {
  canvas.setColor(colour);
  layoutText(canvas, item, [&](const Font& f, std::string_view text, float x, float y, float w, float h, Justify j) {
    canvas.text(f, text, x, y, w, h, j);
  });
}

// Measures through the same layoutText as drawText, so both use the same boxes. An empty text
// makes no run and returns a default TextBounds.
TextBounds Panel::textBounds(const Canvas& canvas, const TextItem& item) {
  TextBounds all;
  bool any = false;
  layoutText(canvas, item, [&](const Font& f, std::string_view text, float x, float y, float w, float h, Justify j) {
    const TextBounds b = canvas.textBounds(f, text, x, y, w, h, j);
    // The first run replaces the default bounds instead of joining them, otherwise the default
    // would stretch the result.
    all = any ? TextBounds{std::min(all.left_, b.left_), std::min(all.top_, b.top_), std::max(all.right_, b.right_),
                           std::max(all.bottom_, b.bottom_)}
              : b;
    any = true;
  });
  return all;
}

}  // namespace vessin::ui
