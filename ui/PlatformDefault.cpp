// The platform window this build makes when a caller gives none, and the system display scale.
// Headless here: the off-screen window and a scale of 1.0. An embedding implementation replaces
// this file (or its callers pass their own PlatformWindow to PanelWindow).
#include <memory>

#include "ui/OffscreenWindow.h"
#include "ui/PlatformWindow.h"

namespace vessin::ui {

std::unique_ptr<PlatformWindow> makePlatformWindow() { return std::make_unique<OffscreenWindow>(); }

float platformSystemScale() { return 1.0f; }

}  // namespace vessin::ui
