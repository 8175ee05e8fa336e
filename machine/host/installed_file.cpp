/*
 * Builds the two places a data file may lie, worked out from the program's own path, and picks the
 * first that is a regular file. Search and message text can share one candidate list.
 */
#include "machine/host/installed_file.h"

#include <string>
#include <system_error>

namespace machine::host {

std::vector<std::filesystem::path> InstalledFileCandidates(const std::filesystem::path& program,
                                                           std::string_view package,
                                                           std::string_view name) {
  // Program /usr/bin/x, package p and name n give /usr/bin/n, then /usr/share/p/n.
  const std::filesystem::path bin = program.parent_path();
  return {bin / name, (bin.parent_path() / "share" / package / name).lexically_normal()};
}

std::optional<std::filesystem::path> FindInstalledFile(const std::filesystem::path& program,
                                                       std::string_view package,
                                                       std::string_view name) {
  for (const std::filesystem::path& candidate : InstalledFileCandidates(program, package, name)) {
    // With an error code, a candidate that cannot be examined is passed over instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::string CandidatesText(const std::vector<std::filesystem::path>& candidates) {
  std::string text;
  for (const auto& candidate : candidates) text += (text.empty() ? "" : ", ") + candidate.string();
  return text;
}

}  // namespace machine::host
