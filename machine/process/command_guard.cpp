#include "machine/process/command_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace machine {
namespace {

// Between fork and _exit the guard uses system calls only: the door may have
// threads, and nothing but async-signal-safe calls is sound in such a child.

constexpr int kDirectoryDepth = 4;
constexpr int kWatchEveryMs = 100;
constexpr int kStoppedForLimit = 3;  // the guard's exit status

struct Dirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

std::uint64_t BytesBelow(int fd, int depth) {
  alignas(8) char buffer[4096];
  std::uint64_t total = 0;
  if (::lseek(fd, 0, SEEK_SET) < 0) return 0;
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const Dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      struct stat st {};
      if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      total += std::max<std::uint64_t>(static_cast<std::uint64_t>(st.st_size),
                                       static_cast<std::uint64_t>(st.st_blocks) * 512);
      if (S_ISDIR(st.st_mode) && depth < kDirectoryDepth) {
        const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) {
          total += BytesBelow(child, depth + 1);
          ::close(child);
        }
      }
    }
  }
  return total;
}

bool GroupLeft(pid_t group) {
  return ::kill(-group, 0) == 0;
}

void SleepMs(int ms) {
  timespec pause{0, ms * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// As the door passes a hang-up on: each signal at its time after the first.
void EndGroup(pid_t group) {
  struct Step {
    int signal;
    int until_ms;  // when the next step comes
  };
  constexpr Step kSteps[] = {{SIGHUP, 2000}, {SIGTERM, 5000}, {SIGKILL, 5800}};
  int elapsed_ms = 0;
  for (const Step& step : kSteps) {
    if (!GroupLeft(group)) return;
    ::kill(-group, step.signal);
    if (step.signal == SIGTERM) ::kill(-group, SIGCONT);  // a stopped member hears it too
    while (elapsed_ms < step.until_ms && GroupLeft(group)) {
      SleepMs(10);
      elapsed_ms += 10;
    }
  }
}

[[noreturn]] void RunGuard(pid_t group, int socket_fd, int directory_fd, std::uint64_t limit) {
  ::setsid();  // no terminal's hang-up, and no signal to the door's group, reaches it
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_IGN;
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) {
    ::sigaction(signal_number, &action, nullptr);
  }
  action.sa_handler = SIG_DFL;
  for (const int signal_number : {SIGTERM, SIGCHLD, SIGALRM})
    ::sigaction(signal_number, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  // Descriptor 0: the socket to the door; 1: the watched directory; no other.
  const int socket_copy = ::fcntl(socket_fd, F_DUPFD, 3);
  const int directory_copy = directory_fd >= 0 ? ::fcntl(directory_fd, F_DUPFD, 3) : -1;
  if (socket_copy < 0 || ::dup2(socket_copy, 0) < 0) ::_exit(1);
  const bool watching = directory_copy >= 0 && ::dup2(directory_copy, 1) >= 0;
  ::close_range(watching ? 2 : 1, ~0U, 0);

  for (;;) {
    pollfd door{0, POLLIN, 0};
    const int ready = ::poll(&door, 1, watching ? kWatchEveryMs : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0) {
      char byte = 0;
      const ssize_t n = ::read(0, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n == 1) ::_exit(0);  // the door saw the group end
      EndGroup(group);         // the door has gone without ending it
      ::_exit(0);
    }
    if (watching && BytesBelow(1, 0) >= limit) {
      EndGroup(group);
      ::_exit(kStoppedForLimit);
    }
  }
}

}  // namespace

std::uint64_t DirectoryBytes(int fd) {
  return BytesBelow(fd, 0);
}

std::uint64_t DirectoryBytes(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const std::uint64_t bytes = BytesBelow(fd, 0);
  ::close(fd);
  return bytes;
}

CommandGuard::CommandGuard(pid_t group, const std::optional<WriteLimit>& limit,
                           std::uint64_t directory_bytes) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return;
  const int directory_fd =
      limit ? ::open(limit->directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  pid_ = ::fork();
  if (pid_ == 0) RunGuard(group, sockets[1], directory_fd, directory_bytes);
  if (directory_fd >= 0) ::close(directory_fd);
  ::close(sockets[1]);
  if (pid_ < 0) {
    ::close(sockets[0]);
    return;
  }
  socket_ = sockets[0];
}

CommandGuard::~CommandGuard() {
  release();
}

bool CommandGuard::release() {
  if (released_ || pid_ < 0) return stopped_for_limit_;
  released_ = true;
  const char done = 1;
  ::send(socket_, &done, 1, MSG_NOSIGNAL);  // fails only when it has left already
  ::close(socket_);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid_, &status, 0);
  } while (waited < 0 && errno == EINTR);
  stopped_for_limit_ =
      waited == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == kStoppedForLimit;
  return stopped_for_limit_;
}

}  // namespace machine
