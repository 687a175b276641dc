// libFuzzer target: the panel description reader (the Panel constructor) on arbitrary text. It
// either builds a panel or raises a PanelError, nothing else. The error is "panel description has
// no size" or "panel description line N: " and a reason, where line N is the first line that
// cannot be read: the text cut before it reads without a line error and the text cut after it
// fails with the same message. A panel that was read has a finite positive size, one recorded
// condition per shape, text, label, control and status, only known faces, alignments and
// parameters in its records, every digit's and local switch's key registered, and every value at
// its default; the model's queries on what it read (conditions and their dimming, the parameter a
// knob drives, a switch's position) answer without fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzCheck.h"
#include "ui/canvas/Resources.h"
#include "ui/panel/Panel.h"

namespace {

using namespace vessin;
using namespace vessin::ui;
using vessin::fuzz::require;

constexpr std::string_view kLinePrefix = "panel description line ";
constexpr std::string_view kNoSize = "panel description has no size";

// The panel read from text, or the reader's message in error.
bool read(std::string_view text, std::string& error) {
  try {
    Panel panel(text, embeddedFonts());
    return true;
  } catch (const PanelError& e) {
    error = e.what();
    return false;
  }
}

// Where line number line (1-based) begins; text.size() when the text has fewer lines.
size_t lineStart(std::string_view text, int64_t line) {
  size_t at = 0;
  for (int64_t n = 1; n < line && at < text.size(); ++n) {
    const size_t next = text.find('\n', at);
    at = next == std::string_view::npos ? text.size() : next + 1;
  }
  return at;
}

void checkError(std::string_view text, const std::string& error) {
  if (error == kNoSize) return;
  require(error.rfind(kLinePrefix, 0) == 0, "a reader's message names the line");
  const size_t colon = error.find(": ", kLinePrefix.size());
  require(colon != std::string::npos && colon > kLinePrefix.size(), "a line number and a reason");
  int64_t line = 0;
  for (size_t i = kLinePrefix.size(); i < colon; ++i) {
    require(error[i] >= '0' && error[i] <= '9' && line < (int64_t{1} << 40), "the line number is decimal");
    line = line * 10 + (error[i] - '0');
  }
  const size_t begin = lineStart(text, line);
  require(line >= 1 && begin < text.size(), "the line exists");
  std::string before;
  require(read(text.substr(0, begin), before) || before == kNoSize, "every line before the named one reads");
  const size_t end = text.find('\n', begin);
  std::string same;
  require(!read(text.substr(0, end == std::string_view::npos ? text.size() : end), same) && same == error,
          "the named line alone fails with the same message");
}

bool knownParam(int32_t id) { return id == kNoParam || isVisibleParamId(id); }
bool knownStyle(const TextItem& t) { return t.face >= 0 && t.face <= 5 && t.align >= 0 && t.align <= 2; }

void checkPanel(Panel& panel) {
  require(std::isfinite(panel.width_) && std::isfinite(panel.height_) && panel.width_ > 0 && panel.height_ > 0,
          "a panel has a finite positive size");
  require(panel.shapeConditions_.size() == panel.shapes_.size() && panel.textConditions_.size() == panel.texts_.size() &&
              panel.labelConditions_.size() == panel.labels_.size() &&
              panel.controlConditions_.size() == panel.controls_.size() &&
              panel.statusConditions_.size() == panel.statuses_.size(),
          "one condition per shape, text, label, control and status");
  for (int32_t id = 0; id < kParamCount; ++id)
    require(panel.values_[id] == paramTable[id].defaultNormalized(), "every value starts at its default");
  for (const TextItem& t : panel.texts_) require(knownStyle(t), "texts have known faces and alignments");
  for (const PanelStatus& s : panel.statuses_)
    require(knownStyle(s.primary) && knownStyle(s.secondary), "statuses have known faces and alignments");
  for (const PanelLabel& l : panel.labels_)
    require(knownParam(l.param) && knownStyle(l.caption), "labels name known parameters");
  for (const PanelControl& c : panel.controls_) {
    require(c.kind >= kKnob && c.kind <= kHotspot, "controls have a known kind");
    require(knownParam(c.param) && knownParam(c.altParam) && knownParam(c.switchParam) && knownParam(c.modParam) &&
                knownParam(c.cutoffParam),
            "controls name known parameters");
    require(knownStyle(c.valueText), "value texts have known faces and alignments");
    if (c.kind == kDigit || (c.kind == kSwitch && c.param == kNoParam))
      require(panel.locals_.count(c.key) == 1, "digits and local switches register their keys");
    if (c.kind == kDigit) require(c.min <= c.max, "a digit's range is not empty");
  }

  // What the model does with the records.
  panel.onCommand_ = [](const std::string&) {};
  for (const auto* conditions : {&panel.shapeConditions_, &panel.textConditions_, &panel.labelConditions_,
                                 &panel.controlConditions_, &panel.statusConditions_}) {
    for (const std::string& condition : *conditions) {
      panel.conditionHolds(condition);
      const float dim = panel.dimFactor(condition);
      require(dim == 1.0f || dim == 0.65f, "a condition dims by 0.65 or not at all");
    }
  }
  panel.usedParams();
  for (const PanelControl& c : panel.controls_) {
    require(knownParam(panel.effectiveParam(c)), "a knob drives a known parameter");
    if (c.kind == kSwitch) {
      panel.currentPosition(c);
      panel.flickPosition(c, c.x + 3, c.y - 5);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    Panel panel(text, embeddedFonts());
    checkPanel(panel);
  } catch (const PanelError& e) {
    checkError(text, e.what());
  }
  return 0;
}
