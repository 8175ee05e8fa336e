#pragma once
// A data file the project installs with its programs: beside the program in
// a build tree, or in <prefix>/share/<package>/ for a program installed in
// <prefix>/bin.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine::host {

// The places looked at, in order.
std::vector<std::filesystem::path> InstalledFileCandidates(const std::filesystem::path& program,
                                                           std::string_view package,
                                                           std::string_view name);
// The first of them that is a file, or nullopt.
std::optional<std::filesystem::path> FindInstalledFile(const std::filesystem::path& program,
                                                       std::string_view package,
                                                       std::string_view name);
// The candidates joined with ", ", for a message that says where it looked.
std::string CandidatesText(const std::vector<std::filesystem::path>& candidates);

}  // namespace machine::host
