/*
 * Turns SIGHUP, SIGTERM and SIGINT into a flag and a byte in a pipe, and ignores SIGPIPE, while a
 * watch lives. The handler finds both through file-level variables, which the constructor saves
 * and replaces and the destructor puts back, so nested watches must end in reverse order.
 */
#include "machine/line/hang_up.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace machine {
namespace {

// Signal handlers can reach nothing else: the one watch in force.
volatile std::sig_atomic_t g_hung_up = 0;
volatile int g_wake_write_fd = -1;
volatile int g_wake_read_fd = -1;

extern "C" void NoteHangUp(int) {
  // The write may change errno, which the interrupted code could be about to test.
  const int saved_errno = errno;
  g_hung_up = 1;
  const int fd = g_wake_write_fd;
  if (fd >= 0) {
    const char byte = 'h';
    [[maybe_unused]] const ssize_t ignored = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

struct HangUpWatch::Saved {
  struct sigaction hup {};
  struct sigaction term {};
  struct sigaction interrupt {};
  struct sigaction pipe {};
  std::sig_atomic_t hung_up = 0;
  int wake_write_fd = -1;
  int wake_read_fd = -1;
};

HangUpWatch::HangUpWatch() {
  int fds[2];
  // Non-blocking, so a full pipe cannot stall the handler; its unread bytes already keep the read
  // end readable.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];

  saved_ = std::make_unique<Saved>();
  saved_->hung_up = g_hung_up;
  saved_->wake_write_fd = g_wake_write_fd;
  saved_->wake_read_fd = g_wake_read_fd;
  g_hung_up = 0;
  // Set before the handlers go in, so the first signal already finds the pipe.
  g_wake_read_fd = read_fd_;
  g_wake_write_fd = write_fd_;

  struct sigaction action {};
  action.sa_handler = NoteHangUp;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGHUP, &action, &saved_->hup);
  sigaction(SIGTERM, &action, &saved_->term);
  sigaction(SIGINT, &action, &saved_->interrupt);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &saved_->pipe);
}

HangUpWatch::~HangUpWatch() {
  // The old handlers return before the pipe closes, or a late signal could write to a closed or
  // reused descriptor.
  sigaction(SIGHUP, &saved_->hup, nullptr);
  sigaction(SIGTERM, &saved_->term, nullptr);
  sigaction(SIGINT, &saved_->interrupt, nullptr);
  sigaction(SIGPIPE, &saved_->pipe, nullptr);
  g_wake_write_fd = saved_->wake_write_fd;
  g_wake_read_fd = saved_->wake_read_fd;
  g_hung_up = saved_->hung_up;
  close(read_fd_);
  close(write_fd_);
}

bool HangUpWatch::hung_up() const { return g_hung_up != 0; }

int hang_up_wake_fd() { return g_wake_read_fd; }

bool hang_up_signalled() { return g_hung_up != 0; }

}  // namespace machine
