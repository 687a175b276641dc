// Writes the two panel descriptions, standard.txt (1180 x 760) and compact.txt (1180 x 620), into
// the folder named on the command line. The build embeds them as standard_txt and compact_txt.
//
// Both begin with the panel size, the background and the header, then the upper row of boxes, all
// the same in both layouts but for the size and the layout switch; then the lower row of each
// layout; then the box outlines again as rule entries. Every knob is its scale (a tick line and a
// number for each of its 11 marks), the knob entry, its dark body and its captions. Switch slots
// are drawn as one path per row; each switch has a small pivot ring. The generator checks the
// number of entries of every keyword before it writes anything.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const kInk = "#ff141414";
const char* const kPaper = "#fff3f0e8";
const char* const kWhite = "#ffffffff";
const char* const kGrey = "#ff4a4844";
const char* const kLamp = "#ffdc3858";
const char* const kKeyboardDot = "#ffb87a00";
const char* const kSequenceDot = "#ff33409a";

constexpr double kPi = 3.14159265358979323846;

// A number with at most three decimals and no trailing zeros.
std::string num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", v);
  std::string s(text);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

std::string quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

struct Rect {
  double x, y, w, h;
};

class Description {
 public:
  void line(const std::string& entry) {
    lines_.push_back(entry);
    ++counts_[entry.substr(0, entry.find(' '))];
  }
  void rect(double x, double y, double w, double h, double radius, const char* fill, const char* stroke,
            double width, bool ruled) {
    line("rect " + num(x) + " " + num(y) + " " + num(w) + " " + num(h) + " " + num(radius) + " " + fill + " " +
         stroke + " " + num(width));
    if (ruled) ruled_.push_back({x, y, w, h});
  }
  void circle(double x, double y, double r, const char* fill, const char* stroke, double width) {
    line("circle " + num(x) + " " + num(y) + " " + num(r) + " " + fill + " " + stroke + " " + num(width));
  }
  void segment(double x1, double y1, double x2, double y2, const char* colour, double width) {
    line("line " + num(x1) + " " + num(y1) + " " + num(x2) + " " + num(y2) + " " + colour + " " + num(width) +
         " butt");
  }
  void text(double x, double y, double size, const char* face, const char* align, const char* colour,
            const std::string& caption, double spacing = 0) {
    line("text " + num(x) + " " + num(y) + " " + num(size) + " " + face + " " + align + " " + colour + " " +
         num(spacing) + " " + quote(caption));
  }
  void path(const char* fill, const char* stroke, double width, const std::string& data) {
    line(std::string("path ") + fill + " " + stroke + " " + num(width) + " " + quote(data));
  }
  void rules() {
    for (const Rect& r : ruled_) {
      const double x2 = r.x + r.w, y2 = r.y + r.h;
      line("rule " + num(r.x) + " " + num(r.y) + " " + num(x2) + " " + num(r.y));
      line("rule " + num(x2) + " " + num(r.y) + " " + num(x2) + " " + num(y2));
      line("rule " + num(r.x) + " " + num(y2) + " " + num(x2) + " " + num(y2));
      line("rule " + num(r.x) + " " + num(r.y) + " " + num(r.x) + " " + num(y2));
    }
  }
  std::string joined() const {
    std::string out;
    for (const std::string& l : lines_) out += l + "\n";
    return out;
  }
  const std::map<std::string, int>& counts() const { return counts_; }
  size_t size() const { return lines_.size(); }

 private:
  std::vector<std::string> lines_;
  std::vector<Rect> ruled_;
  std::map<std::string, int> counts_;
};

// Geometry of one row of boxes: upper row scale 0.9 (knob radius 20.4, flick 7.2), lower row 1.
struct Row {
  double k;
  double knobR() const { return 22.667 * k; }
  double pointerWidth() const { return 4 * k; }
  double scaleSize() const { return 7.5 * k; }
  double captionSize() const { return k < 1 ? 8 : 9; }
  double switchTextSize() const { return k < 1 ? 7.5 : 8.5; }
};

// A rough width of a scale mark's number in Inter Medium: digits 0.62 em, "+" 0.72, "-" 0.5.
double markWidth(const std::string& label, double size) {
  double em = 0;
  for (char c : label) em += c == '+' ? 0.72 : c == '-' ? 0.5 : 0.62;
  return em * size;
}

// The distance from a knob's centre to the centre of a scale number at an angle, so that the
// number's box keeps a small gap beyond the tick's outer end whatever its width.
double markRadius(double tickEnd, double a, const std::string& label, double size) {
  const double gap = 1.4;
  return tickEnd + gap + std::fabs(std::sin(a)) * markWidth(label, size) / 2 + std::fabs(std::cos(a)) * 0.4 * size;
}

// Where a switch position's lever dot goes (its top-left corner), relative to the centre.
void leverOffset(const std::string& pos, double k, double& dx, double& dy) {
  if (pos == "up") {
    dx = -4 * k, dy = -12 * k;
  } else if (pos == "side") {
    dx = 3 * k, dy = -4 * k;
  } else {
    dx = -4 * k, dy = 4 * k;
  }
}

// Where a position's caption goes (start aligned), relative to the centre.
void captionOffset(const std::string& pos, double k, double& dx, double& dy) {
  if (pos == "up") {
    dx = 10 * k, dy = -9 * k;
  } else if (pos == "side") {
    dx = 16 * k, dy = 3 * k;
  } else {
    dx = 10 * k, dy = 15 * k;
  }
}

struct Position {
  std::string name;
  std::string value;
  std::string caption;
};

// Box titles start this far inside the box's left edge, about as far as their capitals stand
// below its top edge.
constexpr double kTitleInset = 6;

class Builder {
 public:
  explicit Builder(int layout) : layout_(layout) {}
  Description d;
  std::string upperSlots, lowerSlots;

  void box(double x, double y, double w, double h, const std::string& title) {
    d.rect(x, y, w, h, 0, kWhite, kInk, 1.4, true);
    d.text(x + kTitleInset, y + 16, 13, "inter800", "start", kInk, title);
  }

  // A knob with its 11-mark scale, body and caption lines (each caption: dx, dy, text).
  void knob(const Row& row, const std::string& param, double x, double y, const std::vector<std::string>& caption,
            const std::string& alternate = "", bool bipolar = false) {
    const double r = row.knobR(), tickEnd = r + 5.5 * row.k;
    for (int i = 0; i <= 10; ++i) {
      const double a = (-120 + 24 * i) * kPi / 180;
      const double s = std::sin(a), c = std::cos(a);
      d.segment(x + (r + 2) * s, y - (r + 2) * c, x + tickEnd * s, y - tickEnd * c, kInk, 1);
      const std::string label = bipolar ? (i < 5 ? std::to_string(i - 5) : i == 5 ? "0" : "+" + std::to_string(i - 5))
                                        : std::to_string(i);
      const double tr = markRadius(tickEnd, a, label, row.scaleSize());
      d.text(x + tr * s, y - tr * c + row.scaleSize() * 0.36, row.scaleSize(), "inter500", "middle", kGrey, label);
    }
    std::string entry = "knob " + param + " " + num(x) + " " + num(y) + " " + num(r) + " " + num(row.pointerWidth()) +
                        " " + kPaper;
    if (!alternate.empty()) entry += " " + alternate;
    d.line(entry);
    d.circle(x, y, r, kInk, "none", 0);
    double cy = y + r + 17 * row.k;
    for (const std::string& text : caption) {
      d.text(x, cy, row.captionSize(), "inter700", "middle", kInk, text);
      cy += row.captionSize() + 2;
    }
  }

  void selector(const Row& row, const std::string& param, double x, double y, const std::vector<double>& angles,
                const std::vector<std::string>& names, const std::string& caption, double nameGap = 13) {
    const double r = 13 * row.k;
    std::string entry = "selector " + param + " " + num(x) + " " + num(y) + " " + num(r) + " " +
                        num(3.2 * row.k) + " " + kPaper + " " + std::to_string(angles.size());
    for (double a : angles) entry += " " + num(a);
    for (size_t i = 0; i < angles.size(); ++i) {
      const double a = angles[i] * kPi / 180;
      const double tr = r + nameGap * row.k;
      d.text(x + tr * std::sin(a), y - tr * std::cos(a) + row.scaleSize() * 0.36, row.scaleSize(), "inter600",
             "middle", kGrey, names[i]);
    }
    d.line(entry);
    d.circle(x, y, r, kInk, "none", 0);
    const double nameRadius = r + nameGap * row.k;
    d.text(x, y + nameRadius + 12 * row.k, row.captionSize(), "inter700", "middle", kInk, caption);
  }

  // A switch: its slot joins the row's slot path, its pivot ring and captions are drawn, and
  // either texts (plain captions) or label entries (labelled) name the positions.
  void toggle(const Row& row, const std::string& target, double x, double y, const std::vector<Position>& positions,
              const std::string& title, bool labelled) {
    const double k = row.k;
    std::string entry = "switch " + target + " " + num(x) + " " + num(y) + " " + num(8 * k) + " " +
                        std::to_string(positions.size());
    bool side = false;
    for (const Position& p : positions) {
      double dx, dy;
      leverOffset(p.name, k, dx, dy);
      entry += " " + p.name + " " + p.value + " " + num(x + dx) + " " + num(y + dy);
      side = side || p.name == "side";
    }
    std::string& slots = k < 1 ? upperSlots : lowerSlots;
    const double h = 5.5 * k, v = 13.5 * k, arm = 12.5 * k;
    slots += "M" + num(x - h) + "," + num(y - v) + " H" + num(x + h);
    if (side) slots += " V" + num(y - h) + " H" + num(x + arm) + " V" + num(y + h) + " H" + num(x + h);
    slots += " V" + num(y + v) + " H" + num(x - h) + " Z ";
    d.circle(x, y, 1.8 * k, "none", kGrey, 0.8);
    if (!title.empty()) d.text(x - 6 * k, y - 20 * k, row.captionSize(), "inter700", "start", kInk, title);
    for (const Position& p : positions) {
      if (p.caption.empty()) continue;
      double dx, dy;
      captionOffset(p.name, k, dx, dy);
      if (labelled) {
        d.line("label " + target + " " + p.name + " " + num(x + dx) + " " + num(y + dy) + " " +
               num(row.switchTextSize()) + " start " + kInk + " " + quote(p.caption));
      } else {
        d.text(x + dx, y + dy, row.switchTextSize(), "inter600", "start", kGrey, p.caption);
      }
    }
    d.line(entry);
  }

  void button(const std::string& name, double x, double y, double r, const std::string& caption) {
    d.circle(x, y, r + 2.5, kWhite, kInk, 1.4);
    d.line("button " + name + " " + num(x) + " " + num(y) + " " + num(r) + " " + kInk);
    if (!caption.empty()) d.text(x, y + r + 16, 9, "inter700", "middle", kInk, caption);
  }

  void status(const std::string& name, double x, double y, const std::string& style) {
    d.line("status " + name + " " + num(x) + " " + num(y) + " " + style);
  }

  void header();
  void upperRow();
  void standardLowerRow();
  void compactLowerRow();

  std::string build() {
    const bool compact = layout_ == 1;
    d.line(compact ? "panel 1180 620" : "panel 1180 760");
    d.rect(0, 0, 1180, compact ? 620 : 760, 0, kPaper, "none", 0, false);
    d.rect(0, 0, 1180, 44, 0, kPaper, "none", 0, true);
    header();
    upperRow();
    d.path(kWhite, kInk, 1, upperSlots);
    if (compact) {
      compactLowerRow();
    } else {
      standardLowerRow();
    }
    d.path(kWhite, kInk, 1, lowerSlots);
    d.rules();
    return d.joined();
  }

 private:
  int layout_;
};

void Builder::header() {
  d.segment(0, 44, 1180, 44, kInk, 1.2);
  // The name badge: a dark half with the name, an outlined half with the script word.
  d.rect(16, 9, 113.2, 27, 5, kInk, "none", 0, false);
  d.rect(133.2, 9, 53.28, 27, 5, "none", kInk, 2, true);
  d.text(72.6, 30, 20, "inter700", "middle", kPaper, "VESSIN", 1);
  d.text(159.84, 29, 17.4, "kaushan400", "middle", kInk, "kova");
  // The bank box, its drop-down triangle, the slot number, patch name and message line.
  d.text(254, 26.5, 9, "inter700", "end", kGrey, "BANK");
  d.rect(262, 11, 120, 22, 0, kWhite, kInk, 1.2, true);
  d.path(kInk, "none", 0, "M366.5,19.75 L375.5,19.75 L371,24.7 Z");
  d.line("hotspot bank 262 11 120 22");
  status("bank", 270, 26.5, std::string("12 plex500 start ") + kInk);
  status("presetNumber", 400, 28, std::string("12 plex500 start ") + kInk);
  status("presetName", 434, 28, std::string("12 plex500 start ") + kInk);
  // The message line follows the longest patch name (14 characters from 434) and ends, at its
  // longest, clear of the LAYOUT caption.
  status("presetNote", 540, 27, std::string("10 inter600 start ") + kGrey);
  // The layout switch: the current layout's box dark with a light caption.
  const bool compact = layout_ == 1;
  d.text(899, 26.5, 9, "inter700", "end", kGrey, "LAYOUT");
  d.rect(906, 11, 86, 22, 0, compact ? kWhite : kInk, kInk, 1.2, true);
  d.text(949, 26.5, 10, "inter700", "middle", compact ? kInk : kPaper, "STANDARD");
  d.rect(992, 11, 78, 22, 0, compact ? kInk : kWhite, kInk, 1.2, true);
  d.text(1031, 26.5, 10, "inter700", "middle", compact ? kPaper : kInk, "COMPACT");
  d.line("hotspot layout:standard 906 11 86 22");
  d.line("hotspot layout:compact 992 11 78 22");
  button("about", 1112, 22, 7.5, "");
  d.text(1112, 26, 11, "inter700", "middle", kGrey, "?");
}

void Builder::upperRow() {
  const Row row{0.9};
  const double top = 52, h = 300, t1 = 107.6, t2 = 199.3, t3 = 291;
  const std::vector<double> shapeAngles = {-150, -110, -70, -25, 25, 70, 110, 150};
  const std::vector<std::string> shapeNames = {"C1", "C2", "3%", "12%", "50%", "RAMP", "TRI", "SINE"};
  std::vector<double> pitchAngles;
  for (int i = 0; i < 13; ++i) pitchAngles.push_back(-150 + 25 * i);
  const std::vector<std::string> pitchNames = {"C", "C#", "D", "D#", "E", "F", "F#",
                                               "G", "G#", "A", "A#", "B", "C"};

  // Columns: PITCH over CHORUSING, SEQUENCER (around the rate knob's fixed place), then 3 pixels
  // apart the three oscillators, MODULATION, FILTER (three knob columns), KEYBOARD, GAIN and AMP
  // (two knob columns). The oscillator and modulation boxes are as wide as their titles need.
  box(16, top, 94, 206, "PITCH");
  knob(row, "fineTune", 63, t1, {"FINE TUNE"}, "", true);
  selector(row, "transpose", 63, 204, pitchAngles, pitchNames, "TRANSPOSE", 17);

  box(16, 264, 94, 88, "CHORUSING");
  toggle(row, "chorus", 44, 314, {{"up", "2", "FAST"}, {"side", "0", "OFF"}, {"down", "1", "SLOW"}}, "", false);

  box(114, top, 94, h, "SEQUENCER");
  knob(row, "seqRate", 164, t1, {"RATE"}, "seqRateSync seqSync");
  knob(row, "seqDelay", 164, t2, {"DELAY"}, "seqDelaySync seqSync");
  toggle(row, "seqMode", 150, t3 + 4, {{"up", "1", "PLAY"}, {"side", "0", "OFF"}, {"down", "2", "RECORD"}}, "MODE",
         false);

  const double gap = 3, oscW = 109, modW = 103;
  for (int osc = 1; osc <= 3; ++osc) {
    const double x0 = 211 + (oscW + gap) * (osc - 1), cx = x0 + oscW / 2;
    const std::string n = std::to_string(osc);
    box(x0, top, oscW, h, "OSCILLATOR " + n);
    knob(row, "osc" + n + "Gain", cx, t1, {"LEVEL"});
    selector(row, "osc" + n + "Shape", cx, t2, shapeAngles, shapeNames, "WAVE");
    toggle(row, "osc" + n + "Octave", cx - 14, t3 + 4,
           {{"up", "1", "HIGH"}, {"side", "0", "STD"}, {"down", "-1", "LOW"}}, "OCTAVE", false);
  }

  const double modX = 211 + 3 * (oscW + gap), modCx = modX + modW / 2;
  box(modX, top, modW, h, "MODULATION");
  knob(row, "modRate", modCx, t1, {"RATE"});
  knob(row, "modDepth", modCx, t2, {"DEPTH"});
  toggle(row, "modDestination", modCx - 14, t3 + 4,
         {{"up", "0", "PITCH"}, {"side", "1", "GAIN"}, {"down", "2", "FILTER"}}, "DEST", false);

  const double filterX = modX + modW + gap, f1 = filterX + 36, f2 = f1 + 66, f3 = f2 + 66;
  box(filterX, top, 204, h, "FILTER");
  knob(row, "filterCutoff", f1, t1, {"CUTOFF"});
  knob(row, "filterResonance", f2, t1, {"RESONANCE"});
  knob(row, "filterEnvAmount", f3, t1, {"ENV AMOUNT"});
  knob(row, "filterAttack", f1, t2, {"ATTACK"});
  knob(row, "filterDecay", f2, t2, {"DECAY"});
  knob(row, "filterSustain", f3, t2, {"SUSTAIN"});
  knob(row, "filterRelease", f2, t3, {"RELEASE"});

  // The glide knob shows a speed: SLOW and FAST stand under its two end marks.
  const double keyboardX = filterX + 204 + gap, glideX = keyboardX + 43;
  box(keyboardX, top, 86, h, "KEYBOARD");
  knob(row, "glideTime", glideX, t1, {"GLIDE  SPEED"});
  d.text(glideX - 26, t1 + 27, 6.5, "inter600", "middle", kGrey, "SLOW");
  d.text(glideX + 26, t1 + 27, 6.5, "inter600", "middle", kGrey, "FAST");
  toggle(row, "keyboardMode", glideX - 14, 236, {{"up", "1", "MONO"}, {"down", "0", "POLY"}}, "MODE", false);

  const double gainX = keyboardX + 86 + gap;
  box(gainX, top, 74, h, "GAIN");
  knob(row, "sequenceLevel", gainX + 37, t1, {"SEQUENCE"});
  knob(row, "keyboardLevel", gainX + 37, t2, {"KEYBOARD"});

  box(1026, top, 138, h, "AMP");
  knob(row, "ampAttack", 1062, t1, {"ATTACK"});
  knob(row, "ampDecay", 1128, t1, {"DECAY"});
  knob(row, "ampSustain", 1062, t2, {"SUSTAIN"});
  knob(row, "ampRelease", 1128, t2, {"RELEASE"});
}

// The sequence box's status column: lamp in its ring, state word, take status rows. The box must
// reach about 152 pixels right of x for the widest value and instruction line.
void statusColumn(Builder& b, double x, int rows, double lampX) {
  b.d.line("lamp lamp " + num(lampX) + " 387 4.5 " + kLamp);
  b.d.path("none", kGrey, 1,
           "M" + num(lampX - 6) + ",387 A6,6 0 1,1 " + num(lampX + 6) + ",387 A6,6 0 1,1 " + num(lampX - 6) +
               ",387 Z");
  b.status("state", x, 392, std::string("13 inter800 start ") + kInk);
  for (int i = 0; i < rows; ++i) {
    const double y = 413 + 17 * i;
    b.status("label" + std::to_string(i), x, y,
             std::string("10 inter600 start ") + kGrey + " 10.5 inter500 " + kInk);
    b.status("value" + std::to_string(i), x + 74, y, std::string("10.5 inter500 start ") + kInk);
  }
}

void intervals(Builder& b, double x0, double y0, double w, double col1, double col2) {
  b.d.rect(x0, y0, w, 86, 0, "none", kInk, 1, true);
  b.d.text(x0 + 8, y0 + 15, 10, "inter800", "start", kInk, "INTERVALS");
  const double rows[2] = {y0 + 41, y0 + 70};
  b.d.circle(x0 + 12, rows[0] - 4, 3.5, kKeyboardDot, "none", 0);
  b.d.text(x0 + 20, rows[0], 10, "inter700", "start", kInk, "KBD");
  b.d.circle(x0 + 12, rows[1] - 4, 3.5, kSequenceDot, "none", 0);
  b.d.text(x0 + 20, rows[1], 10, "inter700", "start", kInk, "SEQ");
  const std::string style = std::string(" 13 plex500 middle ") + kInk;
  b.d.line("readout osc2Interval interval " + num(col1) + " " + num(rows[0]) + style);
  b.d.line("readout osc3Interval interval " + num(col2) + " " + num(rows[0]) + style);
  b.d.line("readout seqOsc2Interval interval " + num(col1) + " " + num(rows[1]) + style);
  b.d.line("readout seqOsc3Interval interval " + num(col2) + " " + num(rows[1]) + style);
}

// The step-entry buttons and the roll's texts, shown only while the step roll is.
void stepControls(Builder& b, double y, const double xs[3], double rollX, double rollTop, double rollBottom,
                  bool frame) {
  b.d.line("when step");
  if (frame) b.d.rect(xs[0] - 40, y - 26, xs[2] - xs[0] + 80, 72, 0, "none", kInk, 1, true);
  b.button("rest", xs[0], y, 10, "REST");
  b.button("tie", xs[1], y, 10, "TIE");
  b.button("back", xs[2], y, 10, "BACK");
  b.status("rollPage", rollX, rollTop + 11, std::string("10 inter600 start ") + kInk);
  b.status("rollHigh", rollX - 3, rollTop + 27, std::string("10 inter500 end ") + kInk);
  b.status("rollLow", rollX - 3, rollBottom, std::string("10 inter500 end ") + kInk);
  b.d.line("end");
}

// The boxes of the lower row that both layouts hold, each placed by its layout.
void loopBox(Builder& b, const Row& row, Rect box, double y) {
  b.box(box.x, box.y, box.w, box.h, "LOOP");
  b.d.line("when dim:seqSync=0");
  b.selector(row, "seqLength", box.x + box.w / 2, y, {-125, -75, -25, 25, 75, 125},
             {"OPEN", "1", "2", "4", "8", "16"}, "BARS");
  b.d.line("end");
}

void recorderBox(Builder& b, const Row& row, Rect box, double syncX, double timingX, double y, double undoX,
                 double undoY) {
  b.box(box.x, box.y, box.w, box.h, "RECORDER");
  b.toggle(row, "seqSync", syncX, y, {{"up", "1", "HOST"}, {"down", "0", "FREE"}}, "SYNC", true);
  b.toggle(row, "seqTiming", timingX, y, {{"up", "0", "RATE"}, {"side", "2", "STEP"}, {"down", "1", "PLAYED"}},
           "TIMING", true);
  b.button("undo", undoX, undoY, 10, "UNDO");
}

// The two knobs 78 apart, the on-stop switch 58 right of the second.
void followBox(Builder& b, const Row& row, Rect box, double pullX, double y, double switchY) {
  b.box(box.x, box.y, box.w, box.h, "FOLLOW");
  b.knob(row, "followPull", pullX, y, {"PULL"});
  b.knob(row, "followPocket", pullX + 78, y, {"POCKET"});
  b.toggle(row, "followOnStop", pullX + 136, switchY, {{"up", "0", "HOLD"}, {"down", "1", "RETURN"}}, "ON STOP",
           true);
}

void monoBox(Builder& b, const Row& row, Rect box, double x1, double y1, double x2, double y2) {
  b.box(box.x, box.y, box.w, box.h, "MONO");
  b.toggle(row, "monoPriority", x1, y1, {{"up", "0", "HIGH"}, {"side", "1", "LAST"}, {"down", "2", "LOW"}},
           "PRIORITY", true);
  b.toggle(row, "monoRetrig", x2, y2, {{"up", "1", "ON"}, {"down", "0", "OFF"}}, "RETRIG", true);
}

// The two knobs 82 apart about the box's middle.
void listenBox(Builder& b, const Row& row, Rect box, double y) {
  b.box(box.x, box.y, box.w, box.h, "LISTEN");
  b.knob(row, "listenAccent", box.x + box.w / 2 - 41, y, {"ACCENT"});
  b.knob(row, "listenBlend", box.x + box.w / 2 + 41, y, {"BLEND"});
}

void outputBox(Builder& b, const Row& row, Rect box, double y) {
  b.box(box.x, box.y, box.w, box.h, "OUTPUT");
  b.knob(row, "outputLevel", box.x + box.w / 2, y, {"LEVEL"});
}

// The joystick's cross and its captions, clear of the stick (radius 7) at full travel.
void joystickArt(Builder& b, double x, double y, double travel) {
  const double reach = travel + 7;
  b.d.path("none", kGrey, 0.8,
           "M" + num(x) + "," + num(y - travel) + " V" + num(y + travel) + " M" + num(x - travel) + "," + num(y) +
               " H" + num(x + travel));
  b.d.text(x, y - reach - 3, 9, "inter700", "middle", kInk, "\xE2\x86\x91 MOD");
  b.d.text(x, y + reach + 10, 9, "inter700", "middle", kInk, "\xE2\x86\x93 FILTER");
}

void Builder::standardLowerRow() {
  const Row row{1.0};
  const double top = 356;
  // Presetter: two digits with their spin strips, store, the recall switch.
  box(16, top, 192, 150, "PRESETTER");
  d.rect(34, 381, 38, 48, 0, kWhite, kInk, 1.2, true);
  d.rect(60, 381.6, 11.4, 46.8, 0, kPaper, "none", 0, false);
  d.line(std::string("digit @tens 0 9 34 381 38 48 47 415.5 18 plex500 middle ") + kInk);
  d.rect(76, 381, 38, 48, 0, kWhite, kInk, 1.2, true);
  d.rect(102, 381.6, 11.4, 46.8, 0, kPaper, "none", 0, false);
  d.line(std::string("digit @ones 0 9 76 381 38 48 89 415.5 18 plex500 middle ") + kInk);
  d.text(74, 444, 9, "inter700", "middle", kInk, "SLOT");
  button("store", 158, 400, 10, "STORE");
  toggle(row, "@recall", 40, 484, {{"up", "1", "RECALL"}, {"side", "0", "OFF"}, {"down", "2", "(RECALL)"}}, "",
         true);

  // The joystick box starts high enough that "MOD" stands above the stick's full travel.
  box(16, 512, 192, 238, "JOYSTICK");
  d.rect(61.75, 557.35, 97, 97, 0, "none", kGrey, 0.8, true);
  joystickArt(*this, 110.25, 605.85, 48.5);
  d.text(110.25, 690, 9, "inter700", "middle", kInk, "\xE2\x86\x90 BEND \xE2\x86\x92");
  d.line(std::string("joystick pitchBend joystickMod joystickCutoff 110.25 605.85 7 ") + kInk + " 5 48.5");

  // The sequence box reaches 155 pixels right of the status column (label0 at 550.71).
  box(214, top, 492, 394, "SEQUENCE");
  d.line("sequence 380.755 543.5 123.273 222.5 413 280 171.58 252.5 381 276.207 263");
  d.segment(531, 380, 531, 742, kGrey, 1);
  const double steps[3] = {300, 390.5, 481};
  stepControls(*this, 694, steps, 252.5, 381, 644, true);
  statusColumn(*this, 550.71, 6, 540.71);
  intervals(*this, 540, 612, 152, 613.71, 660);

  recorderBox(*this, row, {712, top, 130, 199}, 730, 775.67, 449.25, 776, 510);
  followBox(*this, row, {848, top, 232, 199}, 892, 440, 440);
  monoBox(*this, row, {1086, top, 78, 199}, 1104, 440, 1104, 510);
  listenBox(*this, row, {712, 563, 164, 187}, 650);
  loopBox(*this, row, {882, 563, 150, 187}, 650);
  outputBox(*this, row, {1038, 563, 126, 187}, 650);
}

void Builder::compactLowerRow() {
  const Row row{1.0};
  const double top = 356;
  // Presetter with the joystick: one two-digit slot field, store and recall buttons.
  box(16, top, 189, 254, "PRESETTER");
  d.rect(34, 381, 52, 48, 0, kWhite, kInk, 1.2, true);
  d.line(std::string("digit @number 0 99 34 381 52 48 60 415.5 18 plex500 middle ") + kInk);
  d.text(60, 444, 9, "inter700", "middle", kInk, "SLOT");
  button("store", 124, 400, 10, "STORE");
  button("recall", 172, 400, 10, "RECALL");
  joystickArt(*this, 94, 522, 40);
  d.text(172, 525.3, 9, "inter700", "middle", kInk, "\xE2\x86\x90 BEND \xE2\x86\x92");
  d.line(std::string("joystick pitchBend joystickMod joystickCutoff 94 522 7 ") + kInk + " 5 40");

  // The ring and the roll keep their places; the box reaches 155 pixels right of the status
  // column, whose lamp ring stands clear of the divider.
  box(211, top, 353, 254, "SEQUENCE");
  d.line("sequence 304.073 473.5 72.364 212 413 182.32 107.18 242 381 142.316 123");
  d.segment(389, 380, 389, 602, kGrey, 1);
  const double steps[3] = {262, 312, 362};
  stepControls(*this, 542, steps, 242, 381, 504, false);
  statusColumn(*this, 409, 4, 399);
  intervals(*this, 398, 484, 152, 471.71, 518);

  // Two rows beside it: RECORDER, FOLLOW, MONO over LISTEN, LOOP, OUTPUT.
  recorderBox(*this, row, {570, top, 176, 128}, 596, 640, 426, 712, 420);
  followBox(*this, row, {752, top, 244, 128}, 802, 420, 426);
  monoBox(*this, row, {1002, top, 162, 128}, 1035, 426, 1099, 426);
  listenBox(*this, row, {570, 490, 246, 120}, 548);
  loopBox(*this, row, {822, 490, 212, 120}, 552);
  outputBox(*this, row, {1040, 490, 124, 120}, 548);
}

// Entries by keyword that each layout must hold.
const std::map<std::string, int> kStandardCounts = {
    {"text", 444}, {"line", 299},   {"rule", 120},  {"circle", 53},  {"rect", 34},   {"knob", 27},
    {"status", 20}, {"label", 15},  {"switch", 13}, {"button", 6},   {"path", 5},    {"selector", 5},
    {"readout", 4}, {"hotspot", 3}, {"digit", 2},   {"when", 2},     {"end", 2},     {"panel", 1},
    {"joystick", 1}, {"sequence", 1}, {"lamp", 1}};
const std::map<std::string, int> kCompactCounts = {
    {"text", 444}, {"line", 299},   {"rule", 104},  {"circle", 53},  {"rect", 28},   {"knob", 27},
    {"status", 16}, {"label", 12},  {"switch", 12}, {"button", 7},   {"path", 5},    {"selector", 5},
    {"readout", 4}, {"hotspot", 3}, {"digit", 1},   {"when", 2},     {"end", 2},     {"panel", 1},
    {"joystick", 1}, {"sequence", 1}, {"lamp", 1}};

bool countsMatch(const char* name, const std::map<std::string, int>& have, const std::map<std::string, int>& want) {
  bool ok = have.size() == want.size();
  for (const auto& [keyword, n] : want) {
    const auto it = have.find(keyword);
    const int got = it == have.end() ? 0 : it->second;
    if (got != n) {
      std::fprintf(stderr, "panel_layouts: %s has %d %s entries, wants %d\n", name, got, keyword.c_str(), n);
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: panel_layouts OUTPUT_FOLDER\n");
    return 2;
  }
  Builder standard(0), compact(1);
  const std::string standardText = standard.build(), compactText = compact.build();
  const bool ok = countsMatch("standard", standard.d.counts(), kStandardCounts) &
                  countsMatch("compact", compact.d.counts(), kCompactCounts);
  if (!ok) return 1;
  const std::string folder = argv[1];
  for (const auto& [name, text] : {std::pair{"standard.txt", &standardText}, std::pair{"compact.txt", &compactText}}) {
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << *text;
    if (!out.good()) {
      std::fprintf(stderr, "panel_layouts: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
