// The user's documents folder, the platform's part of finding the banks folder.
// [main-thread]: reads the environment and the user's folder settings; creates nothing.
#pragma once

#include <filesystem>

namespace vessin::ui {

/// The user's documents folder, always absolute (it may not exist yet).
std::filesystem::path documentsFolder();

}  // namespace vessin::ui
