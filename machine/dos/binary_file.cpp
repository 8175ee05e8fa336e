/*
 * Reads and writes at given offsets through one descriptor that the object owns, and locks the
 * whole file against other processes. A length given at construction spares the fstat until a
 * write, a lock or an unlock drops it; from then on length() asks the host. Host failures are
 * thrown, except that the destructor closes silently, so a caller who must know calls close()
 * first.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <utility>

#include "machine/dos/files.h"
#include "machine/host/io.h"

namespace machine {
namespace {

// Offsets arrive as unsigned 64-bit numbers; one above this would turn negative when cast to
// off_t.
constexpr std::uint64_t kLargestOffset = std::numeric_limits<off_t>::max();

}  // namespace

BinaryFile::BinaryFile(int fd, FilePaths file, bool read_only,
                       std::optional<std::uint64_t> length)
    : fd_(fd), name_(std::move(file)), read_only_(read_only), length_(length) {}

BinaryFile::~BinaryFile() { close_fd(); }

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      read_only_(other.read_only_),
      length_(std::exchange(other.length_, std::nullopt)) {}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  // Without this test a self-move would close the descriptor and leave the object with -1.
  if (this != &other) {
    close_fd();
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    read_only_ = other.read_only_;
    length_ = std::exchange(other.length_, std::nullopt);
  }
  return *this;
}

void BinaryFile::close_fd() {
  if (fd_ >= 0) host::close_fd(std::exchange(fd_, -1));
}

std::uint64_t BinaryFile::length() const {
  if (length_) return *length_;
  struct stat info {};
  if (host::fstat_fd(fd_, info) != 0) throw_host_error("fstat", name_, errno);
  return static_cast<std::uint64_t>(info.st_size);
}

std::size_t BinaryFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (out.empty() || offset > kLargestOffset) return 0;
  const ssize_t got = host::pread_full(fd_, out.data(), out.size(), static_cast<off_t>(offset));
  if (got < 0) throw_host_error("read", name_, errno);
  return static_cast<std::size_t>(got);
}

void BinaryFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
  if (read_only_) {
    throw_file_error(DoorErrorNumber::kPermissionDenied, "write", name_, "opened read-only");
  }
  // Subtracts instead of adding, as offset + size could wrap. Were the limit 100, ten bytes at 90
  // would pass and at 91 be refused.
  if (offset > kLargestOffset - data.size()) {
    throw_file_error(DoorErrorNumber::kDiskFull, "write", name_, "offset too large");
  }
  // Dropped before the write, since a write that fails midway may already have changed the size.
  length_.reset();
  if (host::pwrite_all(fd_, data.data(), data.size(), static_cast<off_t>(offset)) < 0) {
    throw_host_error("write", name_, errno);
  }
}

BinaryFile::LockWait BinaryFile::lock_exclusive(std::chrono::milliseconds limit,
                                                const std::function<bool()>& give_up) {
  if (read_only_) {
    throw_file_error(DoorErrorNumber::kPermissionDenied, "lock", name_, "opened read-only");
  }
  length_.reset();
  // The zeroed start and length cover the file from its first byte to its end, however far it
  // grows.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A node holds the lock for microseconds; short naps cost nothing then.
  auto nap = std::chrono::milliseconds(1);
  for (;;) {
    // Tries without blocking, so that give_up and the deadline get their turn between tries. Even
    // a limit of zero gets one try.
    if (host::retry([&] { return ::fcntl(fd_, F_SETLK, &whole); }) == 0) return LockWait::kLocked;
    if (errno != EACCES && errno != EAGAIN) throw_host_error("fcntl(F_SETLK)", name_, errno);
    if (give_up()) return LockWait::kGaveUp;
    if (std::chrono::steady_clock::now() >= deadline) return LockWait::kTimedOut;
    std::this_thread::sleep_for(nap);
    // Naps run 1, 2, 4, 8, 16, then 20 ms. The last may overrun the deadline, and one more try
    // follows it.
    nap = std::min(nap * 2, std::chrono::milliseconds(20));
  }
}

void BinaryFile::unlock() {
  length_.reset();
  struct flock whole {};
  whole.l_type = F_UNLCK;
  whole.l_whence = SEEK_SET;
  if (host::retry([&] { return ::fcntl(fd_, F_SETLK, &whole); }) != 0) {
    throw_host_error("fcntl(F_UNLCK)", name_, errno);
  }
}

void BinaryFile::close() {
  if (fd_ < 0) return;
  // fd_ is already -1 when an error is thrown, so the destructor does not close the number a
  // second time.
  if (host::close_fd(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
    throw_host_error("close", name_, errno);
  }
}

}  // namespace machine
