/*
 * Writes the bytes to a fresh temporary file next to the target and renames it over the target
 * only once writing and closing have succeeded.
 */
#include "reader/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace reader {

void ReplaceFile(const std::filesystem::path& path, std::string_view bytes) {
  const std::string temporary = path.string() + ".tmp";
  auto fail = [&](const std::string& what) {
    // Taken before unlink, which may change errno.
    const std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    throw std::runtime_error(path.string() + ": cannot " + what + ": " + reason);
  };
  // O_EXCL|O_NOFOLLOW: a link planted under the temporary name is not followed.
  ::unlink(temporary.c_str());
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  // Does not go through fail: no temporary file was created here, so there is none to remove.
  if (fd < 0) {
    const std::string reason = std::strerror(errno);
    throw std::runtime_error(path.string() + ": cannot create: " + reason);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      ::close(fd);
      fail("write");
    }
    done += static_cast<std::size_t>(wrote);
  }
  // close can report a write error that came late, so it is checked before the rename.
  if (::close(fd) != 0) fail("write");
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("write");
}

}  // namespace reader
