// The canvas on cairo: shapes, strokes, images and text with FreeType faces from memory.
#include "ui/canvas/Canvas.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace vessin::ui {
namespace {

// Draws shapes, paths, images and text onto a cairo surface in logical units, and loads fonts and
// pictures from memory. A Path only records moves, lines, cubics and closes; quadratic curves,
// arcs and SVG data are turned into these, and the canvas replays them when it fills or strokes.
// Drawing calls skip non-finite geometry. Shapes, paths and text use the current colour, which is
// handed to cairo just before drawing. Text is cleaned to valid UTF-8, set in a font made for
// whole device pixels and placed by one shared routine, so measured bounds match what is drawn.
constexpr double kPi = 3.14159265358979323846;

// Callers need this besides their size checks, because a comparison such as w <= 0 is false for
// NaN and would let it through.
bool finite(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the byte starts none.
size_t utf8SequenceLength(std::string_view s, size_t i) {
  // char may be signed, in which case bytes from 0x80 up would compare as negative numbers.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  uint32_t cp = 0;
  // C0 and C1 are left out because they could only begin an overlong form of an ASCII character.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
  // inside the view.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 41 = 233, the code point
    // of é.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms, such as E0 80 80 for zero, and values above the Unicode limit.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  // Surrogate halves are not characters, and UTF-8 does not allow them to be encoded.
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

}  // namespace

// Each bad byte becomes one question mark and the scan resumes at the next byte, so the result has
// the same length as the input. cairo needs this: an invalid string puts its context into an error
// state that stops all later drawing.
std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8SequenceLength(text, i);
    if (n == 0) {
      out += '?';
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

// Splits by code point, so a letter and its combining accent come out as two entries. Bad bytes
// are replaced as in validUtf8, and joining the parts gives that function's result.
std::vector<std::string> utf8Characters(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8SequenceLength(text, i);
    if (n == 0) {
      out.emplace_back("?");
      ++i;
    } else {
      out.emplace_back(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Path

void Path::ensureStart() {
  // A path that begins with a line or curve starts at the origin.
  if (!hasCurrent_) moveTo(0, 0);
}

void Path::moveTo(float x, float y) {
  // Kinds are 0 move, 1 line, 2 cubic and 3 close, and replay relies on these numbers. Unused
  // coordinates are zero so that finitePath can check all six.
  ops_.push_back({0, {x, y, 0, 0, 0, 0}});
  startX_ = curX_ = x;
  startY_ = curY_ = y;
  hasCurrent_ = true;
}

void Path::lineTo(float x, float y) {
  ensureStart();
  ops_.push_back({1, {x, y, 0, 0, 0, 0}});
  curX_ = x;
  curY_ = y;
}

void Path::cubicTo(float x1, float y1, float x2, float y2, float x, float y) {
  ensureStart();
  ops_.push_back({2, {x1, y1, x2, y2, x, y}});
  curX_ = x;
  curY_ = y;
}

void Path::quadTo(float x1, float y1, float x, float y) {
  ensureStart();
  // The same curve as a cubic has its control points two thirds of the way from each end to the
  // quadratic one. From (0,0) by (3,3) to (6,0) they are (2,2) and (4,2).
  const float c1x = curX_ + 2.0f / 3.0f * (x1 - curX_);
  const float c1y = curY_ + 2.0f / 3.0f * (y1 - curY_);
  const float c2x = x + 2.0f / 3.0f * (x1 - x);
  const float c2y = y + 2.0f / 3.0f * (y1 - y);
  cubicTo(c1x, c1y, c2x, c2y, x, y);
}

// Adds an SVG elliptical arc from the current point as a run of cubics. Equal end points add
// nothing, and a zero or non-finite radius gives a straight line.
void Path::arcTo(float rxIn, float ryIn, float rotationDegrees, bool largeArc, bool sweep, float x, float y) {
  ensureStart();
  const double x0 = curX_, y0 = curY_;
  double rx = std::fabs(rxIn), ry = std::fabs(ryIn);
  if ((x0 == x && y0 == y)) return;
  if (rx == 0 || ry == 0 || !std::isfinite(rx) || !std::isfinite(ry)) {
    lineTo(x, y);
    return;
  }
  // Endpoint to centre parameterisation (SVG implementation notes, F.6.5).
  const double phi = rotationDegrees * kPi / 180.0;
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  const double dx2 = (x0 - x) / 2.0, dy2 = (y0 - y) / 2.0;
  const double x1p = cosPhi * dx2 + sinPhi * dy2;
  const double y1p = -sinPhi * dx2 + cosPhi * dy2;
  // Above 1 the radii are too small to reach both ends, so they are enlarged until they just do.
  // From (0,0) to (10,0) with radius 2, lambda is 25 / 4 = 6.25, the factor is 2.5 and the arc
  // becomes a half circle of radius 5.
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
  const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  // Rounding can push the numerator slightly below zero when the radii only just fit, and the
  // square root would then be NaN.
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
  // Two ellipses pass through both points; the sign picks the centre that matches the two flags.
  if (largeArc == sweep) coef = -coef;
  const double cxp = coef * rx * y1p / ry;
  const double cyp = -coef * ry * x1p / rx;
  const double cx = cosPhi * cxp - sinPhi * cyp + (x0 + x) / 2.0;
  const double cy = sinPhi * cxp + cosPhi * cyp + (y0 + y) / 2.0;
  // Signed angle from the first vector to the second, between minus and plus half a turn.
  const auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
  double delta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
  // Brings the angle into the direction asked for: with sweep set, -90 degrees becomes 270.
  if (!sweep && delta > 0) delta -= 2 * kPi;
  if (sweep && delta < 0) delta += 2 * kPi;
  // Split into pieces of at most 90 degrees, each one cubic.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (kPi / 2) - 1e-9)));
  const double step = delta / pieces;
  // Length of the control arms relative to the tangent, about 0.5523 for a quarter turn. It is
  // negative for a negative step, which turns the tangents round, so both directions share the
  // code below.
  const double k = 4.0 / 3.0 * std::tan(step / 4.0);
  double t = theta1;
  const auto point = [&](double a, double& px, double& py) {
    const double ex = rx * std::cos(a), ey = ry * std::sin(a);
    px = cx + cosPhi * ex - sinPhi * ey;
    py = cy + sinPhi * ex + cosPhi * ey;
  };
  const auto tangent = [&](double a, double& tx, double& ty) {
    const double ex = -rx * std::sin(a), ey = ry * std::cos(a);
    tx = cosPhi * ex - sinPhi * ey;
    ty = sinPhi * ex + cosPhi * ey;
  };
  for (int i = 0; i < pieces; ++i) {
    double p0x, p0y, p1x, p1y, t0x, t0y, t1x, t1y;
    point(t, p0x, p0y);
    point(t + step, p1x, p1y);
    tangent(t, t0x, t0y);
    tangent(t + step, t1x, t1y);
    // The last piece ends exactly on the requested point, so rounding leaves no gap before the
    // next operation.
    if (i == pieces - 1) {
      p1x = x;
      p1y = y;
    }
    cubicTo(static_cast<float>(p0x + k * t0x), static_cast<float>(p0y + k * t0y),
            static_cast<float>(p1x - k * t1x), static_cast<float>(p1y - k * t1y), static_cast<float>(p1x),
            static_cast<float>(p1y));
    t += step;
  }
}

// Moves the current point back to the start of the subpath, where a following line or curve then
// begins.
void Path::close() {
  if (!hasCurrent_) return;
  ops_.push_back({3, {0, 0, 0, 0, 0, 0}});
  curX_ = startX_;
  curY_ = startY_;
}

// For positive sizes the corners run clockwise on screen, which matters under the winding rule
// when shapes overlap in one path.
void Path::rectangle(float x, float y, float w, float h) {
  moveTo(x, y);
  lineTo(x + w, y);
  lineTo(x + w, y + h);
  lineTo(x, y + h);
  close();
}

namespace {

// Reads SVG path data: a command letter, then its numbers (separated by blanks or commas).
class SvgReader {
 public:
  // Keeps only a view, so the text must outlive the reader.
  explicit SvgReader(std::string_view s) : s_(s) {}

  void skipSeparators() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == ',' || s_[i_] == '\t' || s_[i_] == '\n' ||
                              s_[i_] == '\r' || s_[i_] == '\f')) {
      ++i_;
    }
  }
  bool atEnd() {
    skipSeparators();
    return i_ >= s_.size();
  }
  // Lets parseSvg see whether another group of numbers follows, in which case the same command is
  // repeated without its letter.
  bool atNumber() {
    skipSeparators();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
  }
  // Does not check for the end; atEnd must have returned false just before.
  char command() { return s_[i_++]; }

  // Takes the longest number at the position, so packed data works: "1.5.5" reads as 1.5 and .5,
  // and "10-5" as 10 and -5. Without a digit it fails.
  bool number(float& out) {
    skipSeparators();
    size_t j = i_;
    if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
    size_t digits = 0;
    while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j, ++digits;
    if (j < s_.size() && s_[j] == '.') {
      ++j;
      while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j, ++digits;
    }
    if (digits == 0) return false;
    if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
      size_t e = j + 1;
      if (e < s_.size() && (s_[e] == '+' || s_[e] == '-')) ++e;
      // The exponent is taken only if digits follow the letter; otherwise the letter stays unread.
      if (e < s_.size() && std::isdigit(static_cast<unsigned char>(s_[e]))) {
        while (e < s_.size() && std::isdigit(static_cast<unsigned char>(s_[e]))) ++e;
        j = e;
      }
    }
    // A decimal number built by hand so that the process locale plays no part.
    std::string text(s_.substr(i_, j - i_));
    double mantissa = 0, scale = 1;
    bool negative = false, fraction = false;
    int exponent = 0;
    size_t k = 0;
    if (text[k] == '+' || text[k] == '-') negative = text[k++] == '-';
    // For "-12.5e1" the digits build 12, then add 5 * 0.1 to make 12.5; the exponent makes it 125
    // and the sign is applied last.
    for (; k < text.size() && text[k] != 'e' && text[k] != 'E'; ++k) {
      if (text[k] == '.') {
        fraction = true;
      } else if (fraction) {
        scale /= 10;
        mantissa += (text[k] - '0') * scale;
      } else {
        mantissa = mantissa * 10 + (text[k] - '0');
      }
    }
    if (k < text.size()) exponent = std::atoi(text.c_str() + k + 1);
    double value = mantissa * std::pow(10.0, std::clamp(exponent, -400, 400));
    out = static_cast<float>(negative ? -value : value);
    i_ = j;
    // A number too large for a float fails here, and with it the whole path.
    return std::isfinite(out);
  }

  // Reads exactly one character, since SVG lets arc flags run into what follows: "0015" is flag 0,
  // flag 0 and the number 15.
  bool flag(bool& out) {
    skipSeparators();
    if (i_ < s_.size() && (s_[i_] == '0' || s_[i_] == '1')) {
      out = s_[i_++] == '1';
      return true;
    }
    return false;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

// Builds into a separate path and replaces this one only when all the data has been read, so a
// failure leaves the old path as it was. Empty data succeeds and gives an empty path.
bool Path::parseSvg(std::string_view data) {
  Path result;
  SvgReader r(data);
  float cx = 0, cy = 0, sx = 0, sy = 0;      // current and subpath start points
  float lastCx = 0, lastCy = 0;              // last control point, for S and T
  char previous = 0;
  bool ok = true;
  while (ok && !r.atEnd()) {
    char cmd = r.command();
    const bool rel = cmd >= 'a' && cmd <= 'z';
    const char up = static_cast<char>(rel ? cmd - 32 : cmd);
    if (std::string_view("MLHVCSQTAZ").find(up) == std::string_view::npos) return false;
    // The first command must be a move. A relative one works too, because the current point starts
    // at the origin.
    if (previous == 0 && up != 'M') return false;
    bool first = true;
    do {
      float v[7];
      const auto read = [&](int n) {
        for (int k = 0; k < n; ++k) {
          if (!r.number(v[k])) return false;
        }
        return true;
      };
      // Taken once for each group of numbers, so all points of a relative curve are measured from
      // where that curve starts.
      const float ox = rel ? cx : 0, oy = rel ? cy : 0;
      char done = up;
      switch (up) {
        case 'M':
          if (!read(2)) return false;
          if (first) {
            cx = v[0] + ox;
            cy = v[1] + oy;
            sx = cx;
            sy = cy;
            result.moveTo(cx, cy);
          } else {
            cx = v[0] + ox;
            cy = v[1] + oy;
            result.lineTo(cx, cy);
            // Further pairs after a move are lines: "m1 1 2 2" moves to (1,1) and draws to (3,3).
            done = 'L';
          }
          break;
        case 'L':
          if (!read(2)) return false;
          cx = v[0] + ox;
          cy = v[1] + oy;
          result.lineTo(cx, cy);
          break;
        case 'H':
          if (!read(1)) return false;
          cx = v[0] + ox;
          result.lineTo(cx, cy);
          break;
        case 'V':
          if (!read(1)) return false;
          cy = v[0] + oy;
          result.lineTo(cx, cy);
          break;
        case 'C':
          if (!read(6)) return false;
          result.cubicTo(v[0] + ox, v[1] + oy, v[2] + ox, v[3] + oy, v[4] + ox, v[5] + oy);
          lastCx = v[2] + ox;
          lastCy = v[3] + oy;
          cx = v[4] + ox;
          cy = v[5] + oy;
          break;
        case 'S': {
          if (!read(4)) return false;
          const bool smooth = previous == 'C' || previous == 'S';
          // The first control point mirrors the last one of the preceding curve: at (10,10) with
          // the last at (8,6) it is (12,14). After anything but C or S it is the current point.
          const float c1x = smooth ? 2 * cx - lastCx : cx, c1y = smooth ? 2 * cy - lastCy : cy;
          result.cubicTo(c1x, c1y, v[0] + ox, v[1] + oy, v[2] + ox, v[3] + oy);
          lastCx = v[0] + ox;
          lastCy = v[1] + oy;
          cx = v[2] + ox;
          cy = v[3] + oy;
          break;
        }
        case 'Q':
          if (!read(4)) return false;
          result.quadTo(v[0] + ox, v[1] + oy, v[2] + ox, v[3] + oy);
          lastCx = v[0] + ox;
          lastCy = v[1] + oy;
          cx = v[2] + ox;
          cy = v[3] + oy;
          break;
        case 'T': {
          if (!read(2)) return false;
          const bool smooth = previous == 'Q' || previous == 'T';
          // The mirrored point is stored as the new control point, so a chain of T commands keeps
          // mirroring. After anything but Q or T the curve is a straight line.
          lastCx = smooth ? 2 * cx - lastCx : cx;
          lastCy = smooth ? 2 * cy - lastCy : cy;
          result.quadTo(lastCx, lastCy, v[0] + ox, v[1] + oy);
          cx = v[0] + ox;
          cy = v[1] + oy;
          break;
        }
        case 'A': {
          bool large = false, sweep = false;
          if (!read(3) || !r.flag(large) || !r.flag(sweep) || !r.number(v[5]) || !r.number(v[6])) return false;
          cx = v[5] + ox;
          cy = v[6] + oy;
          result.arcTo(v[0], v[1], v[2], large, sweep, cx, cy);
          break;
        }
        // Takes no numbers, and the loop condition stops it from repeating; a number directly
        // after it is read as a command and rejected.
        case 'Z':
          result.close();
          cx = sx;
          cy = sy;
          break;
      }
      previous = done;
      first = false;
    } while (up != 'Z' && r.atNumber());
  }
  // The fill rule is not part of the path data, so it is carried over before the swap.
  result.fillRule_ = fillRule_;
  *this = std::move(result);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Fonts

struct FontFace::Impl {
  cairo_font_face_t* face_ = nullptr;
  // Holds one reference for each size, released in the destructor. Nothing is evicted, so each new
  // size stays for the life of the face.
  std::map<int, cairo_scaled_font_t*> scaled_;  // by pixel size
  std::map<int, std::pair<float, float>> metrics_;  // pixel size -> (cap height, line height)

  ~Impl() {
    for (auto& [size, font] : scaled_) cairo_scaled_font_destroy(font);
    if (face_ != nullptr) cairo_font_face_destroy(face_);
  }

  // The pointer returned belongs to the cache, and callers must not destroy it. On failure cairo
  // returns a font in an error state, not null.
  cairo_scaled_font_t* scaled(int pixels) {
    auto it = scaled_.find(pixels);
    if (it != scaled_.end()) return it->second;
    cairo_matrix_t fontMatrix, ctm;
    cairo_matrix_init_scale(&fontMatrix, pixels, pixels);
    // An identity matrix makes the font's units device pixels, which is why text is drawn with the
    // canvas scale undone.
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // Unhinted metrics keep advances fractional instead of rounding each to a whole pixel.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face_, &fontMatrix, &ctm, options);
    cairo_font_options_destroy(options);
    scaled_.emplace(pixels, font);
    return font;
  }
};

namespace {

// FreeType's library and face live until cairo lets go of its font face (cairo may keep it in
// its caches after we drop our reference), so both are freed from the face's user data.
struct FreeTypeHold {
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};
// cairo identifies the entry by this variable's address; its contents are not used.
cairo_user_data_key_t freeTypeHoldKey;

// The face goes before the library that owns it. The null checks let fromMemory call this after a
// setup that stopped halfway.
void releaseFreeType(void* data) {
  auto* hold = static_cast<FreeTypeHold*>(data);
  if (hold->face_ != nullptr) FT_Done_Face(hold->face_);
  if (hold->library_ != nullptr) FT_Done_FreeType(hold->library_);
  delete hold;
}

// cairo is the host's library too and outlives the plug-in: it may drop a font of ours from its
// caches (calling releaseFreeType, with the font bytes embedded here) after the host unloaded the
// plug-in's module. So once cairo has a font of ours, the code that holds them stays loaded.
void stayLoaded() {
  // A static initializer runs once, even if several threads load fonts together.
  static const bool resident = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&releaseFreeType), &info) == 0 || info.dli_fname == nullptr) return false;
    // NOLOAD finds the module already in memory and NODELETE marks it to stay there; the handle is
    // left open on purpose.
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
  }();
  (void)resident;
}

}  // namespace

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontFace::~FontFace() = default;

// FreeType reads from the given bytes without copying them, so they must stay in place as long as
// the face is in use, cairo's caches included. Returns null on empty or unreadable data.
std::shared_ptr<FontFace> FontFace::fromMemory(const unsigned char* data, int32_t size) {
  if (data == nullptr || size <= 0) return nullptr;
  stayLoaded();
  auto* hold = new FreeTypeHold;
  if (FT_Init_FreeType(&hold->library_) != 0 ||
      FT_New_Memory_Face(hold->library_, data, size, 0, &hold->face_) != 0) {
    releaseFreeType(hold);
    return nullptr;
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(hold->face_, 0);
  // Attaching the user data is the step that hands the hold to cairo. Until it succeeds the hold
  // must be released here by hand; afterwards that would free it twice.
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face, &freeTypeHoldKey, hold, releaseFreeType) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    releaseFreeType(hold);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->face_ = face;
  return std::shared_ptr<FontFace>(new FontFace(std::move(impl)));
}

// Whole pixels from 1 to 4096, so that nearby scales share a cached font. Size 11 at scale 1.25 is
// 13.75 and gives 14.
int Font::pixelSize(float scale) const {
  const double px = std::round(static_cast<double>(size_) * scale);
  if (!std::isfinite(px) || px < 1) return 1;
  return px > 4096 ? 4096 : static_cast<int>(px);
}

namespace {

std::pair<float, float> faceMetrics(FontFace::Impl& face, int pixels) {
  auto it = face.metrics_.find(pixels);
  if (it != face.metrics_.end()) return it->second;
  cairo_scaled_font_t* font = face.scaled(pixels);
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(font, &fe);
  cairo_text_extents_t te;
  cairo_scaled_font_text_extents(font, "T", &te);
  // The bearing is measured from the baseline with y downwards, so the top of the T is negative
  // and is negated into a height.
  const std::pair<float, float> m(static_cast<float>(-te.y_bearing), static_cast<float>(fe.height));
  face.metrics_.emplace(pixels, m);
  return m;
}

}  // namespace

// The result is in device pixels and must be divided by the scale to compare with advance, which
// is in logical units.
float Font::capHeight(float scale) const {
  return face_ ? faceMetrics(*face_->impl(), pixelSize(scale)).first : 0.0f;
}

float Font::lineHeight(float scale) const {
  return face_ ? faceMetrics(*face_->impl(), pixelSize(scale)).second : 0.0f;
}

float Font::advance(std::string_view utf8, float scale) const {
  if (scale == 0) scale = 1;  // a canvas scale of 0 measures as 1, not as no width at all
  // Written as a negation so that a NaN scale is refused along with negative ones.
  if (!face_ || utf8.empty() || !(scale > 0)) return 0.0f;
  const std::string text = validUtf8(utf8);
  const int pixels = pixelSize(scale);
  cairo_text_extents_t te;
  cairo_scaled_font_text_extents(face_->impl()->scaled(pixels), text.c_str(), &te);
  // Extents are in device pixels of the font at `pixels`; the text is drawn at that size.
  return static_cast<float>(te.x_advance / scale);
}

// Gives a box in logical units relative to the pen. Unlike advance, a scale of 0 yields an empty
// box here.
TextBounds Font::ink(std::string_view utf8, float scale) const {
  if (!face_ || utf8.empty() || !(scale > 0)) return {};
  const std::string text = validUtf8(utf8);
  cairo_text_extents_t te;
  cairo_scaled_font_text_extents(face_->impl()->scaled(pixelSize(scale)), text.c_str(), &te);
  // Device pixels of the font at its pixel size, relative to the pen; widened to the advance so
  // that a text of spaces still covers its width.
  const double left = std::min(0.0, te.x_bearing), right = std::max(te.x_advance, te.x_bearing + te.width);
  // The box takes in the baseline even when all the ink lies above or below it.
  const double top = std::min(0.0, te.y_bearing), bottom = std::max(0.0, te.y_bearing + te.height);
  return {static_cast<float>(left / scale), static_cast<float>(top / scale), static_cast<float>(right / scale),
          static_cast<float>(bottom / scale)};
}

// ---------------------------------------------------------------------------------------------
// Images

namespace {

struct PngSource {
  const unsigned char* data_;
  size_t size_;
  size_t at_ = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
  auto* src = static_cast<PngSource*>(closure);
  // at_ never passes size_, so the subtraction cannot wrap, whereas adding length to at_ might.
  if (src->size_ - src->at_ < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, src->data_ + src->at_, length);
  src->at_ += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::shared_ptr<Image> Image::fromPng(const unsigned char* data, int32_t size) {
  if (data == nullptr || size <= 0) return nullptr;
  PngSource src{data, static_cast<size_t>(size)};
  // Decoding finishes within this call, so the source can live on the stack and the PNG bytes are
  // not needed afterwards.
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPng, &src);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    // cairo reports failure through a surface object in an error state, which still has to be
    // released.
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::shared_ptr<Image>(new Image(surface));
}

Image::~Image() { cairo_surface_destroy(surface_); }
int Image::width() const { return cairo_image_surface_get_width(surface_); }
int Image::height() const { return cairo_image_surface_get_height(surface_); }

// ---------------------------------------------------------------------------------------------
// Canvas

struct Canvas::Impl {
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  // The context goes first because it draws on the surface.
  ~Impl() {
    if (cr_ != nullptr) cairo_destroy(cr_);
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
  }
};

Canvas::Canvas(std::unique_ptr<Impl> impl, int w, int h)
    : impl_(std::move(impl)), pixelWidth_(w), pixelHeight_(h) {}

// Sizes below 1 are raised to 1. The new surface starts out fully transparent.
Canvas::Canvas(int pixelWidth, int pixelHeight)
    : impl_(std::make_unique<Impl>()), pixelWidth_(std::max(pixelWidth, 1)), pixelHeight_(std::max(pixelHeight, 1)) {
  impl_->surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
  impl_->cr_ = cairo_create(impl_->surface_);
}

std::unique_ptr<Canvas> Canvas::onSurface(_cairo_surface* surface, int pixelWidth, int pixelHeight) {
  auto impl = std::make_unique<Impl>();
  // Takes a reference of its own, so the caller keeps and releases its own separately.
  impl->surface_ = cairo_surface_reference(surface);
  impl->cr_ = cairo_create(surface);
  return std::unique_ptr<Canvas>(new Canvas(std::move(impl), pixelWidth, pixelHeight));
}

Canvas::~Canvas() = default;

void Canvas::setScale(float scale) {
  if (!std::isfinite(scale) || scale <= 0) return;
  scale_ = scale;
  // The scale replaces the previous one rather than multiplying it. A zero, negative or non-finite
  // scale is ignored, as cairo cannot invert such a matrix.
  cairo_identity_matrix(impl_->cr_);
  cairo_scale(impl_->cr_, scale, scale);
}

// Covers only the scale and the colour; a restore without a matching save does nothing.
void Canvas::save() { saved_.emplace_back(scale_, color_); }

void Canvas::restore() {
  if (saved_.empty()) return;
  const auto [scale, colour] = saved_.back();
  saved_.pop_back();
  setScale(scale);
  color_ = colour;
}

void Canvas::setColor(uint32_t argb) { color_ = argb; }

void Canvas::setSource() {
  cairo_set_source_rgba(impl_->cr_, ((color_ >> 16) & 0xFF) / 255.0, ((color_ >> 8) & 0xFF) / 255.0,
                        (color_ & 0xFF) / 255.0, ((color_ >> 24) & 0xFF) / 255.0);
}

namespace {

void roundedPath(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is capped at half the shorter side, so 40 by 10 with radius 8 uses 5 and gets round
  // ends.
  r = std::min({r, w / 2, h / 2});
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Without a new subpath cairo would draw a line from the previous point to the first arc, which
  // would spoil the second outline of a border.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void replay(cairo_t* cr, const Path& path) {
  cairo_new_path(cr);
  for (const Path::Op& op : path.ops()) {
    switch (op.kind_) {
      case 0: cairo_move_to(cr, op.p_[0], op.p_[1]); break;
      case 1: cairo_line_to(cr, op.p_[0], op.p_[1]); break;
      case 2: cairo_curve_to(cr, op.p_[0], op.p_[1], op.p_[2], op.p_[3], op.p_[4], op.p_[5]); break;
      default: cairo_close_path(cr); break;
    }
  }
}

// Lets one bad coordinate drop the whole path instead of drawing part of it.
bool finitePath(const Path& path) {
  for (const Path::Op& op : path.ops()) {
    for (float v : op.p_) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

}  // namespace

void Canvas::fill(float x, float y, float w, float h) {
  if (!finite({x, y, w, h}) || w <= 0 || h <= 0) return;
  setSource();
  cairo_new_path(impl_->cr_);
  cairo_rectangle(impl_->cr_, x, y, w, h);
  cairo_fill(impl_->cr_);
}

void Canvas::roundedRectangle(float x, float y, float w, float h, float radius) {
  if (!finite({x, y, w, h, radius}) || w <= 0 || h <= 0) return;
  setSource();
  cairo_new_path(impl_->cr_);
  roundedPath(impl_->cr_, x, y, w, h, radius);
  cairo_fill(impl_->cr_);
}

void Canvas::roundedRectangleBorder(float x, float y, float w, float h, float radius, float thickness) {
  if (!finite({x, y, w, h, radius, thickness}) || w <= 0 || h <= 0 || thickness <= 0) return;
  setSource();
  cairo_t* cr = impl_->cr_;
  cairo_new_path(cr);
  roundedPath(cr, x, y, w, h, radius);
  // The border lies inside the rectangle: 100 by 20 with thickness 2 leaves a hole of 96 by 16.
  // When the two edges would meet there is no hole, and the shape is filled.
  if (w > 2 * thickness && h > 2 * thickness) {
    roundedPath(cr, x + thickness, y + thickness, w - 2 * thickness, h - 2 * thickness,
                std::max(0.0f, radius - thickness));
  }
  // Both outlines run the same way, so only the even-odd rule leaves the inner one open. The
  // winding rule is put back because the plain fills rely on it.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void Canvas::circle(float cx, float cy, float radius) {
  if (!finite({cx, cy, radius}) || radius <= 0) return;
  setSource();
  cairo_new_path(impl_->cr_);
  cairo_arc(impl_->cr_, cx, cy, radius, 0, 2 * kPi);
  cairo_fill(impl_->cr_);
}

void Canvas::ring(float cx, float cy, float outerRadius, float thickness) {
  if (!finite({cx, cy, outerRadius, thickness}) || outerRadius <= 0 || thickness <= 0) return;
  setSource();
  cairo_t* cr = impl_->cr_;
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, outerRadius, 0, 2 * kPi);
  // The thickness grows inwards from the outer radius; once it reaches the centre the ring is a
  // full disc.
  if (thickness < outerRadius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, outerRadius - thickness, 0, 2 * kPi);
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// With round caps the line reaches half its thickness past each end, and equal end points draw a
// dot.
void Canvas::segment(float x1, float y1, float x2, float y2, float thickness, bool roundCaps) {
  if (!finite({x1, y1, x2, y2, thickness}) || thickness <= 0) return;
  setSource();
  cairo_t* cr = impl_->cr_;
  cairo_new_path(cr);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_set_line_width(cr, thickness);
  cairo_set_line_cap(cr, roundCaps ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_stroke(cr);
}

void Canvas::fillPath(const Path& path) {
  if (path.empty() || !finitePath(path)) return;
  setSource();
  cairo_t* cr = impl_->cr_;
  replay(cr, path);
  cairo_set_fill_rule(cr, path.fillRule() == Path::FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                     : CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void Canvas::strokePath(const Path& path, const StrokeStyle& style) {
  if (path.empty() || !finitePath(path) || !std::isfinite(style.width_) || style.width_ <= 0) return;
  setSource();
  cairo_t* cr = impl_->cr_;
  replay(cr, path);
  cairo_set_line_width(cr, style.width_);
  cairo_set_line_join(cr, style.join_ == StrokeStyle::Join::round   ? CAIRO_LINE_JOIN_ROUND
                          : style.join_ == StrokeStyle::Join::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                    : CAIRO_LINE_JOIN_MITER);
  cairo_set_line_cap(cr, style.cap_ == StrokeStyle::Cap::round    ? CAIRO_LINE_CAP_ROUND
                         : style.cap_ == StrokeStyle::Cap::square ? CAIRO_LINE_CAP_SQUARE
                                                                  : CAIRO_LINE_CAP_BUTT);
  // cairo and SVG limits start at 1, so anything lower or non-finite falls back to 4.
  cairo_set_miter_limit(cr, std::isfinite(style.miterLimit_) && style.miterLimit_ >= 1 ? style.miterLimit_ : 4.0);
  std::vector<double> dashes;
  double total = 0;
  for (float d : style.dashes_) {
    // One bad entry drops the whole pattern and the stroke is solid. A negative dash, or a pattern
    // of only zeros, would put the cairo context into an error state.
    if (!std::isfinite(d) || d < 0) {
      dashes.clear();
      total = 0;
      break;
    }
    dashes.push_back(d);
    total += d;
  }
  if (total > 0) {
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()),
                   std::isfinite(style.dashOffset_) ? style.dashOffset_ : 0.0);
  } else {
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

void Canvas::image(const Image& image, float x, float y, float w, float h) {
  if (!finite({x, y, w, h}) || image.width() <= 0 || image.height() <= 0) return;
  // The drawn size is rounded to whole device pixels, so 33.3 at scale 1.5 becomes 50; the
  // position is not rounded. A size that rounds below one pixel, or is negative, draws nothing.
  const double dw = std::round(static_cast<double>(w) * scale_);
  const double dh = std::round(static_cast<double>(h) * scale_);
  if (dw < 1 || dh < 1) return;
  cairo_t* cr = impl_->cr_;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_translate(cr, x * scale_, y * scale_);
  cairo_scale(cr, dw / image.width(), dh / image.height());
  cairo_set_source_surface(cr, image.surface(), 0, 0);
  // The filter belongs to the source pattern, so it can be set only after the surface has become
  // the source.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

namespace {

// Where Canvas::text puts the pen (the left end of the baseline) for a text in a box.
void textPen(const Font& font, const std::string& text, float scale, float x, float y, float w, float h,
             Justify justify, float& left, float& baseline) {
  // These two are in device pixels while the box and the advance are logical, hence the divisions
  // by scale below.
  const auto [capHeight, lineHeight] = faceMetrics(*font.face()->impl(), font.pixelSize(scale));
  const float advance = font.advance(text, scale);
  // Centred unless a flag says otherwise. Text wider than the box is neither clipped nor shrunk,
  // and when centred it sticks out equally on both sides.
  left = x + (w - advance) / 2;
  if (has(justify, Justify::left)) left = x;
  if (has(justify, Justify::right)) left = x + w - advance;
  const float lineLogical = lineHeight / scale;
  float lineTop = y + (h - lineLogical) / 2;
  if (has(justify, Justify::top)) lineTop = y;
  // Centres the capitals in the line rather than the full line height: with a line of 20 and
  // capitals of 10 the baseline is 15 down, leaving 5 above and 5 below them.
  baseline = lineTop + (lineHeight + capHeight) / 2 / scale;
  // Bottom-justified text stands on the box's bottom edge.
  if (has(justify, Justify::bottom)) baseline = y + h;
}

}  // namespace

void Canvas::text(const Font& font, std::string_view utf8, float x, float y, float w, float h, Justify justify) {
  if (!font.valid() || utf8.empty() || !finite({x, y, w, h})) return;
  const std::string text = validUtf8(utf8);
  float left = 0, baseline = 0;
  textPen(font, text, scale_, x, y, w, h, justify, left, baseline);
  cairo_t* cr = impl_->cr_;
  setSource();
  // The scaled font is made for device pixels; undo the canvas scale while it draws.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_scaled_font(cr, font.face()->impl()->scaled(font.pixelSize(scale_)));
  cairo_new_path(cr);
  // The pen is converted to device pixels by hand, since the matrix is now the identity.
  cairo_move_to(cr, left * scale_, baseline * scale_);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

// Uses the checks, the cleaned text and the pen of Canvas::text, so a change to one must be made
// to the other. The result is in logical canvas units.
TextBounds Canvas::textBounds(const Font& font, std::string_view utf8, float x, float y, float w, float h,
                              Justify justify) const {
  if (!font.valid() || utf8.empty() || !finite({x, y, w, h})) return {};
  const std::string text = validUtf8(utf8);
  float left = 0, baseline = 0;
  textPen(font, text, scale_, x, y, w, h, justify, left, baseline);
  const TextBounds ink = font.ink(text, scale_);
  return {left + ink.left_, baseline + ink.top_, left + ink.right_, baseline + ink.bottom_};
}

bool Canvas::writePng(const std::string& path) const {
  // Completes any pending drawing before the surface is read.
  cairo_surface_flush(impl_->surface_);
  return cairo_surface_write_to_png(impl_->surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Takes device pixels, not logical units, and returns ARGB without premultiplication. Zero stands
// for a transparent pixel as well as for a point outside or a surface that is not an image.
uint32_t Canvas::pixel(int x, int y) const {
  cairo_surface_t* s = impl_->surface_;
  if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  // Rows are found by stride, which may be larger than four bytes times the width.
  const unsigned char* row = cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
  uint32_t p;
  std::memcpy(&p, row + 4 * static_cast<size_t>(x), 4);
  const uint32_t a = p >> 24;
  if (a == 0) return 0;
  // Undoes cairo's premultiplied alpha with rounding: alpha 128 and a stored 64 give (64 * 255 +
  // 64) / 128 = 128. The early return for zero alpha keeps this from dividing by zero.
  const auto un = [&](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

}  // namespace vessin::ui
