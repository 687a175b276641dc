// The panel description reader: one entry per line, a keyword and space-separated tokens, turned
// into the Panel's records. Numbers are read in the C locale whatever the process locale is.
#include <stdlib.h>

#include <cerrno>
#include <climits>
#include <cmath>

#include "params/ClassicLocale.h"
#include "ui/panel/Panel.h"

namespace vessin::ui {
namespace {

// The reason a line cannot be read; the reader adds the line number.
struct LineFailure {
  // Thrown only inside this reader; read() catches it and turns it into a PanelError.
  std::string reason_;
};

// Never returns, so the conversions below can use a value right after their checks.
[[noreturn]] void fail(std::string reason) { throw LineFailure{std::move(reason)}; }

// Splits one line into tokens: spaces separate; a double quote starts a quoted token that runs to
// the next unescaped quote (or the end of the line), a backslash taking the next character as is.
std::vector<std::string> tokenize(std::string_view line) {
  // Only the space separates, so a tab becomes part of a token. An empty pair of quotes yields an
  // empty token, which lets an entry carry an empty text and still keep its token count.
  std::vector<std::string> tokens;
  size_t i = 0;
  while (true) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::string token;
    // A quote counts only at the start of a token; inside an unquoted one it is an ordinary
    // character.
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        // Skips the backslash so that the next character is taken literally: a\"b inside quotes
        // gives a"b. A backslash at the very end of the line stands for itself.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        token += line[i++];
      }
      if (i < line.size()) ++i;  // the closing quote
    } else {
      while (i < line.size() && line[i] != ' ') token += line[i++];
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Call this only for characters that passed isHex. The tests rely on the ASCII order of digits,
// then capitals, then small letters.
int hexValue(char c) {
  if (c <= '9') return c - '0';
  if (c <= 'F') return c - 'A' + 10;
  return c - 'a' + 10;
}

// The tokens of one line with conversions by value type; each failure names its reason.
class Tokens {
 public:
  explicit Tokens(std::vector<std::string> tokens) : t_(std::move(tokens)) {}
  size_t size() const { return t_.size(); }

  const std::string& word(size_t i) const {
    // All conversions fetch their token here, so an entry that is too short fails with a reason
    // instead of reading past the list.
    if (i >= t_.size()) fail("invalid vector subscript");
    return t_[i];
  }

  float number(size_t i) const {
    const std::string& s = word(i);
    char* end = nullptr;
    // errno must be cleared first, because strtof_l sets it on a range error but does not reset it
    // on success.
    errno = 0;
    // The C locale fixes the point as the decimal sign. Words such as inf and nan are also
    // accepted, which is why read() checks the panel's size for finite values at the end.
    const float v = strtof_l(s.c_str(), &end, classicLocale());
    if (end == s.c_str()) fail("invalid stof argument");
    if (errno == ERANGE) fail("stof argument out of range");
    return v;
  }

  // Same steps as number(), but in double precision for a switch position's value.
  double switchValue(size_t i) const {
    const std::string& s = word(i);
    char* end = nullptr;
    errno = 0;
    const double v = strtod_l(s.c_str(), &end, classicLocale());
    if (end == s.c_str()) fail("invalid stod argument");
    if (errno == ERANGE) fail("stod argument out of range");
    return v;
  }

  int32_t integer(size_t i) const {
    const std::string& s = word(i);
    char* end = nullptr;
    errno = 0;
    const long v = strtol(s.c_str(), &end, 10);
    if (end == s.c_str()) fail("invalid stoi argument");
    // long can be wider than int32_t, so a value strtol accepts may still be too large for the
    // cast and is tested against the int range.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) fail("stoi argument out of range");
    return static_cast<int32_t>(v);
  }

  uint32_t colour(size_t i) const {
    const std::string& s = word(i);
    // 0 is the mark for no colour; the painter skips a fill or outline that has it.
    if (s == "none") return 0;
    if (s.size() != 9 || s[0] != '#') fail("bad colour " + s);
    if (!isHex(s[1])) fail("invalid stoul argument");
    uint32_t v = 0;
    // Each digit shifts the value by four bits, so the first pair ends up in the top byte as the
    // alpha: #80FF0000 becomes 0x80FF0000.
    for (size_t k = 1; k < s.size() && isHex(s[k]); ++k) v = (v << 4) | static_cast<uint32_t>(hexValue(s[k]));
    return v;
  }

  int32_t face(size_t i) const {
    const std::string& s = word(i);
    const int32_t f = panelFace(s);
    if (f < 0) fail("unknown face " + s);
    return f;
  }

  // Unlike face(), this has no failing case: a word other than end or middle means start.
  int32_t align(size_t i) const {
    const std::string& s = word(i);
    if (s == "end") return 2;
    if (s == "middle") return 1;
    return 0;
  }

  int32_t param(size_t i) const {
    const std::string& s = word(i);
    const int32_t id = panelParamKey(s);
    // kNoParam is refused here because elsewhere it marks an entry as tied to a local key.
    if (id == kNoParam) fail("unknown parameter " + s);
    return id;
  }

  /// A parameter, or a local key (a token starting with "@", returned without it in key).
  int32_t target(size_t i, std::string& key) const {
    const std::string& s = word(i);
    if (!s.empty() && s[0] == '@') {
      key = s.substr(1);
      return kNoParam;
    }
    // Clearing the key keeps the two outcomes apart: either a parameter with an empty key, or
    // kNoParam with the key's name.
    key.clear();
    return param(i);
  }

 private:
  std::vector<std::string> t_;
};

}  // namespace

int32_t panelParamKey(std::string_view word) {
  // The map is built once, on the first call, and skips ids without a key word. If two ids had the
  // same word, emplace would keep the lower id. The std::less<> comparison lets find() take the
  // string_view without making a string.
  static const std::map<std::string, int32_t, std::less<>> keys = [] {
    std::map<std::string, int32_t, std::less<>> m;
    for (int32_t id = 0; id < kParamCount; ++id) {
      if (const char* k = paramKeyWord(id)) m.emplace(k, id);
    }
    return m;
  }();
  const auto it = keys.find(word);
  return it == keys.end() ? kNoParam : it->second;
}

int32_t panelFace(std::string_view name) {
  // The position in this list is the face number stored in each TextItem and used as a literal by
  // the drawing code, so reordering it would change the fonts of existing texts.
  static constexpr std::string_view faces[6] = {"inter500", "inter600", "inter700",
                                                "inter800", "plex500",  "kaushan400"};
  for (int32_t i = 0; i < 6; ++i) {
    if (faces[i] == name) return i;
  }
  return -1;
}

// Reading happens during construction, so a description that cannot be read throws PanelError and
// no Panel comes to exist.
Panel::Panel(std::string_view text, const PanelFonts& fonts) : fonts_(fonts) { read(text); }

// Goes through the text once and appends records in the order of the lines, which is also the
// drawing order within each kind. An entry's tokens are read by fixed position, counted from the
// keyword at 0.
void Panel::read(std::string_view text) {
  std::string condition;
  int64_t lineNumber = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t next = text.find('\n', at);
    // The last line needs no newline; at then moves past the end and the loop stops.
    if (next == std::string_view::npos) next = text.size();
    const std::string_view line = text.substr(at, next - at);
    at = next + 1;
    // Counted before the line is read, so the first is 1 and blank lines count too, as an editor
    // would show them.
    ++lineNumber;
    try {
      Tokens t(tokenize(line));
      if (t.size() == 0) continue;
      const std::string& keyword = t.word(0);
      if (keyword == "panel") {
        const float w = t.number(1);
        const float h = t.number(2);
        width_ = w;
        height_ = h;
      } else if (keyword == "rect" || keyword == "circle" || keyword == "line" || keyword == "path") {
        PanelShape s;
        if (keyword == "rect") {
          s.kind = 0;
          s.a = t.number(1), s.b = t.number(2), s.c = t.number(3), s.d = t.number(4), s.e = t.number(5);
          s.fill = t.colour(6);
          s.stroke = t.colour(7);
          s.strokeWidth = t.number(8);
          // A rectangle without outline that starts at 0, 0 and spans the panel's width also sets
          // the background colour. This compares with width_, so the panel entry has to come
          // before it. If several rectangles qualify, the last one wins.
          if (s.a == 0 && s.b == 0 && s.c >= width_ && s.stroke == 0) background_ = s.fill;
        } else if (keyword == "circle") {
          s.kind = 1;
          s.a = t.number(1), s.b = t.number(2), s.c = t.number(3);
          s.fill = t.colour(4);
          s.stroke = t.colour(5);
          s.strokeWidth = t.number(6);
        } else if (keyword == "line") {
          s.kind = 2;
          s.a = t.number(1), s.b = t.number(2), s.c = t.number(3), s.d = t.number(4);
          s.stroke = t.colour(5);
          s.strokeWidth = t.number(6);
          s.roundCap = t.word(7) == "round" ? 1 : 0;
        } else {
          s.kind = 3;
          s.fill = t.colour(1);
          s.stroke = t.colour(2);
          s.strokeWidth = t.number(3);
          s.pathData = t.word(4);
          auto path = std::make_shared<Path>();
          // Data that cannot be parsed does not fail the line: the shape is kept without a path
          // and the painter passes over it.
          if (path->parseSvg(s.pathData)) s.path = std::move(path);
        }
        shapes_.push_back(std::move(s));
        // Each list with conditions gets one entry per record, an empty one outside a when block.
        // Painting pairs them by index, so both pushes must stay together.
        shapeConditions_.push_back(condition);
      } else if (keyword == "text") {
        TextItem item;
        item.x = t.number(1), item.y = t.number(2), item.size = t.number(3);
        item.face = t.face(4);
        item.align = t.align(5);
        item.colour = t.colour(6);
        item.letterSpacing = t.number(7);
        item.text = t.word(8);
        texts_.push_back(std::move(item));
        textConditions_.push_back(condition);
      } else if (keyword == "knob" || keyword == "selector" || keyword == "switch" || keyword == "readout" ||
                 keyword == "joystick" || keyword == "button" || keyword == "hotspot" || keyword == "digit") {
        PanelControl c;
        if (keyword == "knob" || keyword == "selector") {
          c.kind = keyword == "knob" ? kKnob : kSelector;
          c.param = t.param(1);
          c.x = t.number(2), c.y = t.number(3), c.r = t.number(4), c.width = t.number(5);
          c.colour = t.colour(6);
          // The two extra parameters are optional but come as a pair: nine tokens are the keyword,
          // six required values and both of them.
          if (c.kind == kKnob && t.size() >= 9) {
            c.altParam = t.param(7);
            c.switchParam = t.param(8);
          }
          if (c.kind == kSelector) {
            const int32_t count = t.integer(7);
            // A count larger than the angles given fails in word() when the tokens run out. A
            // count of 0 or less leaves the list empty, and the painter then draws no pointer.
            for (int32_t k = 0; k < count; ++k) c.angles.push_back(t.number(8 + static_cast<size_t>(k)));
          }
        } else if (keyword == "switch") {
          c.kind = kSwitch;
          c.param = t.target(1, c.key);
          c.x = t.number(2), c.y = t.number(3), c.flick = t.number(4);
          const int32_t count = t.integer(5);
          for (int32_t k = 0; k < count; ++k) {
            // Each position takes four tokens, starting at 6: the first uses 6 to 9 and the second
            // 10 to 13.
            const size_t base = 6 + 4 * static_cast<size_t>(k);
            SwitchPosition p;
            p.name = t.word(base);
            p.value = t.switchValue(base + 1);
            p.x = t.number(base + 2);
            p.y = t.number(base + 3);
            c.positions.push_back(std::move(p));
          }
          // emplace leaves an existing value alone, so when several entries share a key the first
          // one sets its start value.
          if (c.param == kNoParam) locals_.emplace(c.key, 0);  // a local-key switch
        } else if (keyword == "readout") {
          c.kind = kReadout;
          c.param = t.param(1);
          // Requires the token to be present but does not use its content.
          t.word(2);
          c.valueText.x = t.number(3), c.valueText.y = t.number(4), c.valueText.size = t.number(5);
          c.valueText.face = t.face(6);
          c.valueText.align = t.align(7);
          c.valueText.colour = t.colour(8);
          c.x = c.valueText.x;
          // Centres the control on its number: the text's y is the baseline, so the centre is
          // raised by about half a digit's height. For size 10 at y 100 this gives y 96.5, and the
          // radius below becomes 14.
          c.y = c.valueText.y - 0.35f * c.valueText.size;
          c.r = 1.4f * c.valueText.size;
        } else if (keyword == "joystick") {
          c.kind = kJoystick;
          c.param = t.param(1);
          c.modParam = t.param(2);
          c.cutoffParam = t.param(3);
          c.x = t.number(4), c.y = t.number(5), c.r = t.number(6);
          c.colour = t.colour(7);
          c.bendRange = t.number(8);
          c.travel = t.number(9);
          // drawControl divides by bendRange, so 0 must not get through. Writing the test as a
          // negation also refuses NaN.
          if (!(c.bendRange > 0) || !(c.travel > 0)) fail("a joystick's bend range and travel must be above 0");
        } else if (keyword == "button") {
          c.kind = kButton;
          c.name = t.word(1);
          c.x = t.number(2), c.y = t.number(3), c.r = t.number(4);
          c.colour = t.colour(5);
        } else if (keyword == "hotspot") {
          c.kind = kHotspot;
          c.name = t.word(1);
          c.rx = t.number(2), c.ry = t.number(3), c.rw = t.number(4), c.rh = t.number(5);
          // Hotspots and digits are given as rectangles; x and y hold the middle, so these
          // controls have a centre like the round ones.
          c.x = c.rx + c.rw / 2;
          c.y = c.ry + c.rh / 2;
        } else {
          c.kind = kDigit;
          const std::string& key = t.word(1);
          if (key.empty() || key[0] != '@') fail("a digit's key starts with @");
          c.key = key.substr(1);
          c.min = t.integer(2);
          c.max = t.integer(3);
          // Equal limits are allowed and leave the digit a single value.
          if (c.max < c.min) fail("a digit's max is below its min");
          c.rx = t.number(4), c.ry = t.number(5), c.rw = t.number(6), c.rh = t.number(7);
          c.x = c.rx + c.rw / 2;
          c.y = c.ry + c.rh / 2;
          c.valueText.x = t.number(8), c.valueText.y = t.number(9), c.valueText.size = t.number(10);
          c.valueText.face = t.face(11);
          c.valueText.align = t.align(12);
          c.valueText.colour = t.colour(13);
          // The digit starts at its minimum unless an earlier entry already gave the key a value.
          locals_.emplace(c.key, c.min);
        }
        controls_.push_back(std::move(c));
        controlConditions_.push_back(condition);
      } else if (keyword == "status") {
        PanelStatus s;
        s.name = t.word(1);
        s.primary.x = t.number(2), s.primary.y = t.number(3), s.primary.size = t.number(4);
        s.primary.face = t.face(5);
        s.primary.align = t.align(6);
        s.primary.colour = t.colour(7);
        // The second style starts as a copy, so it keeps the position and alignment. The optional
        // tokens change only its size, face and colour, and without them both styles look the
        // same.
        s.secondary = s.primary;
        if (t.size() >= 11) {
          s.secondary.size = t.number(8);
          s.secondary.face = t.face(9);
          s.secondary.colour = t.colour(10);
        }
        statuses_.push_back(std::move(s));
        statusConditions_.push_back(condition);
      } else if (keyword == "lamp") {
        PanelLamp l;
        l.name = t.word(1);
        l.x = t.number(2), l.y = t.number(3), l.r = t.number(4);
        l.colour = t.colour(5);
        // Lamps get no condition, so a surrounding when block has no effect on them; the painter
        // looks only at lit.
        lamps_.push_back(std::move(l));
      } else if (keyword == "label") {
        PanelLabel l;
        l.param = t.target(1, l.key);
        l.pos = t.word(2);
        l.caption.x = t.number(3), l.caption.y = t.number(4), l.caption.size = t.number(5);
        l.caption.align = t.align(6);
        l.caption.colour = t.colour(7);
        l.caption.text = t.word(8);
        labels_.push_back(std::move(l));
        labelConditions_.push_back(condition);
      } else if (keyword == "sequence") {
        SequenceArea s;
        s.present = 1;
        s.ringX = t.number(1), s.ringY = t.number(2), s.ringR = t.number(3);
        for (size_t k = 0; k < 4; ++k) s.extra[k] = t.number(4 + k);
        // The four extra values are required, while the roll's rectangle is read only when all
        // four of its numbers are there.
        if (t.size() >= 12) {
          s.rollX = t.number(8), s.rollY = t.number(9), s.rollW = t.number(10), s.rollH = t.number(11);
        }
        // There is one sequence area per panel, so a later entry replaces an earlier one as a
        // whole.
        sequence_ = s;
      } else if (keyword == "rule") {
        PanelRule r;
        r.x1 = t.number(1), r.y1 = t.number(2), r.x2 = t.number(3), r.y2 = t.number(4);
        rules_.push_back(r);
      } else if (keyword == "when") {
        // Blocks do not nest: a second when replaces the condition, and a single end clears it.
        // The word is stored as it is and not checked here.
        condition = t.word(1);
      } else if (keyword == "end") {
        condition.clear();
      } else {
        fail("unknown entry " + keyword);
      }
    } catch (const LineFailure& f) {
      // The first failing line ends the reading, and its number is put in front of the reason.
      throw PanelError("panel description line " + std::to_string(lineNumber) + ": " + f.reason_);
    }
  }
  // Checked after the whole text because the panel entry may be absent. The finite test is needed
  // as well, since an infinite size would pass the comparisons with 0.
  if (!std::isfinite(width_) || !std::isfinite(height_) || !(width_ > 0) || !(height_ > 0)) {
    throw PanelError("panel description has no size");
  }
  // Gives each parameter its default in normalized form, so the first frame has values to draw
  // before any are set.
  for (int32_t id = 0; id < kParamCount; ++id) values_[id] = paramTable[id].defaultNormalized();
}

}  // namespace vessin::ui
