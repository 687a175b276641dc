// panel_render: draws an embedded panel layout with its default values into a PNG of the window's
// pixel size, for looking at the panel without a host.
//   panel_render --layout standard|compact --scale S --out FILE.png [--text NAME=TEXT]...
// --text sets a status, lamp or condition text first (for example --text step=on).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ui/Canvas.h"
#include "ui/Panel.h"
#include "ui/Resources.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: panel_render --layout standard|compact --scale S --out FILE.png [--text NAME=TEXT]...\n"
               "  S from 1.0 to 1.5\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int layout = -1;
  double scale = 1.0;
  std::string out;
  std::vector<std::pair<std::string, std::string>> texts;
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
    } else if (arg == "--text") {
      const size_t eq = value.find('=');
      if (eq == std::string::npos) return usage();
      texts.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else {
      return usage();
    }
  }
  if (layout < 0 || out.empty()) return usage();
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
