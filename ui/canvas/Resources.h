// The window's embedded resources: the two panel descriptions, the six fonts and the about box's
// logo, each a named block of bytes with its length (static data of the module). [any-thread]
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/panel/Panel.h"

namespace vessin::ui {

extern "C" {
extern const unsigned char standard_txt[];
extern const int32_t standard_txt_size;
extern const unsigned char compact_txt[];
extern const int32_t compact_txt_size;
extern const unsigned char Inter_Medium_ttf[];
extern const int32_t Inter_Medium_ttf_size;
extern const unsigned char Inter_SemiBold_ttf[];
extern const int32_t Inter_SemiBold_ttf_size;
extern const unsigned char Inter_Bold_ttf[];
extern const int32_t Inter_Bold_ttf_size;
extern const unsigned char Inter_ExtraBold_ttf[];
extern const int32_t Inter_ExtraBold_ttf_size;
extern const unsigned char IBMPlexMono_Medium_otf[];
extern const int32_t IBMPlexMono_Medium_otf_size;
extern const unsigned char KaushanScript_Regular_ttf[];
extern const int32_t KaushanScript_Regular_ttf_size;
extern const unsigned char VST_Compatible_Logo_Steinberg_png[];
extern const int32_t VST_Compatible_Logo_Steinberg_png_size;
}

/// The six embedded fonts in face order 0 to 5.
inline PanelFonts embeddedFonts() {
  return {FontBlock{Inter_Medium_ttf, Inter_Medium_ttf_size}, FontBlock{Inter_SemiBold_ttf, Inter_SemiBold_ttf_size},
          FontBlock{Inter_Bold_ttf, Inter_Bold_ttf_size}, FontBlock{Inter_ExtraBold_ttf, Inter_ExtraBold_ttf_size},
          FontBlock{IBMPlexMono_Medium_otf, IBMPlexMono_Medium_otf_size},
          FontBlock{KaushanScript_Regular_ttf, KaushanScript_Regular_ttf_size}};
}

/// The embedded panel description of a layout: 0 standard, 1 compact (any other value: standard).
inline std::string_view panelDescription(int layout) {
  if (layout == 1) return {reinterpret_cast<const char*>(compact_txt), static_cast<size_t>(compact_txt_size)};
  return {reinterpret_cast<const char*>(standard_txt), static_cast<size_t>(standard_txt_size)};
}

}  // namespace vessin::ui
