#pragma once
// Writing a file so that whoever reads it at that moment (a door starting,
// another process of the reader) finds the old bytes or the new, never half:
// the bytes go to a fresh temporary name in the same directory, which is
// then renamed over it.

#include <filesystem>
#include <string_view>

namespace machine {

// Throws std::system_error naming the file when a step fails; the temporary
// file is removed then. A file that exists keeps its permissions, a new one
// gets 0644 less the umask.
void replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace machine
