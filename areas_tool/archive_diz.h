#pragma once
// FILE_ID.DIZ, the description an uploader puts into an archive, read with
// libarchive from any archive format it knows (zip, 7z, lha, rar, tar ...).

#include <filesystem>
#include <optional>
#include <string>

namespace areas_tool {

// A FILE_ID.DIZ is a few short lines; more than this is not read.
inline constexpr std::size_t kDizReadLimit = 16 * 1024;

// The text of the archive's FILE_ID.DIZ (found at its top level, the name in
// any case), at most kDizReadLimit bytes; nullopt for a file that is no
// archive, a damaged one, or one without it.
std::optional<std::string> ReadFileIdDiz(const std::filesystem::path& archive);

}  // namespace areas_tool
