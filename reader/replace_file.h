#pragma once
// Writing a small file so that a reader of it sees the old bytes or the new,
// never a part: a temporary file beside it, then one rename.

#include <filesystem>
#include <string_view>

namespace reader {

// Throws std::runtime_error naming the file and the reason.
void ReplaceFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace reader
