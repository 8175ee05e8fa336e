#pragma once
// Whole host files in and out, for the sample's writers and readers.

#include <filesystem>
#include <string>
#include <string_view>

namespace sample_bbs {

// Throws std::runtime_error when the file cannot be read.
std::string ReadHostFile(const std::filesystem::path& file);
// Creates the directories on the way; throws std::runtime_error on failure.
void WriteHostFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace sample_bbs
