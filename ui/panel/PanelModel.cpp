// The panel's model operations: values, conditions, status texts, local keys, switch positions,
// the font cache and the overlay state.
#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>

#include "ui/panel/Panel.h"

namespace vessin::ui {

// Keeps the panel's state and answers questions about it for painter, gestures and window.
// Parameter values are stored normalised in values_ and converted on reading; local keys live in
// locals_, where changeLocal also reports a change as a command. setText fills hasText_, from
// which conditionHolds decides what is shown. The bank list functions share one geometry, so that
// drawing and hit testing agree.
std::vector<int32_t> Panel::usedParams() const {
  std::vector<int32_t> used;
  for (const PanelControl& c : controls_) {
    for (int32_t id : {c.param, c.modParam, c.cutoffParam, c.altParam, c.switchParam}) {
      if (id == kNoParam || !isParamId(id)) continue;
      if (std::find(used.begin(), used.end(), id) == used.end()) used.push_back(id);
    }
  }
  return used;
}

// A NaN fails both comparisons and is stored as it is; infinities end at 1 or 0.
void Panel::setValue(int32_t id, double normalized) {
  if (!isParamId(id)) return;
  values_[id] = normalized > 1 ? 1.0 : normalized < 0 ? 0.0 : normalized;
}

double Panel::normalizedValue(int32_t id) const {
  if (!isParamId(id)) return 0;
  const double x = values_[id];
  return std::isfinite(x) ? x : paramTable[id].defaultNormalized();
}

double Panel::plainValue(int32_t id) const {
  if (!isParamId(id)) return 0;
  return paramTable[id].toPlain(values_[id]);
}

// A control lacking either the alternate or the switch parameter keeps its own.
int32_t Panel::effectiveParam(const PanelControl& control) const {
  if (control.altParam != kNoParam && control.switchParam != kNoParam && plainValue(control.switchParam) >= 0.5) {
    return control.altParam;
  }
  return control.param;
}

// Several statuses and lamps may share a name, and all of them change. The name is recorded even
// when none carries it, since conditions may still refer to it.
void Panel::setText(const std::string& name, const std::string& text, bool secondStyle) {
  for (PanelStatus& s : statuses_) {
    if (s.name == name) {
      s.text = text;
      s.secondStyle = secondStyle ? 1 : 0;
    }
  }
  for (PanelLamp& l : lamps_) {
    if (l.name == name) l.lit = text.empty() ? 0 : 1;
  }
  hasText_[name] = !text.empty();
}

bool Panel::conditionHolds(const std::string& condition) const {
  // A "dim:" condition does not hide anything; it only matters to dimFactor. Any other name holds
  // once setText has given it a text that is not empty.
  if (condition.empty() || condition.rfind("dim:", 0) == 0) return true;
  const auto it = hasText_.find(condition);
  return it != hasText_.end() && it->second;
}

float Panel::dimFactor(const std::string& condition) const {
  if (condition.rfind("dim:", 0) != 0) return 1.0f;
  const size_t eq = condition.find('=');
  if (eq == std::string::npos) return 1.0f;
  // The prefix contains no '=', so eq is at least 4 and the length cannot go below zero.
  const int32_t id = panelParamKey(std::string_view(condition).substr(4, eq - 4));
  if (id == kNoParam) return 1.0f;
  // Created once and kept. With it the decimal sign is a point whatever locale the host process
  // has set.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string value = condition.substr(eq + 1);
  char* end = nullptr;
  const double target = strtod_l(value.c_str(), &end, cLocale);
  if (end == value.c_str()) return 1.0f;  // a value that is no number never dims
  return std::fabs(plainValue(id) - target) < 0.5 ? 0.65f : 1.0f;
}

int32_t Panel::countEntries(std::string_view prefix) const {
  int32_t n = 0;
  for (const PanelStatus& s : statuses_) {
    if (std::string_view(s.name).substr(0, prefix.size()) == prefix && s.name.size() >= prefix.size()) ++n;
  }
  return n;
}

const PanelStatus* Panel::findStatus(std::string_view name) const {
  for (const PanelStatus& s : statuses_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// The outputs stay untouched when nothing matches; bankListGeometry relies on this for its zeros.
bool Panel::hotspotRect(std::string_view name, float& x, float& y, float& w, float& h) const {
  for (const PanelControl& c : controls_) {
    if (c.kind == kHotspot && c.name == name) {
      x = c.rx, y = c.ry, w = c.rw, h = c.rh;
      return true;
    }
  }
  return false;
}

// Looks the key up without inserting it; an unknown key reads as 0.
int32_t Panel::local(const std::string& key) const {
  const auto it = locals_.find(key);
  return it == locals_.end() ? 0 : it->second;
}

// Stores silently, without the wrap and the command of changeLocal.
void Panel::setLocal(const std::string& key, int32_t value) { locals_[key] = value; }

void Panel::changeLocal(const PanelControl& control, int64_t value) {
  // Far beyond any 32-bit value, yet small enough that the subtraction below cannot overflow.
  constexpr int64_t kLimit = int64_t{1} << 40;
  value = std::clamp(value, -kLimit, kLimit);
  if (control.kind == kDigit) {
    // The range holds up to 2^32 values, so the wrap is done in 64 bits.
    const int64_t lo = control.min;
    const int64_t span = static_cast<int64_t>(control.max) - lo + 1;
    if (span <= 0) return;  // the reader refuses max below min
    // The remainder takes the sign of the dividend, hence the correction. In 1 to 16, value 0
    // gives -1, then 15, and so 16.
    int64_t rem = (value - lo) % span;
    if (rem < 0) rem += span;
    value = lo + rem;
  }
  value = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
  const int32_t next = static_cast<int32_t>(value);
  if (next == local(control.key)) return;
  // Stored before the command is sent, so its receiver already reads the new value.
  locals_[control.key] = next;
  if (onCommand_) onCommand_("set:" + control.key);
}

// Positions are matched within 0.5, the first one winning; null means the value belongs to none.
const SwitchPosition* Panel::currentPosition(const PanelControl& control) const {
  const double v = control.key.empty() ? plainValue(control.param) : local(control.key);
  for (const SwitchPosition& p : control.positions) {
    if (std::fabs(p.value - v) < 0.5) return &p;
  }
  return nullptr;
}

// Outside the flick radius the larger offset decides between up, down and side, with y growing
// downwards; a missing name then gives null. Close to the centre, or to the left, the unnamed
// position is taken, or else the one after the current, wrapping from last to first.
const SwitchPosition* Panel::flickPosition(const PanelControl& control, float x, float y) const {
  const float dx = x - control.x, dy = y - control.y;
  const float d = std::hypot(dx, dy);
  const char* direction = nullptr;
  if (d > control.flick) {
    if (dy < -std::fabs(dx)) {
      direction = "up";
    } else if (dy > std::fabs(dx)) {
      direction = "down";
    } else if (dx > 0) {
      direction = "side";
    }
  }
  if (direction != nullptr) {
    for (const SwitchPosition& p : control.positions) {
      if (p.name == direction) return &p;
    }
    return nullptr;
  }
  for (const SwitchPosition& p : control.positions) {
    if (p.name.empty()) return &p;
  }
  const SwitchPosition* current = currentPosition(control);
  if (current == nullptr) return nullptr;
  const size_t index = static_cast<size_t>(current - control.positions.data());
  return &control.positions[(index + 1) % control.positions.size()];
}

const Font& Panel::font(int32_t face, float size) {
  for (const FontCacheEntry& e : fontCache_) {
    // A NaN size matches a NaN entry, so a text of no sense cannot grow the cache every frame.
    if (e.face == face && (e.size == size || (std::isnan(e.size) && std::isnan(size)))) return e.font;
  }
  // Stays empty for a face outside 0 to 5. A valid face is loaded once and shared by its sizes.
  std::shared_ptr<FontFace> fontFace;
  if (face >= 0 && face < 6) {
    if (!faces_[face]) faces_[face] = FontFace::fromMemory(fonts_[face].data_, fonts_[face].size_);
    fontFace = faces_[face];
  }
  fontCache_.push_back({face, size, Font(std::move(fontFace), size)});
  return fontCache_.back().font;
}

void Panel::fillBackground(Canvas& canvas) const {
  canvas.setColor(background_);
  canvas.fill(0, 0, width_, height_);
}

void Panel::showAbout(std::string version, const unsigned char* logo, int32_t logoSize) {
  // Only the logo's address is kept, so the bytes must outlive their use by the about box.
  aboutVersion_ = std::move(version);
  aboutLogo_ = logo;
  aboutLogoSize_ = logoSize;
  aboutOpen_ = 1;
}

void Panel::showBankList(std::vector<std::string> names, int32_t selected, int32_t groupStart) {
  bankListNames_ = std::move(names);
  bankListSelected_ = selected;
  bankListGroupStart_ = groupStart;
  bankListOpen_ = 1;
}

void Panel::setNameEntry(bool active, std::string text, std::string hint) {
  nameEntry_.active = active ? 1 : 0;
  nameEntry_.text = std::move(text);
  nameEntry_.hint = std::move(hint);
}

namespace {

struct BankListGeometry {
  float hx = 0, hy = 0, hw = 0, hh = 0;
  float top = 0;
  int32_t rows = 1;
};

BankListGeometry bankListGeometry(const Panel& panel) {
  BankListGeometry g;
  panel.hotspotRect("bank", g.hx, g.hy, g.hw, g.hh);
  g.top = g.hy + g.hh + 4;
  // The list may reach down to 16 pixels above the panel's bottom, or to 1.3 radii above the
  // ring's centre if that is higher.
  float lowest = panel.height_ - 16;
  if (panel.sequence_.present) lowest = std::min(lowest, panel.sequence_.ringY - 1.3f * panel.sequence_.ringR);
  // Rows are 22 pixels apart. With top 50 and lowest 400 this is 328 / 22 = 14.9, so 14 rows. The
  // result is at least 1, as callers divide by it, and the upper limit keeps the cast in range.
  const float rows = (lowest - g.top - 16 - 6) / 22;
  g.rows = std::isfinite(rows) && rows >= 2 ? static_cast<int32_t>(std::min(rows, 1.0e6f)) : 1;
  return g;
}

}  // namespace

void Panel::bankListRow(int32_t index, float& x, float& y) const {
  const BankListGeometry g = bankListGeometry(*this);
  // Columns fill from top to bottom: with 14 rows, entry 17 is row 3 of column 1.
  const int32_t column = index / g.rows, row = index % g.rows;
  x = g.hx + 150.0f * static_cast<float>(column);
  y = g.top + 8 + 15 + 22.0f * static_cast<float>(row);
  const int32_t group = bankListGroupStart_;
  // The gap before the group shifts only the rest of its own column; later columns start at the
  // usual height.
  if (group >= 0 && index >= group && group / g.rows == column) y += 6;
}

void Panel::bankListBox(float& x, float& y, float& w, float& h, int32_t& rows) const {
  const BankListGeometry g = bankListGeometry(*this);
  const auto n = static_cast<int64_t>(bankListNames_.size());
  // Rounded up: 30 entries in 14 rows need 3 columns.
  const int64_t columns = (n + g.rows - 1) / g.rows;
  x = g.hx;
  y = g.top;
  w = 150.0f * static_cast<float>(columns);
  // Counts the longest column; the extra 6 leave room for the group's gap.
  h = static_cast<float>(std::min<int64_t>(g.rows, n)) * 22 + 10 + 6;
  rows = g.rows;
}

int32_t Panel::bankListHit(float px, float py) const {
  const int32_t n = static_cast<int32_t>(bankListNames_.size());
  for (int32_t i = 0; i < n; ++i) {
    float x = 0, y = 0;
    bankListRow(i, x, y);
    // Each entry takes 150 by 22 pixels around its baseline, with right and bottom edges excluded
    // so that neighbours do not overlap. A point in the gap before the group hits nothing.
    if (x <= px && px < x + 150 && y - 15 <= py && py < y + 7) return i;
  }
  return -1;
}

}  // namespace vessin::ui
