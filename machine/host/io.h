#pragma once
// Thin wrappers over the host's system calls: each retries on EINTR and
// returns what the call returns (errno set on failure).

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace machine::host {

template <typename Call>
auto retry(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

int open_file(const std::string& path, int flags, mode_t mode = 0666);
int stat_path(const std::string& path, struct stat& info);  // follows symbolic links
int fstat_fd(int fd, struct stat& info);
// Writes everything (loops over short writes); -1 with errno on failure.
ssize_t write_all(int fd, const void* data, std::size_t size);
ssize_t pwrite_all(int fd, const void* data, std::size_t size, off_t offset);
// Reads until `size` bytes or the end of the file.
ssize_t pread_full(int fd, void* data, std::size_t size, off_t offset);
ssize_t read_some(int fd, void* data, std::size_t size);
// close() is never retried: on Linux the descriptor is gone either way.
int close_fd(int fd);

// "." for the empty (current) directory, the path otherwise.
inline std::string os_path(const std::string& path) { return path.empty() ? "." : path; }

}  // namespace machine::host
