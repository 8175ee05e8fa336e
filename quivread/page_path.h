#pragma once
// Where the reader's web page, quivread.html, lies: beside the program in a
// build tree, or under share/quivread/ of the prefix the program is
// installed in.

#include <filesystem>
#include <optional>
#include <vector>

namespace quivread {

// The places looked at, in order, for a program at `program`.
std::vector<std::filesystem::path> PageCandidates(const std::filesystem::path& program);
// The first that exists, or nullopt.
std::optional<std::filesystem::path> FindPage(const std::filesystem::path& program);

}  // namespace quivread
