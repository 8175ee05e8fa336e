#pragma once
// The work directories that running doors made for their calls in QUIV_DIR.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quiv_test {

// Every directory named WORK and four more characters in `quiv_dir`.
inline std::vector<std::filesystem::path> CallWorkDirectories(
    const std::filesystem::path& quiv_dir) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(quiv_dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && name.size() == 8 && name.starts_with("WORK")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// The one call's work directory; nullopt when there is none, or several.
inline std::optional<std::filesystem::path> FindCallWorkDirectory(
    const std::filesystem::path& quiv_dir) {
  const auto found = CallWorkDirectories(quiv_dir);
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

}  // namespace quiv_test
