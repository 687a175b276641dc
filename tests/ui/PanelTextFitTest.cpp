// The two embedded layouts hold their own texts: drawn at scales 1.0, 1.25 and 1.5, with every
// status at the widest text it can show, each text's ink (as the canvas measures it) stays at
// least 2 pixels inside every box and circle that holds its anchor and crosses no other entry:
// no other shape, switch lever, joystick travel, the sequence ring or step roll, nor another text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "PanelTestSupport.h"
#include "presetter/BankStore.h"
#include "ui/window/LiveViewBuilder.h"
#include "ui/window/TakeStatusTexts.h"

using namespace vessin;
using namespace vessin::ui;

namespace {

constexpr float kSpare = 2.0f;

struct Point {
  float x, y;
};

// What an entry covers: a circle, or a polygon (closed) whose edges are drawn this thick.
struct Region {
  std::string what;
  int shape = -1;  ///< index in shapes_, -1 for a control or the live area
  bool circle = false;
  float cx = 0, cy = 0, r = 0;
  std::vector<Point> points;
  float halfWidth = 0;
};

Region rectRegion(std::string what, float x, float y, float w, float h, float halfWidth = 0) {
  Region g{std::move(what)};
  g.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  g.halfWidth = halfWidth;
  return g;
}

Region circleRegion(std::string what, float cx, float cy, float r) {
  Region g{std::move(what)};
  g.circle = true, g.cx = cx, g.cy = cy, g.r = r;
  return g;
}

bool inside(const TextBounds& b, float x, float y) {
  return x >= b.left_ && x <= b.right_ && y >= b.top_ && y <= b.bottom_;
}

// Distance from a point to the rectangle (0 inside).
float distance(const TextBounds& b, Point p) {
  const float dx = std::max({b.left_ - p.x, 0.0f, p.x - b.right_});
  const float dy = std::max({b.top_ - p.y, 0.0f, p.y - b.bottom_});
  return std::hypot(dx, dy);
}

float distance(Point p, Point a, Point c) {
  const float vx = c.x - a.x, vy = c.y - a.y, len2 = vx * vx + vy * vy;
  const float t = len2 > 0 ? std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / len2, 0.0f, 1.0f) : 0.0f;
  return std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy);
}

bool segmentsCross(Point a, Point b, Point c, Point d) {
  const auto side = [](Point p, Point q, Point r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
  const float d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

// Distance from a segment to the rectangle (0 when they touch).
float distance(const TextBounds& b, Point a, Point c) {
  if (inside(b, a.x, a.y) || inside(b, c.x, c.y)) return 0;
  const Point corners[4] = {{b.left_, b.top_}, {b.right_, b.top_}, {b.right_, b.bottom_}, {b.left_, b.bottom_}};
  float d = std::min(distance(b, a), distance(b, c));
  for (int i = 0; i < 4; ++i) {
    if (segmentsCross(a, c, corners[i], corners[(i + 1) % 4])) return 0;
    d = std::min(d, distance(corners[i], a, c));
  }
  return d;
}

bool insidePolygon(const std::vector<Point>& poly, Point p) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x) {
      in = !in;
    }
  }
  return in;
}

bool overlaps(const TextBounds& b, const Region& g) {
  if (g.circle) return distance(b, {g.cx, g.cy}) < g.r;
  if (g.points.size() > 2 && insidePolygon(g.points, {b.left_, b.top_})) return true;
  for (size_t i = 0; i < g.points.size(); ++i) {
    const Point a = g.points[i], c = g.points[(i + 1) % g.points.size()];
    if (distance(b, a, c) < std::max(g.halfWidth, 1e-3f)) return true;
  }
  return false;
}

bool overlaps(const TextBounds& a, const TextBounds& b) {
  return a.left_ < b.right_ && b.left_ < a.right_ && a.top_ < b.bottom_ && b.top_ < a.bottom_;
}

// The subpaths of a parsed path as polygons (curves by their control points, which enclose them).
std::vector<std::vector<Point>> subpaths(const Path& path) {
  std::vector<std::vector<Point>> out;
  for (const Path::Op& op : path.ops()) {
    if (op.kind_ == 0 || out.empty()) out.emplace_back();
    if (op.kind_ == 3) continue;
    for (int i = 0; i < (op.kind_ == 2 ? 3 : 1); ++i) out.back().push_back({op.p_[2 * i], op.p_[2 * i + 1]});
  }
  return out;
}

// Every drawn entry but the texts, as regions.
std::vector<Region> regionsOf(const Panel& p) {
  std::vector<Region> out;
  for (size_t i = 0; i < p.shapes_.size(); ++i) {
    const PanelShape& sh = p.shapes_[i];
    if (!p.conditionHolds(p.shapeConditions_[i])) continue;
    const float hw = sh.stroke != 0 ? sh.strokeWidth / 2 : 0;
    const std::string what = "shape " + std::to_string(i);
    std::vector<Region> parts;
    if (sh.kind == 0) {
      parts.push_back(rectRegion(what, sh.a - hw, sh.b - hw, sh.c + 2 * hw, sh.d + 2 * hw));
    } else if (sh.kind == 1) {
      parts.push_back(circleRegion(what, sh.a, sh.b, sh.c + hw));
    } else if (sh.kind == 2) {
      Region g{what};
      g.points = {{sh.a, sh.b}, {sh.c, sh.d}};
      g.halfWidth = sh.strokeWidth / 2;
      parts.push_back(g);
    } else if (sh.path) {
      for (std::vector<Point>& poly : subpaths(*sh.path)) {
        Region g{what};
        g.points = std::move(poly);
        g.halfWidth = hw;
        parts.push_back(g);
      }
    }
    for (Region& g : parts) {
      g.shape = static_cast<int>(i);
      out.push_back(std::move(g));
    }
  }
  for (size_t i = 0; i < p.controls_.size(); ++i) {
    const PanelControl& c = p.controls_[i];
    if (!p.conditionHolds(p.controlConditions_[i])) continue;
    const std::string what = "control " + std::to_string(i);
    if (c.kind == kSwitch) {
      for (const SwitchPosition& pos : c.positions) {
        out.push_back(rectRegion(what + " lever", pos.x, pos.y, c.flick, c.flick));
      }
    }
    if (c.kind == kJoystick) {
      const float reach = c.travel + c.r;
      out.push_back(rectRegion(what + " travel", c.x - reach, c.y - reach, 2 * reach, 2 * reach));
    }
  }
  const SequenceArea& q = p.sequence_;
  if (p.liveView_.mode_ == 3) {
    const float right = q.rollX + q.rollW;
    out.push_back(rectRegion("step roll", q.rollX, q.rollY + 16, q.rollW, q.rollH - 16));
    out.push_back(rectRegion("page arrows", right - 29, q.rollY + 2, 28, 10));
  } else {
    // The ring out to its bar ticks (its own captions are checked against the ring itself).
    out.push_back(circleRegion("sequence ring", q.ringX, q.ringY, 1.04f * q.ringR + 1.1f));
  }
  return out;
}

// The texts the painter places around and inside the sequence ring itself: the pocket meter's
// captions, which may reach between the ring's ticks, and the bar count in its middle.
bool ringCaption(const Panel& p, const TextItem& t) {
  const SequenceArea& q = p.sequence_;
  const float d = std::hypot(t.x - q.ringX, t.y - q.ringY);
  return d < 0.58f * q.ringR || (std::fabs(std::fabs(t.x - q.ringX) - 0.78f * q.ringR) < 0.01f &&
                                 std::fabs(t.y - (q.ringY - 1.12f * q.ringR)) <= 19.01f);
}

// Whether a text's ink lies inside a box with kSpare to spare inside its outline.
bool holds(const PanelShape& box, const TextBounds& b) {
  const float inset = (box.stroke != 0 ? box.strokeWidth / 2 : 0) + kSpare;
  if (box.kind == 0) {
    return b.left_ >= box.a + inset && b.right_ <= box.a + box.c - inset && b.top_ >= box.b + inset &&
           b.bottom_ <= box.b + box.d - inset;
  }
  const float r = box.c - inset;
  for (Point corner : {Point{b.left_, b.top_}, {b.right_, b.top_}, {b.left_, b.bottom_}, {b.right_, b.bottom_}}) {
    if (std::hypot(corner.x - box.a, corner.y - box.b) > r) return false;
  }
  return true;
}

bool holds(const Region& circle, const TextBounds& b) {
  for (Point corner : {Point{b.left_, b.top_}, {b.right_, b.top_}, {b.left_, b.bottom_}, {b.right_, b.bottom_}}) {
    if (std::hypot(corner.x - circle.cx, corner.y - circle.cy) > circle.r - kSpare) return false;
  }
  return true;
}

bool anchoredIn(const PanelShape& box, const TextItem& t) {
  if (box.kind == 0) return t.x >= box.a && t.x <= box.a + box.c && t.y >= box.b && t.y <= box.b + box.d;
  return std::hypot(t.x - box.a, t.y - box.b) <= box.c;
}

// Every way a text runs out of its box or into another entry, one line each. A text's boxes are
// the rects and circles that hold its anchor.
std::vector<std::string> faults(Panel& p, float scale) {
  Canvas canvas(1, 1);
  canvas.setScale(scale);
  const std::vector<Region> regions = regionsOf(p);
  const std::vector<TextItem> items = p.textItems();
  std::vector<TextBounds> bounds;
  for (const TextItem& t : items) bounds.push_back(p.textBounds(canvas, t));
  std::vector<std::string> out;
  for (size_t i = 0; i < items.size(); ++i) {
    const TextItem& t = items[i];
    const TextBounds& b = bounds[i];
    const auto fault = [&](const std::string& why) {
      std::ostringstream line;
      line << "\"" << t.text << "\" at " << t.x << "," << t.y << " [" << b.left_ << " " << b.top_ << " "
           << b.right_ << " " << b.bottom_ << "] " << why;
      out.push_back(line.str());
    };
    std::vector<bool> box(p.shapes_.size(), false);
    for (size_t k = 0; k < p.shapes_.size(); ++k) {
      const PanelShape& sh = p.shapes_[k];
      if (!p.conditionHolds(p.shapeConditions_[k]) || (sh.kind != 0 && sh.kind != 1) || !anchoredIn(sh, t)) continue;
      box[k] = true;
      if (!holds(sh, b)) fault("runs out of shape " + std::to_string(k));
    }
    const bool caption = p.liveView_.mode_ != 3 && ringCaption(p, t);
    for (const Region& g : regions) {
      if (g.shape >= 0 && box[static_cast<size_t>(g.shape)]) continue;
      if (caption && g.what == "sequence ring") {
        // Inside the inner circle, or outside the ring's outline.
        const SequenceArea& q = p.sequence_;
        const bool inner = std::hypot(t.x - q.ringX, t.y - q.ringY) < 0.58f * q.ringR;
        if (inner ? !holds(circleRegion("", q.ringX, q.ringY, 0.58f * q.ringR), b)
                  : overlaps(b, circleRegion("", q.ringX, q.ringY, 0.94f * q.ringR + 1))) {
          fault("crosses the sequence ring");
        }
        continue;
      }
      if (overlaps(b, g)) fault("crosses " + g.what);
    }
    for (size_t j = i + 1; j < items.size(); ++j) {
      if (overlaps(b, bounds[j])) fault("crosses the text \"" + items[j].text + "\"");
    }
  }
  return out;
}

// The widest of some texts in a status's style at a scale.
std::string widest(Panel& p, const TextItem& style, const std::vector<std::string>& texts, float scale) {
  std::string best;
  float bestWidth = -1;
  for (const std::string& text : texts) {
    const float w = p.font(style.face, style.size).advance(text, scale);
    if (w > bestWidth) best = text, bestWidth = w;
  }
  return best;
}

// The take status texts at their widest: counts up to the take's capacity, lengths and times of
// four digits, step rates of the Seq Rate range times the follower's 0.75 to 1.25, pockets of the
// Follow Pocket range, every state and instruction.
struct StatusTexts {
  std::vector<std::string> states, labels, values, notes;
};

StatusTexts takeStatusTexts() {
  std::vector<TakeStatus> inputs;
  const auto add = [&](TakeState state, auto&& set) {
    TakeStatus s;
    s.state_ = static_cast<uint8_t>(state);
    s.capacity_ = 8192;
    set(s);
    inputs.push_back(s);
  };
  add(TakeState::off, [](TakeStatus&) {});
  add(TakeState::off, [](TakeStatus& s) { s.takeValid_ = 1, s.noteCount_ = 8192, s.takeLengthSteps_ = 9999, s.secondsPerStep_ = 0.84; });
  add(TakeState::off, [](TakeStatus& s) { s.takeValid_ = 1, s.loopLengthSteps_ = 9998 * 16 + 8, s.stepsPerBar_ = 16; });
  for (uint8_t waiting : {0, 1}) {
    add(TakeState::armed, [&](TakeStatus& s) { s.waitingForHost_ = waiting, s.stepsPerBar_ = 16, s.bars_ = 16; });
  }
  add(TakeState::armed, [](TakeStatus& s) { s.takeValid_ = 1; });
  add(TakeState::recording, [](TakeStatus& s) { s.recordPositionSteps_ = 9999.9 / 0.84, s.secondsPerStep_ = 0.84, s.recordedCount_ = 8192, s.droppedEvents_ = 99999; });
  add(TakeState::recording, [](TakeStatus& s) { s.stepsPerBar_ = 16, s.bars_ = 16; });
  add(TakeState::recording, [](TakeStatus& s) { s.stepsPerBar_ = 16; });
  for (double ratio : {0.75, 0.76, 1.24, 1.25}) {
    for (double rate : {1.1904761904761905, 9.99 / ratio, 11.904761904761903}) {
      add(TakeState::playing, [&](TakeStatus& s) { s.followStatus_ = 2, s.tempoRatio_ = ratio, s.secondsPerStep_ = 1 / rate; });
    }
  }
  for (int status = 1; status <= 5; ++status) {
    add(TakeState::playing, [&](TakeStatus& s) { s.waitingForHost_ = 1, s.followStatus_ = status, s.pocketRangeMs_ = 40, s.pocketOffsetMs_ = -40; });
  }
  add(TakeState::playing, [](TakeStatus& s) { s.pocketRangeMs_ = 40, s.pocketOffsetMs_ = 40, s.followStatus_ = 3; });
  add(TakeState::playing, [](TakeStatus& s) {
    s.takeValid_ = 1, s.noteCount_ = 4096, s.eventCount_ = 8192, s.secondsPerStep_ = 0.84, s.takeLengthSteps_ = 8000,
    s.loopLengthSteps_ = 8000 + 1999 / 0.84;
  });
  add(TakeState::stepEntry, [](TakeStatus& s) { s.stepCursor_ = 4095, s.gridDivision_ = 32, s.recordedCount_ = 4096; });
  add(TakeState::stepEntry, [](TakeStatus& s) { s.secondsPerStep_ = 0.84, s.droppedEvents_ = 99999; });
  StatusTexts out;
  for (const TakeStatus& s : inputs) {
    const TakeStatusTexts texts = composeTakeStatus(s, 8);
    out.states.push_back(texts.state);
    for (const StatusRow& row : texts.rows) {
      if (!row.label.empty()) out.labels.push_back(row.label);
      if (!row.value.empty()) out.values.push_back(row.value);
      if (!row.note.empty()) out.notes.push_back(row.note);
    }
  }
  return out;
}

// Every status at its widest text; instruction lines in every row, or labels and values.
void setWidest(Panel& p, float scale, bool notes) {
  static const StatusTexts take = takeStatusTexts();
  const auto style = [&](const char* name) { return p.findStatus(name)->primary; };
  p.setText("state", widest(p, style("state"), take.states, scale), false);
  p.setText("lamp", "on", false);
  const int rows = p.countEntries("label");
  const std::string label = widest(p, style("label0"), take.labels, scale);
  const std::string value = widest(p, style("value0"), take.values, scale);
  const std::string note = widest(p, p.findStatus("label0")->secondary, take.notes, scale);
  for (int i = 0; i < rows; ++i) {
    p.setText("label" + std::to_string(i), notes ? note : label, notes);
    p.setText("value" + std::to_string(i), notes ? "" : value, false);
  }
  // Bank and patch names are monospaced at their 12 and 14 characters.
  p.setText("bank", std::string(12, 'W'), false);
  p.setText("presetNumber", "99", false);
  p.setText("presetName", std::string(14, 'W'), false);
  std::vector<std::string> messages = {"NOTHING STORED HERE: NOTHING RECALLED"};
  for (int r = 1; r <= 5; ++r) messages.emplace_back(storeMessage(static_cast<StoreResult>(r)));
  p.setText("presetNote", widest(p, style("presetNote"), messages, scale), false);
}

// The step roll's page and row texts at their widest.
void setWidestRoll(Panel& p, float scale) {
  std::vector<std::string> pages, notes;
  for (int total : {4096, 8888, 9999}) pages.push_back(rollPageText(total - 16, 16, total));
  for (int note = 0; note < 128; ++note) notes.push_back(noteName(note));
  p.setText("step", "on", false);
  p.setText("rollPage", widest(p, p.findStatus("rollPage")->primary, pages, scale), false);
  p.setText("rollHigh", widest(p, p.findStatus("rollHigh")->primary, notes, scale), false);
  p.setText("rollLow", widest(p, p.findStatus("rollLow")->primary, notes, scale), false);
}

}  // namespace

TEST(PanelTextFit, EveryTextStaysInsideItsBoxAndCrossesNoOtherEntry) {
  enum View { pocketRing, recordingRing, stepRoll };
  for (int layout : {0, 1}) {
    for (float scale : {1.0f, 1.25f, 1.5f}) {
      for (View view : {pocketRing, recordingRing, stepRoll}) {
        Panel p = test::readPanel(panelDescription(layout));
        setWidest(p, scale, view == recordingRing);
        if (view == pocketRing) p.liveView_.mode_ = 0, p.liveView_.pocketShown_ = 1;
        if (view == recordingRing) p.liveView_.mode_ = 2, p.liveView_.recordedBars_ = 128;
        if (view == stepRoll) p.liveView_.mode_ = 3, setWidestRoll(p, scale);
        std::string all;
        for (const std::string& f : faults(p, scale)) all += "\n  " + f;
        if (!all.empty()) ADD_FAILURE() << "layout " << layout << " scale " << scale << " view " << view << all;
      }
    }
  }
}

TEST(PanelTextFit, TheLampRingKeepsClearOfEveryLine) {
  for (int layout : {0, 1}) {
    const Panel p = test::readPanel(panelDescription(layout));
    ASSERT_EQ(1u, p.lamps_.size());
    const PanelLamp& lamp = p.lamps_[0];
    // The ring is the path drawn around the lamp.
    float ringR = lamp.r;
    for (const Region& g : regionsOf(p)) {
      const bool path = g.shape >= 0 && p.shapes_[static_cast<size_t>(g.shape)].kind == 3;
      if (!path || g.points.size() < 3 || !insidePolygon(g.points, {lamp.x, lamp.y})) continue;
      float halfWidth = 0;
      for (Point q : g.points) halfWidth = std::max(halfWidth, std::fabs(q.x - lamp.x));
      ringR = std::max(ringR, halfWidth + g.halfWidth);
    }
    EXPECT_GT(ringR, lamp.r) << "layout " << layout;
    for (const Region& g : regionsOf(p)) {
      if (g.circle || g.points.size() != 2) continue;
      EXPECT_GE(distance(Point{lamp.x, lamp.y}, g.points[0], g.points[1]) - g.halfWidth, ringR + kSpare)
          << "layout " << layout << " " << g.what;
    }
  }
}
