#pragma once
// FILE_ID.DIZ, the description an uploader puts into an archive, read with
// libarchive from any archive format it knows (zip, 7z, lha, rar, tar ...).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace areas_tool {

// A FILE_ID.DIZ is a few short lines; more than this is not read.
inline constexpr std::size_t kDizReadLimit = 16 * 1024;

// What one archive may cost before its listing stops: an archive may say it
// holds gigabytes that a few kilobytes unpack to (a "bomb"), and the
// FILE_ID.DIZ may come after them.
struct ListingLimits {
  std::uint64_t unpacked_bytes = 256ull << 20;
  std::chrono::milliseconds time{5000};
};

struct DizResult {
  std::optional<std::string> text;  // at most kDizReadLimit bytes
  std::string stopped;              // why the listing stopped short, for the sysop
};

// The text of the archive's FILE_ID.DIZ (found at its top level, the name in
// any case); no text for a file that is no archive, a damaged one, one
// without it, or one whose listing passed a limit.
DizResult ReadFileIdDiz(const std::filesystem::path& archive, const ListingLimits& limits = {});

}  // namespace areas_tool
