// Small helpers shared by the panel tests: reading a description with the embedded fonts, a
// recording edit sink and a recording command receiver.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/canvas/Resources.h"
#include "ui/panel/Panel.h"

namespace vessin::ui::test {

inline Panel readPanel(std::string_view text) { return Panel(text, embeddedFonts()); }

/// The reader's message for a text, or "" when it reads.
inline std::string readError(std::string_view text) {
  try {
    readPanel(text);
  } catch (const PanelError& e) {
    return e.what();
  }
  return "";
}

struct Edit {
  int32_t id;
  double value;
  Panel::Gesture gesture;
  bool operator==(const Edit&) const = default;
};

/// An edit sink that keeps every edit it receives.
struct EditRecorder {
  std::vector<Edit> edits;
  Panel::EditSink sink() {
    return [this](int32_t id, double value, Panel::Gesture g) { edits.push_back({id, value, g}); };
  }
  int count(Panel::Gesture g) const {
    int n = 0;
    for (const Edit& e : edits) n += e.gesture == g ? 1 : 0;
    return n;
  }
};

}  // namespace vessin::ui::test
