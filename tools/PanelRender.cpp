// panel_render: draws an embedded panel layout with its default values into a PNG of the window's
// pixel size, for looking at the panel without a host; or, with --scenario, the whole plug-in
// window in a given state (a take playing, a recording, step entry, the about box open, the bank
// list open, a name being typed, the factory patch recalled while a take plays).
//   panel_render --layout standard|compact --scale S --out FILE.png [--text NAME=TEXT]...
//   panel_render --layout standard|compact --scale S --out FILE.png --scenario NAME [--banks DIR]
// --text sets a status, lamp or condition text first (for example --text step=on). --banks reads
// the presetter's banks from DIR instead of the user's banks folder (the scenarios write nothing).
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tools/WindowScenarios.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Resources.h"
#include "ui/panel/Panel.h"

namespace {

int usage() {
  std::string names;
  for (const std::string& name : vessin::tools::windowScenarios()) names += (names.empty() ? "" : "|") + name;
  std::fprintf(stderr,
               "usage: panel_render --layout standard|compact --scale S --out FILE.png [--text NAME=TEXT]...\n"
               "       panel_render --layout standard|compact --scale S --out FILE.png --scenario %s"
               " [--banks DIR]\n"
               "  S from 1.0 to 1.5\n",
               names.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int layout = -1;
  double scale = 1.0;
  std::string out;
  std::vector<std::pair<std::string, std::string>> texts;
  std::string scenario;
  std::string banks;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--layout") {
      layout = value == "standard" ? 0 : value == "compact" ? 1 : -2;
    } else if (arg == "--scale") {
      char* end = nullptr;
      scale = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !(scale >= 1.0 && scale <= 1.5)) return usage();
    } else if (arg == "--out") {
      out = value;
    } else if (arg == "--scenario") {
      scenario = value;
    } else if (arg == "--banks") {
      if (value.empty()) return usage();
      banks = value;
    } else if (arg == "--text") {
      const size_t eq = value.find('=');
      if (eq == std::string::npos) return usage();
      texts.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else {
      return usage();
    }
  }
  if (layout < 0 || out.empty() || (!banks.empty() && scenario.empty())) return usage();
  if (!scenario.empty()) {
    std::string size, error;
    if (!texts.empty()) return usage();
    // The window finds its banks folder the way the plug-in does: through the environment.
    if (!banks.empty() && setenv("VESSIN_BANKS_DIR", banks.c_str(), 1) != 0) return usage();
    if (!vessin::tools::renderWindowScenario(scenario, layout, static_cast<float>(scale), out, size, error)) {
      std::fprintf(stderr, "panel_render: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s: %s\n", out.c_str(), size.c_str());
    return 0;
  }
  try {
    vessin::ui::Panel panel(vessin::ui::panelDescription(layout), vessin::ui::embeddedFonts());
    for (const auto& [name, text] : texts) panel.setText(name, text, false);
    const float s = static_cast<float>(scale);
    const int w = static_cast<int>(std::lround(panel.width_ * s));
    const int h = static_cast<int>(std::lround(panel.height_ * s));
    vessin::ui::Canvas canvas(w, h);
    canvas.setColor(panel.background_);
    canvas.fill(0, 0, static_cast<float>(w), static_cast<float>(h));
    canvas.setScale(s);
    panel.draw(canvas);
    if (!canvas.writePng(out)) {
      std::fprintf(stderr, "panel_render: cannot write %s\n", out.c_str());
      return 1;
    }
    std::printf("%s: %d x %d\n", out.c_str(), w, h);
  } catch (const vessin::ui::PanelError& e) {
    std::fprintf(stderr, "panel_render: %s\n", e.what());
    return 1;
  }
  return 0;
}
