#pragma once
// The work directory that a running door made for its call in QUIV_DIR.

#include <filesystem>
#include <optional>
#include <string>

namespace quiv_test {

// The one directory named WORK and four more characters in `quiv_dir`.
inline std::optional<std::filesystem::path> FindCallWorkDirectory(
    const std::filesystem::path& quiv_dir) {
  std::optional<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(quiv_dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && name.size() == 8 && name.starts_with("WORK")) {
      if (found) return std::nullopt;  // more than one: none is this call's
      found = entry.path();
    }
  }
  return found;
}

}  // namespace quiv_test
