#pragma once
// Writing a file of the BBS so that a door starting at that moment reads
// either the old file or the new one, never half of one: the bytes go to a
// temporary name in the same directory, which is then renamed over it.

#include <filesystem>
#include <string_view>

namespace areas_tool {

// Throws std::system_error naming the file when a step fails; the temporary
// file is removed then. A file that exists keeps its permissions, a new one
// gets 0644 less the umask.
void ReplaceFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace areas_tool
