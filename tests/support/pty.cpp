/*
 * Wraps a pseudo-terminal pair whose master the test reads and writes while another program opens
 * the slave by path. The constructor makes the pair usable, and closing the master ends it for
 * good. Failed system calls become exceptions, apart from the end of reading, which just returns
 * what came.
 */
#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace quiv_test {
namespace {

// Reads errno, so it must be called before anything else can change it.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

Pty::Pty() {
  master_fd_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_fd_ < 0) fail("posix_openpt");
  if (grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0) fail("grantpt/unlockpt");
  char name[128];
  if (ptsname_r(master_fd_, name, sizeof name) != 0) fail("ptsname_r");
  slave_path_ = name;
  // A child must not inherit the master: a copy left open there would keep the line up after the
  // test closes its own.
  fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
  held_slave_fd_ = open_slave();
  set_window_size(25, 80);
}

Pty::~Pty() { close_master(); }

// -1 stands for the default flags. Close-on-exec is added in either case.
int Pty::open_slave(int flags) const {
  if (flags == -1) flags = O_RDWR | O_NOCTTY;
  const int fd = ::open(slave_path_.c_str(), flags | O_CLOEXEC);
  if (fd < 0) fail("open " + slave_path_);
  return fd;
}

void Pty::set_raw() {
  termios settings{};
  if (tcgetattr(held_slave_fd_, &settings) != 0) fail("tcgetattr");
  cfmakeraw(&settings);
  if (tcsetattr(held_slave_fd_, TCSANOW, &settings) != 0) fail("tcsetattr");
}

void Pty::set_window_size(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (ioctl(master_fd_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

void Pty::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes; the loop goes on with the rest.
    const ssize_t n = ::write(master_fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // The master may be non-blocking and full. Waits up to 100 ms for room, then tries again,
        // without an overall limit.
        pollfd p{master_fd_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      fail("write to the pty master");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string Pty::read_available(int timeout_ms) {
  std::string bytes;
  if (master_fd_ < 0) return bytes;
  pollfd p{master_fd_, POLLIN, 0};
  int wait_ms = timeout_ms;
  while (true) {
    const int ready = poll(&p, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(p.revents & POLLIN)) break;
    char buffer[4096];
    const ssize_t n = ::read(master_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // Only the first chunk is waited for; after that, an empty line ends the loop at once.
    wait_ms = 0;
  }
  return bytes;
}

void Pty::close_master() {
  if (master_fd_ >= 0) ::close(master_fd_);
  if (held_slave_fd_ >= 0) ::close(held_slave_fd_);
  // The -1 makes a second call harmless, as when the destructor follows an explicit hang-up.
  master_fd_ = -1;
  held_slave_fd_ = -1;
}

}  // namespace quiv_test
