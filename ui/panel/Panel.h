// The model of the one panel the window shows: the records read from a panel description, the
// panel's copy of every parameter value, local keys, status texts and conditions, the font cache,
// overlay state and the gesture in progress; with its painter and its mouse gestures.
// A plain class used on the window's thread only: every member function is [main-thread].
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "params/ParamTable.h"
#include "ui/canvas/Canvas.h"
#include "ui/panel/LiveView.h"

namespace vessin::ui {

/// The failure of reading a panel description: "panel description line N: reason" or
/// "panel description has no size".
class PanelError : public std::runtime_error {
 public:
  explicit PanelError(const std::string& message) : std::runtime_error(message) {}
};

/// One block of font bytes (static data of the module), by face index.
struct FontBlock {
  const unsigned char* data_ = nullptr;
  int32_t size_ = 0;
};
using PanelFonts = std::array<FontBlock, 6>;

/// One styled text.
struct TextItem {
  std::string text;
  float x = 0, y = 0;
  float size = 0;
  int32_t face = 1;    ///< 0 inter500, 1 inter600, 2 inter700, 3 inter800, 4 plex500, 5 kaushan400
  int32_t align = 1;   ///< 0 start, 1 middle, 2 end
  uint32_t colour = 0xFF141414u;
  float letterSpacing = 0;
};

/// rect (kind 0: x y w h radius), circle (1: cx cy r), line (2: x1 y1 x2 y2), path (3).
struct PanelShape {
  int32_t kind = 0;
  float a = 0, b = 0, c = 0, d = 0, e = 0;
  uint32_t fill = 0;
  uint32_t stroke = 0;
  float strokeWidth = 0;
  uint8_t roundCap = 0;
  std::string pathData;
  /// The path parsed from pathData when it was read (empty when the data does not parse).
  std::shared_ptr<const Path> path;
};

enum ControlKind : int32_t {
  kKnob = 0,
  kSelector = 1,
  kSwitch = 2,
  kReadout = 3,
  kJoystick = 4,
  kButton = 5,
  kDigit = 6,
  kHotspot = 7,
};

struct SwitchPosition {
  std::string name;
  double value = 0;
  float x = 0, y = 0;
};

struct PanelControl {
  int32_t kind = 0;
  int32_t param = kNoParam;
  float x = 0, y = 0;
  float r = 0;
  float width = 0;
  uint32_t colour = 0;
  std::vector<float> angles;
  float flick = 0;
  std::vector<SwitchPosition> positions;
  TextItem valueText;
  float bendRange = 0;
  float travel = 0;
  int32_t modParam = kNoParam, cutoffParam = kNoParam;
  int32_t altParam = kNoParam, switchParam = kNoParam;
  std::string name;
  std::string key;
  int32_t min = 0, max = 0;
  float rx = 0, ry = 0, rw = 0, rh = 0;
};

struct PanelLabel {
  int32_t param = kNoParam;
  std::string pos;
  TextItem caption;
  std::string key;
};

struct PanelStatus {
  std::string name;
  TextItem primary;
  TextItem secondary;
  std::string text;
  uint8_t secondStyle = 0;
};

struct PanelLamp {
  std::string name;
  float x = 0, y = 0, r = 0;
  uint32_t colour = 0;
  uint8_t lit = 0;
};

struct PanelRule {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct SequenceArea {
  uint8_t present = 0;
  float ringX = 0, ringY = 0, ringR = 0;
  float extra[4] = {0, 0, 0, 0};  ///< stored, read by nothing
  float rollX = 0, rollY = 0, rollW = 0, rollH = 0;
};

/// Map from each parameter key word (all rows but the hidden one) to its ParamId; kNoParam for
/// any other word. Built once; [any-thread].
int32_t panelParamKey(std::string_view word);
/// The face index of a face name ("inter500" ... "kaushan400"), -1 for any other word.
int32_t panelFace(std::string_view name);

class Panel {
 public:
  /// Stage of a parameter edit: 0 begin (press), 1 perform (new value), 2 end (release).
  enum Gesture : int32_t { begin = 0, perform = 1, end = 2 };
  /// Receives every edit: (ParamId, normalised value, gesture).
  using EditSink = std::function<void(int32_t, double, Gesture)>;

  /// Reads a panel description. Throws PanelError with the reader's message when the text cannot
  /// be read; nothing of a half-read panel survives. The font blocks are not copied.
  Panel(std::string_view text, const PanelFonts& fonts);
  Panel(Panel&&) = default;
  Panel& operator=(Panel&&) = default;

  // ---- model -------------------------------------------------------------------------------
  /// The parameters the controls refer to, in first-appearance order.
  std::vector<int32_t> usedParams() const;
  /// Stores a normalised value clamped to 0..1 (a NaN is kept and reads as the default).
  void setValue(int32_t id, double normalized);
  /// The stored normalised value; the row's normalised default when it is not finite.
  double normalizedValue(int32_t id) const;
  /// The plain value of the stored normalised value (the default when it is not finite).
  double plainValue(int32_t id) const;
  /// The parameter a knob drives now (its alternate while its switch parameter is at least 0.5).
  int32_t effectiveParam(const PanelControl& control) const;
  /// Sets the text and style of every status of that name, lights its lamps, records the name.
  void setText(const std::string& name, const std::string& text, bool secondStyle);
  bool conditionHolds(const std::string& condition) const;
  /// 0.65 while a "dim:key=value" condition's parameter is within 0.5 of value, else 1.
  float dimFactor(const std::string& condition) const;
  int32_t countEntries(std::string_view prefix) const;
  const PanelStatus* findStatus(std::string_view name) const;
  bool hotspotRect(std::string_view name, float& x, float& y, float& w, float& h) const;
  int32_t local(const std::string& key) const;
  void setLocal(const std::string& key, int32_t value);
  /// Sets a digit's (wrapped into min..max) or local-key switch's value; sends "set:key" when it
  /// changed.
  void changeLocal(const PanelControl& control, int64_t value);
  const SwitchPosition* currentPosition(const PanelControl& control) const;
  const SwitchPosition* flickPosition(const PanelControl& control, float x, float y) const;
  /// A cached font of that face and size; the reference stays valid for the panel's life.
  const Font& font(int32_t face, float size);
  void fillBackground(Canvas& canvas) const;

  // ---- painter -----------------------------------------------------------------------------
  /// One whole frame: background, paint, texts, overlays.
  void draw(Canvas& canvas);
  /// Shapes, the ring (when not on a layer), controls and lamps.
  void paint(Canvas& canvas);
  /// Every text of this frame, in drawing order.
  std::vector<TextItem> textItems() const;
  /// Draws one text with the window's text rule in the given colour.
  void drawText(Canvas& canvas, const TextItem& item, uint32_t colour);
  /// Where drawText puts the item's ink on a canvas (of that canvas's scale).
  TextBounds textBounds(const Canvas& canvas, const TextItem& item);
  /// The live ring or, for a step-roll view, the step roll (from liveView_ and sequence_).
  void drawRing(Canvas& canvas);
  /// The step roll: grid, notes, cursor, play line and page arrows.
  void drawRoll(Canvas& canvas);
  /// The follow-state icon of liveView_'s follow status at (x, y) with radius s in colour rgb.
  void drawStateIcon(Canvas& canvas, float x, float y, float s, uint32_t rgb);
  /// Naming box, then the about box when it is open, otherwise the bank list.
  void drawOverlays(Canvas& canvas);
  /// True while the about box, the bank list or the naming box is shown.
  bool overlayOpen() const;

  // ---- gestures ----------------------------------------------------------------------------
  /// Each returns true when the frame must be redrawn. clickCount 2 or more is a double click.
  bool mouseDown(float x, float y, const EditSink& sink, int clickCount);
  bool mouseDrag(float x, float y, const EditSink& sink);
  bool mouseUp(float x, float y, const EditSink& sink);
  /// The one way a gesture changes a parameter: clamps, normalises, stores and sends.
  void setPlain(int32_t id, double plain, Gesture gesture, const EditSink& sink);
  void moveJoystick(const PanelControl& control, float x, float y, const EditSink& sink);
  /// Ends a parameter edit that a press opened and no release closed yet, and forgets the press
  /// (the window going away in the middle of a drag).
  void endGesture(const EditSink& sink);

  // ---- overlays (state only; drawn by drawOverlays) -----------------------------------------
  void showAbout(std::string version, const unsigned char* logo, int32_t logoSize);
  /// The about box's card; drawn by drawOverlays while it is open.
  void drawAbout(Canvas& canvas);
  /// The card's ten texts, rebuilt on every draw.
  std::vector<TextItem> aboutTexts() const;
  /// The naming box beside the "presetNumber" status, while nameEntry_ is active.
  void drawNameEntry(Canvas& canvas);
  /// The bank list's box, rules, highlight and names.
  void drawBankList(Canvas& canvas);
  void showBankList(std::vector<std::string> names, int32_t selected, int32_t groupStart);
  void setNameEntry(bool active, std::string text, std::string hint);
  /// Position of a bank list entry: its left edge and text baseline.
  void bankListRow(int32_t index, float& x, float& y) const;
  /// The bank list entry under a point, or -1.
  int32_t bankListHit(float x, float y) const;
  /// The bank list's box around its entries (left, top, width, height) and its rows per column.
  void bankListBox(float& x, float& y, float& w, float& h, int32_t& rows) const;

  // ---- data (read by the window, the presetter and the live displays) -----------------------
  float width_ = 0, height_ = 0;
  uint32_t background_ = 0xFFF3F0E8u;
  PanelFonts fonts_;
  std::vector<PanelShape> shapes_;
  std::vector<TextItem> texts_;
  std::vector<PanelLabel> labels_;
  std::vector<PanelControl> controls_;
  std::vector<PanelRule> rules_;
  std::vector<PanelStatus> statuses_;
  std::vector<PanelLamp> lamps_;
  SequenceArea sequence_;
  LiveView liveView_;
  std::function<void(const std::string&)> onCommand_;
  std::function<bool(float, float)> onDisplayClick_;
  std::map<std::string, bool> hasText_;
  std::vector<std::string> shapeConditions_, textConditions_, labelConditions_, controlConditions_,
      statusConditions_;
  std::array<double, kParamCount> values_{};
  std::map<std::string, int32_t> locals_;
  uint8_t bankListOpen_ = 0;
  std::vector<std::string> bankListNames_;
  int32_t bankListSelected_ = -1;
  int32_t bankListGroupStart_ = -1;
  struct NameEntry {
    uint8_t active = 0;
    std::string text;
    std::string hint;
  } nameEntry_;
  std::string aboutVersion_;
  const unsigned char* aboutLogo_ = nullptr;
  int32_t aboutLogoSize_ = 0;
  uint8_t aboutOpen_ = 0;
  /// The logo decoded from aboutLogo_ on first draw, and the bytes it was decoded from.
  std::shared_ptr<Image> aboutImage_;
  const unsigned char* aboutImageSource_ = nullptr;
  struct FontCacheEntry {
    int32_t face;
    float size;
    Font font;
  };
  std::deque<FontCacheEntry> fontCache_;  ///< a deque keeps element addresses when appending
  int32_t pressed_ = -1;
  int32_t pressedParam_ = kNoParam;
  uint8_t buttonHeld_ = 0;
  float pressX_ = 0, pressY_ = 0;
  double pressValue_ = 0;
  int32_t pressLocal_ = 0;
  uint8_t dragged_ = 0;
  uint8_t ringOnLayer_ = 0;

 private:
  void read(std::string_view text);
  /// The faces made so far, by index; made on first use by font().
  std::array<std::shared_ptr<FontFace>, 6> faces_;
  /// 1 between a begin sent by mouseDown and its end.
  uint8_t editOpen_ = 0;
  void endOpenEdit(const EditSink& sink);
  void sendEdge(int32_t id, Gesture gesture, const EditSink& sink) const;
  bool hit(const PanelControl& control, float x, float y) const;
  void drawShape(Canvas& canvas, const PanelShape& shape, float dim);
  void drawControl(Canvas& canvas, int32_t index, const PanelControl& control, float dim);
  template <typename Run>
  void layoutText(const Canvas& canvas, const TextItem& item, Run&& run);
};

/// Multiplies the alpha of a non-zero colour by dim (taken to the nearest whole number).
uint32_t dimColour(uint32_t argb, float dim);
/// The 1.6-pixel box outline centred on the rectangle's edge, in the canvas's colour.
void strokeBox(Canvas& canvas, float x, float y, float w, float h);

}  // namespace vessin::ui
