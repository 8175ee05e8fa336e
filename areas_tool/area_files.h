#pragma once
// One area's directory brought up to date: its FILES.BBS lists every file
// with a DOS 8.3 name, with a description from (first that has one)
//   1. the FILES.BBS already there, for a file no newer than that list
//      (unless DESCRIPT.ION, edited since, names the file);
//   2. the FILE_ID.DIZ inside the file, when it is an archive;
//   3. DESCRIPT.ION;
//   4. the FILES.BBS already there, for a newer file too.
// A FILES.BBS at least as new as its directory and every file in it
// (DESCRIPT.ION too) is kept as it is; a written one gets the directory's
// time, so that the next run sees the area unchanged until something in it
// changes.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace areas_tool {

enum class AreaResult { kWritten, kUnchanged, kNoDirectory, kFailed };

struct AreaUpdate {
  AreaResult result = AreaResult::kUnchanged;
  std::size_t files = 0;               // listed in the FILES.BBS written
  std::vector<std::string> warnings;   // for the sysop, one line each
};

// Throws std::system_error / std::filesystem::filesystem_error when the
// directory cannot be read or its list not written.
AreaUpdate UpdateAreaFiles(const std::filesystem::path& directory);

}  // namespace areas_tool
