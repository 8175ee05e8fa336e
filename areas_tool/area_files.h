#pragma once
// One area's directory brought up to date: its FILES.BBS lists every file
// with a DOS 8.3 name. The FILES.BBS already there is kept line for line
// (sysop_list.h); files it does not list are added at its end, in name
// order, described by the FILE_ID.DIZ inside the file when it is an archive,
// else by DESCRIPT.ION.
// A FILES.BBS at least as new as its directory and every file in it
// (DESCRIPT.ION too) is kept as it is; a written one gets the directory's
// time, so that the next run sees the area unchanged until something in it
// changes. Warnings about the area's names come only when it is written.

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

struct AreaOptions {
  bool prune = false;           // entries of files that are gone are dropped
  bool import_pcboard = false;  // a list in PCBoard's style is rewritten (pcboard_list.h)
};

// Throws std::system_error / std::filesystem::filesystem_error when the
// directory cannot be read or its list not written.
AreaUpdate UpdateAreaFiles(const std::filesystem::path& directory, const AreaOptions& options = {});

}  // namespace areas_tool
