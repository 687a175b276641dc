// The live take displays drawn from the panel's LiveView: the sequence ring (ticks, notes as arcs,
// the hatched loop part without take, follow marks, hands, pocket meter, follow-state icon) and the
// step roll (grid, notes, cursor, play line, page arrows). Drawing only reads the model.
#include <algorithm>
#include <cmath>

#include "ui/panel/Panel.h"

namespace vessin::ui {
namespace {

// Colours here are 0xRRGGBB with no alpha; withAlpha puts the alpha in the top byte before they go
// to setColor.
constexpr uint32_t kInkRgb = 0x141414u;
constexpr uint32_t kRedRgb = 0xDC3858u;
constexpr uint32_t kBlueRgb = 0x33409Au;
constexpr uint32_t kHatchRgb = 0x8C877Cu;
constexpr uint32_t kMarkRgb = 0xB87A00u;
constexpr uint32_t kRollPaperRgb = 0xFFFFFFu;
constexpr uint32_t kBlackKeyRgb = 0xECE8DEu;
constexpr double kPi = 3.14159265358979323846;
constexpr float kSqrt2 = 1.41421356f;

// A colour of rgb at alpha, the alpha taken to a whole number 0..255 (halves away from zero).
uint32_t withAlpha(double alpha, uint32_t rgb) {
  // A non-finite alpha becomes 0, fully transparent, because casting NaN to an integer is
  // undefined. A stopped ring's 255 * 0.35 = 89.25 becomes 89.
  const double a = std::isfinite(alpha) ? std::clamp(std::round(alpha), 0.0, 255.0) : 0.0;
  return (static_cast<uint32_t>(a) << 24) | (rgb & 0xFFFFFFu);
}

float clampOr(float v, float lo, float hi, float fallback) {
  // std::clamp would hand NaN straight back, so finiteness is tested first. An infinite v also
  // takes the fallback, not the nearer bound.
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// The ring's geometry: a turn (0 at 12 o'clock, clockwise) at a radius.
struct RingFrame {
  float cx, cy, R;
  float px(double degrees, float r) const { return cx + r * static_cast<float>(std::sin(degrees * kPi / 180)); }
  // Canvas y grows downwards, hence the minus: 0 degrees gives (cx, cy - r) and 90 degrees gives
  // (cx + r, cy).
  float py(double degrees, float r) const { return cy - r * static_cast<float>(std::cos(degrees * kPi / 180)); }
  void radial(Canvas& canvas, double degrees, float r0, float r1, float thickness, bool round) const {
    canvas.segment(px(degrees, r0), py(degrees, r0), px(degrees, r1), py(degrees, r1), thickness, round);
  }
  // The angle of a point, 0 to 360 degrees.
  double angleOf(float x, float y) const {
    // The arguments are (right, up) instead of the usual (y, x), which puts 0 at 12 o'clock and
    // runs clockwise, the inverse of px and py. A point straight left gives -90, which becomes
    // 270.
    double a = std::atan2(static_cast<double>(x - cx), static_cast<double>(cy - y)) * 180 / kPi;
    if (a < 0) a += 360;
    return a;
  }
};

// Parallel diagonal lines 5 pixels apart over the annulus 0.59R..0.93R between two angles.
void drawHatch(Canvas& canvas, const RingFrame& f, double fromDegrees, double toDegrees) {
  const float G = 0.93f * f.R, inner = 0.59f * f.R;
  // Enough lines on either side of the centre to reach the outer radius: R = 100 gives G = 93 and
  // n = 19, so offsets run from -95 to 95 pixels.
  const int n = static_cast<int>(std::ceil(G / 5));
  const auto inside = [&](float u, float x, float y) {
    // The loop steps slightly past G; counting that sample as outside closes a run still open at
    // the rim.
    if (u > G) return false;
    const float d = std::hypot(x - f.cx, y - f.cy);
    if (d < inner || d > G) return false;
    const double a = f.angleOf(x, y);
    return a >= fromDegrees && a <= toDegrees;
  };
  for (int i = -n; i <= n; ++i) {
    const float o = 5.0f * static_cast<float>(i) / kSqrt2;
    bool inRun = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (float u = -G; u <= G + 0.25f; u += 0.25f) {
      const float x = f.cx + o + u / kSqrt2, y = f.cy + o - u / kSqrt2;
      if (inside(u, x, y)) {
        if (!inRun) x0 = x, y0 = y, inRun = true;
        x1 = x, y1 = y;
      } else if (inRun) {
        canvas.segment(x0, y0, x1, y1, 1.6f, false);
        inRun = false;
      }
    }
    if (inRun) canvas.segment(x0, y0, x1, y1, 1.6f, false);
  }
}

// Strokes in whatever colour is current; drawRing sets it once before its loop over the notes.
void drawRingNote(Canvas& canvas, const RingFrame& f, const RingNote& note) {
  // Height 0 lies at 0.62R and height 1 at 0.90R, which keeps notes between the circles at 0.58R
  // and 0.94R.
  const float r = (0.62f + 0.28f * note.height_) * f.R;
  const double start = static_cast<double>(note.turn_) * 360;
  // Four degrees are taken off so that notes following each other stay apart: a span of 0.25
  // sweeps 86 degrees. The lower limit keeps very short notes visible, and the upper one keeps the
  // arc's two end points from coinciding, which would leave the arc undefined.
  const double sweep = std::clamp(static_cast<double>(note.span_) * 360 - 4, 1.0, 359.0);
  Path arc;
  arc.moveTo(f.px(start, r), f.py(start, r));
  // Two end points and a radius fit both a short and a long arc; the sweep > 180 flag picks the
  // long one for notes over half a turn.
  arc.arcTo(r, r, 0, sweep > 180, true, f.px(start + sweep, r), f.py(start + sweep, r));
  StrokeStyle style;
  // The accent moves the width between 2 and 6; a non-finite accent gives the plain 4.
  style.width_ = 4 + 2 * clampOr(note.accent_, -1, 1, 0);
  style.join_ = StrokeStyle::Join::round;
  style.cap_ = StrokeStyle::Cap::round;
  canvas.strokePath(arc, style);
}

void drawPocketMeter(Canvas& canvas, Panel& panel, const RingFrame& f, const LiveView& v) {
  // At 1.12R the meter clears the longest ticks, which end at 1.04R.
  const float y0 = f.cy - 1.12f * f.R, h = 0.78f * f.R;
  canvas.setColor(withAlpha(255, kInkRgb));
  canvas.segment(f.cx - h, y0, f.cx + h, y0, 1.2f, false);
  canvas.segment(f.cx - h, y0 - 5, f.cx - h, y0 + 5, 1.0f, false);
  canvas.segment(f.cx, y0 - 5, f.cx, y0 + 5, 1.4f, false);
  canvas.segment(f.cx + h, y0 - 5, f.cx + h, y0 + 5, 1.0f, false);
  // 20 ms of Follow Pocket fill the meter's half-width.
  const float w = h * clampOr(v.pocketMs_ / 20, 0, 1, 0);
  canvas.setColor(withAlpha(255 * 0.12, kInkRgb));
  canvas.fill(f.cx - w, y0 - 3, 2 * w, 6);
  canvas.setColor(withAlpha(255, kInkRgb));
  canvas.segment(f.cx - w, y0 - 7, f.cx - w, y0 + 7, 1.6f, false);
  canvas.segment(f.cx + w, y0 - 7, f.cx + w, y0 + 7, 1.6f, false);
  // The icon rides on the meter at the measured offset, centre for 0 and halfway left for -10 ms.
  // drawRing puts it in the ring's centre only when the meter is not shown, so it appears once.
  if (v.iconShown_ == 1) {
    panel.drawStateIcon(canvas, f.cx + h * clampOr(v.pocketOffsetMs_ / 20, -1, 1, 0), y0, 6, kBlueRgb);
  }
}

// An outline path around a rectangle, stroked with miter joins and flat ends.
void strokeRect(Canvas& canvas, float x0, float y0, float x1, float y1, float width) {
  Path box;
  box.rectangle(x0, y0, x1 - x0, y1 - y0);
  StrokeStyle style;
  style.width_ = width;
  canvas.strokePath(box, style);
}

// The test for of > 0 must come first, since a remainder by zero is undefined; a bar or beat
// length of 0 simply matches no step.
bool multipleOf(int64_t step, int32_t of) { return of > 0 && step % of == 0; }

// One page arrow of the roll: a triangle of half-size 5 centred at (x, y), faint when disabled.
// The window's roll click tests the same centres.
void drawPageArrow(Canvas& canvas, float x, float y, bool left, bool enabled) {
  canvas.setColor(withAlpha(enabled ? 255 : 63.75, kInkRgb));
  // The sign of d mirrors the triangle: for left the base is at x + 5 and the tip at x - 5,
  // otherwise the reverse.
  const float d = left ? 5 : -5;
  Path t;
  t.moveTo(x + d, y - 5);
  t.lineTo(x - d, y);
  t.lineTo(x + d, y + 5);
  t.close();
  canvas.fillPath(t);
}

}  // namespace

// Statements run from the bottom of the picture to the top: circles, ticks and hatching first,
// then notes and follow marks, then the meter or icon, with the hands last. Moving a step changes
// what covers what.
void Panel::drawRing(Canvas& canvas) {
  if (!sequence_.present) return;
  const LiveView& v = liveView_;
  // Mode 3 replaces the ring altogether, so this returns even when the roll has no width and
  // nothing is drawn.
  if (v.mode_ == 3) {
    if (sequence_.rollW > 0) drawRoll(canvas);
    return;
  }
  const RingFrame f{sequence_.ringX, sequence_.ringY, sequence_.ringR};
  const float R = f.R;
  const double A = 255 * (v.playing_ == 1 ? 1.0 : 0.35);
  double noteAlpha = A;
  if (v.mode_ == 2) {
    canvas.setColor(withAlpha(255, kRedRgb));
    // Half the line thickness is added to the radius, here and in the other ring calls, so
    // changing a thickness means changing its offset as well.
    canvas.ring(f.cx, f.cy, 0.94f * R + 1, 2);
    // In mode 2 the notes stay at full strength even when playback is stopped, while ticks and
    // hatching still fade.
    noteAlpha = 255;
  } else {
    canvas.setColor(withAlpha(A, kInkRgb));
    canvas.ring(f.cx, f.cy, 0.94f * R + 0.5f, 1);
  }
  canvas.setColor(withAlpha(A, kInkRgb));
  canvas.ring(f.cx, f.cy, 0.58f * R + 0.5f, 1);
  for (const TickMark& t : v.ticks_) {
    const double degrees = static_cast<double>(t.turn_) * 360;
    if (t.kind_ == 0) {
      f.radial(canvas, degrees, 0.94f * R, 0.97f * R, 0.7f, false);
    } else if (t.kind_ == 1) {
      f.radial(canvas, degrees, 0.94f * R, 1.0f * R, 1.2f, false);
    } else {
      f.radial(canvas, degrees, 0.94f * R, 1.04f * R, 2.2f, false);
    }
  }
  // An end at or before the start means there is no gap to hatch.
  if (v.gapEnd_ > v.gapStart_) {
    canvas.setColor(withAlpha(A, kHatchRgb));
    drawHatch(canvas, f, static_cast<double>(v.gapStart_) * 360, static_cast<double>(v.gapEnd_) * 360);
  }
  canvas.setColor(withAlpha(noteAlpha, kBlueRgb));
  for (const RingNote& note : v.ringNotes_) drawRingNote(canvas, f, note);

  // The dot has a minimum size for small rings: at R = 80, 0.018R is 1.44, so 1.6 is used and the
  // radius becomes 2.08.
  const float dot = 1.3f * std::max(0.018f * R, 1.6f);
  for (const FollowMark& m : v.followMarks_) {
    const double degrees = static_cast<double>(m.turn_) * 360;
    // Heights 0 to 1 map to 0.22R to 0.52R, inside the inner circle, so follow marks never share
    // the band of the notes.
    const float r = (0.22f + 0.3f * m.height_) * R;
    canvas.setColor(withAlpha(255 * clampOr(m.fade_, 0, 1, 0), kMarkRgb));
    if (m.matched_ == 1) {
      canvas.circle(f.px(degrees, r), f.py(degrees, r), dot);
    } else {
      canvas.ring(f.px(degrees, r), f.py(degrees, r), dot + 0.5f, 1);
    }
  }

  if (v.pocketShown_ == 1) {
    drawPocketMeter(canvas, *this, f, v);
  } else if (v.iconShown_ == 1) {
    drawStateIcon(canvas, f.cx, f.cy, std::max(0.14f * R, 9.0f), kInkRgb);
  }

  if (v.mode_ == 1) {
    // The armed ring: a dashed red circle with its start dot at 12 o'clock.
    canvas.setColor(withAlpha(255, kRedRgb));
    const float r = 0.94f * R;
    Path circle;
    circle.moveTo(f.cx, f.cy - r);
    // The circle is made of two half arcs because a single arc ending where it starts has no
    // defined shape.
    circle.arcTo(r, r, 0, false, true, f.cx, f.cy + r);
    circle.arcTo(r, r, 0, false, true, f.cx, f.cy - r);
    StrokeStyle style;
    style.width_ = 3;
    style.join_ = StrokeStyle::Join::round;
    // Flat ends keep the dash gaps at 5 pixels; round ends on a line of width 3 would add 1.5 to
    // each side and leave 2.
    style.cap_ = StrokeStyle::Cap::butt;
    style.dashes_ = {6, 5};
    canvas.strokePath(circle, style);
    canvas.circle(f.cx, f.cy - r, 6);
  }
  // A negative turn means there is no play hand.
  if (v.playTurn_ >= 0) {
    canvas.setColor(withAlpha(255, kInkRgb));
    f.radial(canvas, static_cast<double>(v.playTurn_) * 360, 0.3f * R, R, 2, true);
  }
  if (v.mode_ == 2) {
    canvas.setColor(withAlpha(255, kRedRgb));
    f.radial(canvas, static_cast<double>(v.recordTurn_) * 360, 0.3f * R, R, 2.4f, true);
  }
}

void Panel::drawStateIcon(Canvas& canvas, float x, float y, float s, uint32_t rgb) {
  // A disc in the background colour first hides whatever lies beneath, such as the meter line. The
  // current colour is changed on return, so callers must set their own again.
  canvas.setColor(background_);
  canvas.circle(x, y, s);
  canvas.setColor(withAlpha(255, rgb));
  canvas.ring(x, y, s + 0.75f, 1.5f);
  switch (liveView_.followStatus_) {
    case 0:  // no following: a slash
      canvas.segment(x - 0.8f * s, y + 0.8f * s, x + 0.8f * s, y - 0.8f * s, 1.5f, false);
      break;
    case 2: {  // finding you: the right half filled
      Path half;
      half.moveTo(x, y - s);
      // The arc runs clockwise from top to bottom through the right side, and closing it adds the
      // straight edge down the middle.
      half.arcTo(s, s, 0, false, true, x, y + s);
      half.close();
      canvas.fillPath(half);
      break;
    }
    case 3:  // locked
      canvas.circle(x, y, s);
      break;
    case 4:  // holding: a filled circle with two bars cut out
      canvas.circle(x, y, s);
      canvas.setColor(background_);
      // The bars span -0.37s to -0.19s and 0.19s to 0.37s, mirrored about the centre.
      canvas.fill(x - 0.37f * s, y - 0.4f * s, 0.18f * s, 0.8f * s);
      canvas.fill(x + 0.19f * s, y - 0.4f * s, 0.18f * s, 0.8f * s);
      break;
    case 5:  // easing back
      canvas.circle(x, y, 0.45f * s);
      break;
    default:  // 1 waiting: the outline only
      break;
  }
}

void Panel::drawRoll(Canvas& canvas) {
  const LiveView& v = liveView_;
  const float rollX = sequence_.rollX, rollY = sequence_.rollY, rollW = sequence_.rollW;
  // The top 16 pixels are kept for the page arrows, which are centred 7 below rollY; the grid
  // takes the rest.
  const float gridTop = rollY + 16;
  const float gridH = std::max(sequence_.rollH - 16, 1.0f);
  const float bottom = gridTop + gridH;
  // Columns and rows count as at least 1 so that the cell sizes never divide by zero.
  const int32_t columns = std::max(v.columns_, 1);
  const float cellW = rollW / static_cast<float>(columns);
  const float cellH = gridH / static_cast<float>(std::max(v.rows_, 1));

  canvas.setColor(withAlpha(255, kRollPaperRgb));
  canvas.fill(rollX, gridTop, rollW, gridH);
  canvas.setColor(withAlpha(255, kBlackKeyRgb));
  for (int32_t k = 0; k < v.rows_; ++k) {
    // The sum is taken in 64 bits so it cannot overflow. With lowNote_ 36, row 1 is 37, remainder
    // 1, and is shaded.
    const int64_t pitchClass = (int64_t{v.lowNote_} + k) % 12;
    if (pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10) {
      // Row 0 is the lowest note and sits at the bottom, so a row's top edge is k + 1 cells above
      // it.
      canvas.fill(rollX, bottom - static_cast<float>(k + 1) * cellH, rollW, cellH);
    }
  }
  canvas.setColor(withAlpha(255, kInkRgb));
  for (int32_t c = 0; c <= columns; ++c) {
    const int64_t step = int64_t{v.firstStep_} + c;
    // Widths follow the absolute step, not the column, and bars are tested before beats because a
    // bar line usually falls on a beat too. With firstStep_ 8, barSteps_ 16 and beatSteps_ 4,
    // column 8 is step 16 and gets 1.4, column 4 gets 0.8 and column 1 gets 0.3.
    const float width = multipleOf(step, v.barSteps_) ? 1.4f : multipleOf(step, v.beatSteps_) ? 0.8f : 0.3f;
    const float x = rollX + static_cast<float>(c) * cellW;
    canvas.segment(x, gridTop, x, bottom, width, false);
  }
  strokeRect(canvas, rollX, gridTop, rollX + rollW, bottom, 1.2f);

  canvas.setColor(withAlpha(255, kBlueRgb));
  const float radius = std::max(1.5f, 1.0f / canvas.scale());  // never under one physical pixel
  for (const RollNote& n : v.rollNotes_) {
    const int64_t k = int64_t{n.note_} - v.lowNote_;
    if (k < 0 || k >= v.rows_) continue;
    // Notes crossing the page edge are cut to it: column -2 with length 4 fills columns 0 and 1.
    const float x0 = rollX + std::max(n.column_, 0.0f) * cellW;
    const float x1 = rollX + std::min(n.column_ + n.length_, static_cast<float>(columns)) * cellW;
    // A note wholly off the page ends up with a negative width and is dropped here. The negated
    // comparison also drops NaN positions, which a plain "less than 1" would let through.
    if (!(x1 - x0 >= 1)) continue;
    canvas.roundedRectangle(x0 + 0.8f, bottom - static_cast<float>(k + 1) * cellH + 0.8f, x1 - x0 - 1.6f,
                            cellH - 1.6f, radius);
  }
  if (v.cursorColumn_ >= 0) {
    canvas.setColor(withAlpha(255, kRedRgb));
    const float xc = rollX + static_cast<float>(v.cursorColumn_) * cellW;
    strokeRect(canvas, xc, gridTop - 3, xc + cellW, bottom + 3, 2);
  }
  if (v.playColumn_ >= 0) {
    canvas.setColor(withAlpha(255, kInkRgb));
    const float x = rollX + v.playColumn_ * cellW;
    canvas.segment(x, gridTop - 3, x, bottom + 3, 2, true);
  }
  if (v.pages_ >= 2) {
    // page_ counts from 0, so the left arrow is faint on page 0 and the right one on page pages_ -
    // 1.
    drawPageArrow(canvas, rollX + rollW - 24, rollY + 7, true, v.page_ > 0);
    drawPageArrow(canvas, rollX + rollW - 6, rollY + 7, false, v.page_ + 1 < v.pages_);
  }
}

}  // namespace vessin::ui
