// The window's drawing layer: a small canvas over cairo with the shapes, strokes, paths, images
// and text that the panel painter and the overlays use, in logical coordinates times a scale.
// Fonts are FreeType faces loaded from memory. No cairo or FreeType type appears in this header;
// code that has a cairo surface of its own (the plug-in window) wraps it with Canvas::onSurface.
// Thread contract: a Canvas, its Paths, Fonts and Images are used on one thread (the window's).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _cairo_surface;  // cairo's surface type; only ui/ sources include cairo itself

namespace vessin::ui {

/// A path in logical coordinates: subpaths of lines, cubic curves and SVG-style elliptical arcs.
class Path {
 public:
  enum class FillRule { nonZero, evenOdd };

  void moveTo(float x, float y);
  void lineTo(float x, float y);
  void cubicTo(float x1, float y1, float x2, float y2, float x, float y);
  void quadTo(float x1, float y1, float x, float y);
  /// SVG's elliptical arc from the current point to (x, y).
  void arcTo(float rx, float ry, float rotationDegrees, bool largeArc, bool sweep, float x, float y);
  void close();
  /// Appends a closed rectangle traced clockwise (on screen, y down).
  void rectangle(float x, float y, float w, float h);

  /// Parses SVG path data (M L H V C S Q T A Z, absolute and relative, implicit repeats).
  /// Returns false and leaves the path empty at the first malformed command.
  bool parseSvg(std::string_view data);

  bool empty() const { return ops_.empty(); }
  void setFillRule(FillRule rule) { fillRule_ = rule; }
  FillRule fillRule() const { return fillRule_; }

  /// One recorded element: kind 0 move, 1 line, 2 cubic (three points), 3 close.
  struct Op {
    int kind_;
    float p_[6];
  };
  const std::vector<Op>& ops() const { return ops_; }

 private:
  void ensureStart();
  std::vector<Op> ops_;
  float startX_ = 0, startY_ = 0, curX_ = 0, curY_ = 0;
  bool hasCurrent_ = false;
  FillRule fillRule_ = FillRule::nonZero;
};

/// How a stroked path is turned into its outline.
struct StrokeStyle {
  enum class Join { miter, round, bevel };
  enum class Cap { butt, round, square };
  float width_ = 1.0f;
  Join join_ = Join::miter;
  Cap cap_ = Cap::butt;
  float miterLimit_ = 4.0f;
  std::vector<float> dashes_;  ///< on, off, on, ... lengths; empty for a solid line
  float dashOffset_ = 0.0f;
};

/// A font face made from a block of font bytes (TrueType, OpenType/CFF or WOFF), not copied:
/// the bytes must outlive the face. Shared by the Fonts of several sizes.
class FontFace {
 public:
  /// Null when FreeType cannot read the block (also for a null pointer or a size of 0 or less).
  static std::shared_ptr<FontFace> fromMemory(const unsigned char* data, int32_t size);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  explicit FontFace(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// A rectangle by its edges, logical pixels, y down; all 0 when nothing is measured.
struct TextBounds {
  float left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

/// A face at one size in logical pixels. Drawn at the whole number of device pixels nearest to
/// size x the canvas scale. A Font without a face measures 0 and draws nothing.
class Font {
 public:
  Font() = default;
  Font(std::shared_ptr<FontFace> face, float size) : face_(std::move(face)), size_(size) {}

  float size() const { return size_; }
  bool valid() const { return face_ != nullptr; }
  /// Device pixels per em at a canvas scale: round(size x scale), at least 1.
  int pixelSize(float scale) const;
  /// Height above the baseline of the glyph "T", device pixels, at a canvas scale.
  float capHeight(float scale) const;
  /// The face's line height, device pixels, at a canvas scale.
  float lineHeight(float scale) const;
  /// Advance width of a UTF-8 text in logical pixels when drawn at a canvas scale; a scale of 0
  /// counts as 1, a negative or NaN one measures 0.
  float advance(std::string_view utf8, float scale) const;
  /// Where a UTF-8 text's ink lies when drawn at a canvas scale, logical pixels relative to the
  /// pen's start on the baseline; horizontally it covers the pen's advance too, vertically the
  /// baseline.
  TextBounds ink(std::string_view utf8, float scale) const;
  const std::shared_ptr<FontFace>& face() const { return face_; }

 private:
  std::shared_ptr<FontFace> face_;
  float size_ = 0.0f;
};

/// A decoded image (PNG from memory).
class Image {
 public:
  /// Null when the bytes are not a readable PNG (also for none).
  static std::shared_ptr<Image> fromPng(const unsigned char* data, int32_t size);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  int width() const;
  int height() const;
  _cairo_surface* surface() const { return surface_; }

 private:
  explicit Image(_cairo_surface* surface) : surface_(surface) {}
  _cairo_surface* surface_;
};

/// Text placement inside a box.
enum class Justify : uint32_t {
  left = 1,
  right = 2,
  top = 4,
  bottom = 8,
  center = 0,  // neither left nor right: centred horizontally; neither top nor bottom: vertically
};
constexpr Justify operator|(Justify a, Justify b) {
  return static_cast<Justify>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool has(Justify set, Justify flag) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) != 0;
}

/// The drawing surface. Coordinates are logical; the scale maps them to device pixels.
/// Every shape with a coordinate that is not finite is skipped.
class Canvas {
 public:
  /// An off-screen canvas of this many device pixels (ARGB, transparent at first).
  Canvas(int pixelWidth, int pixelHeight);
  /// A canvas over an existing cairo surface (the window's); the surface is referenced.
  static std::unique_ptr<Canvas> onSurface(_cairo_surface* surface, int pixelWidth, int pixelHeight);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }

  /// Device pixels per logical pixel (1.0 at first). Values that are not finite and positive
  /// are ignored.
  float scale() const { return scale_; }
  void setScale(float scale);
  /// Saves and restores the scale and the colour.
  void save();
  void restore();

  /// The colour of the following shapes, 32-bit ARGB (not premultiplied).
  void setColor(uint32_t argb);
  uint32_t color() const { return color_; }

  void fill(float x, float y, float w, float h);
  void roundedRectangle(float x, float y, float w, float h, float radius);
  /// A border of this thickness lying inside the rounded rectangle (x, y, w, h).
  void roundedRectangleBorder(float x, float y, float w, float h, float radius, float thickness);
  void circle(float cx, float cy, float radius);
  /// A circle outline whose thickness lies inside outerRadius.
  void ring(float cx, float cy, float outerRadius, float thickness);
  void segment(float x1, float y1, float x2, float y2, float thickness, bool roundCaps);
  void fillPath(const Path& path);
  void strokePath(const Path& path, const StrokeStyle& style);
  /// Draws an image scaled into (x, y, w, h), the size taken to whole device pixels.
  void image(const Image& image, float x, float y, float w, float h);
  /// Draws one line of UTF-8 text in a box. Horizontally it goes to the box's left edge, right
  /// edge or centre; vertically the line (of the font's line height, the glyph "T" centred in
  /// it) goes to the top or the middle of the box, or, justified to the bottom, the text's
  /// baseline lies on the box's bottom edge. Invalid UTF-8 bytes draw as "?".
  void text(const Font& font, std::string_view utf8, float x, float y, float w, float h, Justify justify);
  /// Where text() with the same arguments puts ink (Font::ink placed at its pen).
  TextBounds textBounds(const Font& font, std::string_view utf8, float x, float y, float w, float h,
                        Justify justify) const;

  /// Writes the pixels as a PNG file. False when it cannot be written.
  bool writePng(const std::string& path) const;
  /// The pixel at device (x, y) as ARGB, not premultiplied; 0 outside the canvas.
  uint32_t pixel(int x, int y) const;

 private:
  struct Impl;
  Canvas(std::unique_ptr<Impl> impl, int w, int h);
  void setSource();
  std::unique_ptr<Impl> impl_;
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  float scale_ = 1.0f;
  uint32_t color_ = 0xFF000000u;
  std::vector<std::pair<float, uint32_t>> saved_;
};

/// Replaces every byte that is not part of a valid UTF-8 sequence by "?".
std::string validUtf8(std::string_view text);
/// The code points of a UTF-8 text, each as its own UTF-8 string (invalid bytes become "?").
std::vector<std::string> utf8Characters(std::string_view text);

}  // namespace vessin::ui
