#pragma once
// Writing a file so that whoever reads it at that moment (a door starting,
// another process of the reader) finds the old bytes or the new, never half:
// the bytes go to a fresh temporary name in the same directory, which is
// then renamed over it.

#include <filesystem>
#include <string_view>

namespace machine {

// Whose permissions the new file gets: those of the regular file it
// replaces (a new one: 0644 less the umask), or always 0644 less the umask.
// Neither follows a symbolic link in the file's place (the rename replaces
// the link itself) or ever sets the setuid, setgid or sticky bits.
enum class ReplaceMode { kKeepPermissions, kFromUmask };

// Throws std::system_error naming the file when a step fails; the temporary
// file is removed then.
void replace_file(const std::filesystem::path& path, std::string_view bytes,
                  ReplaceMode mode = ReplaceMode::kKeepPermissions);

}  // namespace machine
