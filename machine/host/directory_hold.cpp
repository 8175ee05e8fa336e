/*
 * Polls for an exclusive flock on a directory until a deadline, then ties it to a descriptor the
 * object owns. Closing that descriptor lets go, so a move leaves -1 behind and just one object
 * closes it.
 */
#include "machine/host/directory_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace machine {
namespace {

constexpr std::chrono::milliseconds kRetryEvery(10);

}  // namespace

DirectoryHold DirectoryHold::take(const std::filesystem::path& directory,
                                  std::chrono::milliseconds wait) {
  // A symbolic link as the last component is refused, and programs started by exec do not inherit
  // the lock.
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return DirectoryHold(fd);
    const bool held_by_another = errno == EWOULDBLOCK || errno == EINTR;
    // Tested after the attempt, so a wait of 0 still tries once.
    if (!held_by_another || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(kRetryEvery);
  }
  ::close(fd);
  return {};
}

DirectoryHold::~DirectoryHold() {
  if (fd_ >= 0) ::close(fd_);
}

DirectoryHold::DirectoryHold(DirectoryHold&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DirectoryHold& DirectoryHold::operator=(DirectoryHold&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

}  // namespace machine
