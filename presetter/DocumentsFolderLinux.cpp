// The documents folder on Linux: XDG_DOCUMENTS_DIR when absolute, else the XDG_DOCUMENTS_DIR line
// of the user's user-dirs.dirs (with $HOME expanded), else $HOME/Documents. Never relative.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "presetter/DocumentsFolder.h"

namespace vessin::ui {
namespace {

bool isAbsolute(const char* text) { return text != nullptr && text[0] == '/'; }

// $HOME when absolute, else the home folder of the user's account entry.
std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); isAbsolute(home)) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      isAbsolute(found->pw_dir)) {
    return found->pw_dir;
  }
  return "/tmp";  // no home at all: still an absolute, writable place
}

// The shell-quoted value of one assignment: "..." with backslash escapes, or a bare word.
std::optional<std::string> assignedValue(std::string_view value) {
  if (value.empty() || value.front() != '"') {
    const size_t end = value.find_first_of(" \t\r#");
    return std::string(value.substr(0, end));
  }
  std::string out;
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '"') return out;
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out.push_back(value[i]);
  }
  return std::nullopt;  // no closing quote
}

// The documents folder that user-dirs.dirs names, or none. Later lines win, as when the file is sourced.
std::optional<std::string> userDirsDocuments(const std::string& home) {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string config = isAbsolute(configHome) ? std::string(configHome) : home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs", std::ios::binary);
  if (!in) return std::nullopt;
  std::optional<std::string> result;
  std::string line;
  constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    std::string_view rest = line;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with(key)) continue;
    std::optional<std::string> value = assignedValue(rest.substr(key.size()));
    if (!value) continue;
    for (std::string_view var : {"$HOME", "${HOME}"}) {
      if (value->starts_with(var) && (value->size() == var.size() || (*value)[var.size()] == '/')) {
        value->replace(0, var.size(), home);
        break;
      }
    }
    if (isAbsolute(value->c_str())) result = std::move(value);
  }
  return result;
}

}  // namespace

std::filesystem::path documentsFolder() {
  if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR"); isAbsolute(documents)) return documents;
  const std::string home = homeFolder();
  if (std::optional<std::string> documents = userDirsDocuments(home)) return *documents;
  return std::filesystem::path(home) / "Documents";
}

}  // namespace vessin::ui
