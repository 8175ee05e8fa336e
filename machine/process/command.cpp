#include "machine/process/command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "machine/dos/error.h"
#include "machine/host/signal_ignored.h"
#include "machine/line/hang_up.h"

namespace machine {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kResetSignals[] = {SIGPIPE, SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGCHLD};

// The hang-up passed on: each signal at its time after the first.
struct EndStep {
  int signal;
  milliseconds at;
};
constexpr EndStep kEndSteps[] = {
    {SIGHUP, milliseconds(0)}, {SIGTERM, milliseconds(1000)}, {SIGKILL, milliseconds(2000)}};
// After SIGKILL only the kernel's clean-up is left.
constexpr milliseconds kLastWait(800);
constexpr milliseconds kGroupCheck(10);

// Hands the terminal's foreground to `group`. A process in the background
// that does so gets SIGTTOU, which would stop it: it is blocked meanwhile.
void SetForeground(int terminal_fd, pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(terminal_fd, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void ExecShell(const char* const* argv, int stdin_fd, int stdout_fd, int terminal_fd) {
  setpgid(0, 0);
  if (terminal_fd >= 0) {
    // Taken here too: the command may read the terminal before the door's
    // tcsetpgrp, and would stop.
    SetForeground(terminal_fd, getpid());
  }
  if (stdin_fd >= 0 && dup2(stdin_fd, STDIN_FILENO) < 0) _exit(127);
  if (stdout_fd >= 0 && dup2(stdout_fd, STDOUT_FILENO) < 0) _exit(127);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (const int signal_number : kResetSignals) sigaction(signal_number, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv("/bin/sh", const_cast<char* const*>(argv));
  _exit(127);
}

// The controlling terminal, when the door's group has its foreground.
int ForegroundTerminal() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (tcgetpgrp(fd) != getpgrp()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int OpenExitFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  return -1;
#endif
}

}  // namespace

CommandProcess::CommandProcess(const std::string& command_line, int stdin_fd, int stdout_fd,
                               bool give_terminal) {
  // What the command leaves behind comes back to the door to be reaped.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const char* const argv[] = {"sh", "-c", command_line.c_str(), nullptr};
  std::fflush(nullptr);  // what stdio holds goes out before the command's output
  terminal_fd_ = give_terminal ? ForegroundTerminal() : -1;
  pid_ = fork();
  if (pid_ < 0) {
    const int error = errno;
    if (terminal_fd_ >= 0) ::close(terminal_fd_);
    const DoorErrorNumber number = error == EAGAIN || error == ENOMEM
                                       ? DoorErrorNumber::kTooManyFiles
                                       : DoorErrorNumber::kDeviceIoError;
    throw_door_error(number, std::string("fork for ") + command_line + ": " + std::strerror(error));
  }
  if (pid_ == 0) ExecShell(argv, stdin_fd, stdout_fd, terminal_fd_);
  setpgid(pid_, pid_);
  // The child may have taken the foreground first: the door is then in the
  // background already.
  if (terminal_fd_ >= 0) SetForeground(terminal_fd_, pid_);
  exit_fd_ = OpenExitFd(pid_);
}

CommandProcess::~CommandProcess() {
  if (!reap()) end_group();
  give_terminal_back();
  if (exit_fd_ >= 0) ::close(exit_fd_);
}

bool CommandProcess::reap() {
  if (!reaped_) {
    int status = 0;
    pid_t done;
    do {
      done = waitpid(pid_, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return false;
    reaped_ = true;
    if (done == pid_ && WIFEXITED(status)) result_.exit_status = WEXITSTATUS(status);
    give_terminal_back();
  }
  // Members of the group that outlived the shell, ended by now.
  while (waitpid(-pid_, nullptr, WNOHANG) > 0) {
  }
  return true;
}

void CommandProcess::end_group() {
  result_.hung_up = true;
  const auto group_gone = [this] { return reap() && kill(-pid_, 0) != 0 && errno == ESRCH; };
  const Clock::time_point start = Clock::now();
  for (std::size_t step = 0; step < std::size(kEndSteps); ++step) {
    if (group_gone()) return;
    kill(-pid_, kEndSteps[step].signal);
    if (kEndSteps[step].signal == SIGTERM) kill(-pid_, SIGCONT);  // a stopped member hears it too
    const Clock::time_point until =
        step + 1 < std::size(kEndSteps) ? start + kEndSteps[step + 1].at : Clock::now() + kLastWait;
    while (!group_gone() && Clock::now() < until) std::this_thread::sleep_for(kGroupCheck);
  }
}

void CommandProcess::give_terminal_back() {
  if (terminal_fd_ < 0) return;
  SetForeground(terminal_fd_, getpgrp());
  ::close(terminal_fd_);
  terminal_fd_ = -1;
}

CommandResult run_shell_command(const std::string& command_line) {
  if (hang_up_signalled()) return CommandResult{-1, true};  // a transfer on a dead line is none
  const SignalIgnored quit_ignored(SIGQUIT);  // Ctrl-\ at the console belongs to the command
  CommandProcess command(command_line, -1, -1, true);
  for (;;) {
    pollfd fds[2] = {{command.exit_fd(), POLLIN, 0}, {hang_up_wake_fd(), POLLIN, 0}};
    const int ready = poll(fds, 2, command.exit_fd() < 0 ? 100 : -1);
    if (command.reap()) break;
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      command.end_group();
      break;
    }
  }
  CommandResult result = command.result();
  if (hang_up_signalled()) result.hung_up = true;
  return result;
}

}  // namespace machine
