/*
 * Looks up directory entries relative to one descriptor held for the object's lifetime, or by full
 * path when that cannot serve.
 */
#include "machine/open_directory.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "machine/host_io.h"

namespace machine {

OpenDirectory::OpenDirectory(std::filesystem::path host) : host_(std::move(host)) {
  const std::string path = host::os_path(host_.string());
  // A failed open throws nothing here; lookups then go by path.
  fd_ = host::retry([&] { return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
}

OpenDirectory::~OpenDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenDirectory::stat_entry(std::string_view name, struct stat& info) const {
  // A name of exactly NAME_MAX bytes still fits the buffer below with its NUL.
  if (fd_ < 0 || name.size() > NAME_MAX || name.find('/') != std::string_view::npos) {
    const int result = host::stat_path((host_ / name).string(), info);
    return result == 0 ? 0 : errno;
  }
  char text[NAME_MAX + 1];  // a name on the stack: nothing allocated per lookup
  std::memcpy(text, name.data(), name.size());
  text[name.size()] = '\0';
  // Flags of 0 follow a symbolic link, so info describes its target.
  const int result = host::retry([&] { return ::fstatat(fd_, text, &info, 0); });
  return result == 0 ? 0 : errno;
}

}  // namespace machine
