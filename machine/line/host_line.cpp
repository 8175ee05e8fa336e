#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "machine/host/descriptor_flag.h"
#include "machine/line/hang_up.h"
#include "machine/line/host_line.h"
#include "machine/line/tcp_keepalive.h"

namespace machine {
namespace {

// How long a write may make no progress before the rest is dropped: the
// other end is no longer reading.
constexpr auto kWriteStallLimit = std::chrono::seconds(10);

#ifdef POLLRDHUP
constexpr short kPeerClosed = POLLRDHUP;
#else
constexpr short kPeerClosed = 0;
#endif

bool IsSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// A pty has no modem lines (TIOCMGET fails there); a serial port has DCD.
bool HasModemLines(int fd) {
  int bits = 0;
  return isatty(fd) && ioctl(fd, TIOCMGET, &bits) == 0;
}

bool PendingInput(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 && count > 0;
}

}  // namespace

HostLine::HostLine(int in_fd, int out_fd, bool owned, bool raw_terminal)
    : in_fd_(in_fd), out_fd_(out_fd), owned_(owned) {
  out_is_socket_ = IsSocket(out_fd_);
  keep_tcp_alive(in_fd_);
  modem_lines_ = HasModemLines(in_fd_);
  if (raw_terminal) mode_.apply_raw(in_fd_);
}

HostLine::~HostLine() {
  mode_.restore();
  if (owned_) {
    ::close(in_fd_);
    if (out_fd_ != in_fd_) ::close(out_fd_);
  }
}

int HostLine::read_byte() {
  unsigned char byte = 0;
  return read_waiting(reinterpret_cast<char*>(&byte), 1) == 1 ? byte : -1;
}

std::size_t HostLine::read_waiting(char* buffer, std::size_t size) {
  if (lost_) return 0;
  pollfd p{in_fd_, static_cast<short>(POLLIN | kPeerClosed), 0};
  int ready;
  do {
    ready = poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return 0;
  if (p.revents & POLLIN) {
    ssize_t n;
    do {
      n = ::read(in_fd_, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) lost_ = true;
    return 0;
  }
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL | kPeerClosed)) lost_ = true;
  return 0;
}

void HostLine::write_all(std::string_view bytes) {
  if (lost_ || bytes.empty()) return;
  // The descriptor may be shared with the BBS (standard output): non-blocking
  // only while the door writes.
  const auto non_blocking = ScopedDescriptorFlag::non_blocking(out_is_socket_ ? -1 : out_fd_);
  while (!bytes.empty()) {
    const ssize_t n = out_is_socket_
                          ? ::send(out_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                          : ::write(out_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for_room()) return;
      continue;
    }
    // EPIPE, EIO, ECONNRESET...: output into a lost carrier goes nowhere.
    lost_ = true;
    return;
  }
}

bool HostLine::wait_for_room() {
  const auto deadline = std::chrono::steady_clock::now() + kWriteStallLimit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fds[2] = {{out_fd_, POLLOUT, 0}, {hang_up_wake_fd(), POLLIN, 0}};
    const int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (fds[1].revents & POLLIN) return false;  // the caller has gone
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      lost_ = true;
      return false;
    }
    if (fds[0].revents & POLLOUT) return true;
  }
}

// Whether a descriptor reports that its other end is closed. Input still
// waiting to be read keeps the carrier up until the door has read it.
bool HostLine::other_end_gone(int fd, short events) {
  pollfd p{fd, events, 0};
  int ready;
  do {
    ready = poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  if (p.revents & (POLLERR | POLLNVAL)) return true;
  if (p.revents & (POLLHUP | kPeerClosed)) return !(events & POLLIN) || !PendingInput(fd);
  return false;
}

bool HostLine::carrier() {
  if (lost_) return false;
  if (modem_lines_) {
    int bits = 0;
    if (ioctl(in_fd_, TIOCMGET, &bits) == 0) return (bits & TIOCM_CAR) != 0;
  }
  if (other_end_gone(in_fd_, static_cast<short>(POLLIN | kPeerClosed)) ||
      (out_fd_ != in_fd_ && other_end_gone(out_fd_, 0))) {
    lost_ = true;
  }
  return !lost_;
}

}  // namespace machine
