// Window states for panel_render: a PanelWindow on the off-screen platform window fed with takes,
// a snapshot and parameter values as a wrapper would feed it, drawn to a PNG.
#pragma once

#include <string>
#include <vector>

namespace vessin::tools {

/// The names of the scenarios: "playing", "pocket", "recording", "step", "about", "banks" (the
/// bank list open), "naming" (a name being typed into the naming box), "factory" (the selected
/// factory patch recalled while a take plays).
std::vector<std::string> windowScenarios();

/// Draws a scenario in a layout (0 standard, 1 compact) at a user scale to a PNG. False with the
/// reason in error when the name is unknown, the window cannot be built or the file not written;
/// on success size holds "W x H".
bool renderWindowScenario(const std::string& name, int layout, float scale, const std::string& path,
                          std::string& size, std::string& error);

}  // namespace vessin::tools
