/*
 * Wraps system calls so that a signal does not surface as a failure, and loops where the kernel
 * may move fewer bytes than asked. Paths go through os_path, so an empty one means the current
 * directory.
 */
#include "machine/host/io.h"

#include <unistd.h>

namespace machine::host {

int open_file(const std::string& path, int flags, mode_t mode) {
  return retry([&] { return ::open(os_path(path).c_str(), flags, mode); });
}

int stat_path(const std::string& path, struct stat& info) {
  return retry([&] { return ::stat(os_path(path).c_str(), &info); });
}

int fstat_fd(int fd, struct stat& info) {
  return retry([&] { return ::fstat(fd, &info); });
}

ssize_t write_all(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = retry([&] { return ::write(fd, bytes + done, size - done); });
    // Bytes written before the failure stay in the file; the caller learns only that the whole was
    // not written.
    if (n < 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t pwrite_all(int fd, const void* data, std::size_t size, off_t offset) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = retry([&] {
      // The offset advances with the bytes done, and the descriptor's own position is left alone.
      return ::pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    });
    if (n < 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t pread_full(int fd, void* data, std::size_t size, off_t offset) {
  char* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = retry([&] {
      return ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    });
    if (n < 0) return -1;
    // End of file is no error: asking for 100 bytes with 60 left returns 60.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t read_some(int fd, void* data, std::size_t size) {
  // One successful read is enough, so a short count does not mean the end.
  return retry([&] { return ::read(fd, data, size); });
}

int close_fd(int fd) { return ::close(fd); }

}  // namespace machine::host
