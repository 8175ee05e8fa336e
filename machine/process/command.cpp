#include "machine/process/command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
#include <vector>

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

// What the child is given, prepared before fork.
struct ChildSetUp {
  const char* const* argv;
  int stdin_fd;
  int stdout_fd;
  int terminal_fd;
  pid_t door;
  const std::vector<int>* withheld;
  int null_fd;  // /dev/null, for a withheld 0, 1 or 2
  std::optional<std::uint64_t> file_size_limit;
  bool own_session;
};

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void ExecShell(const ChildSetUp& setup) {
  if (setup.own_session) {
    setsid();  // its group too, with the same number
  } else {
    setpgid(0, 0);
  }
  if (setup.terminal_fd >= 0) {
    // Taken here too: the command may read the terminal before the door's
    // tcsetpgrp, and would stop.
    SetForeground(setup.terminal_fd, getpid());
  }
  for (const int fd : *setup.withheld) {
    if (fd > STDERR_FILENO) {
      close(fd);
    } else if (setup.null_fd < 0 || dup2(setup.null_fd, fd) < 0) {
      _exit(127);
    }
  }
  if (setup.stdin_fd >= 0 && dup2(setup.stdin_fd, STDIN_FILENO) < 0) _exit(127);
  if (setup.stdout_fd >= 0 && dup2(setup.stdout_fd, STDOUT_FILENO) < 0) _exit(127);
  if (setup.file_size_limit) {
    const rlimit size{*setup.file_size_limit, *setup.file_size_limit};
    const rlimit no_core{0, 0};  // a receiver ended at the limit leaves no core behind
    if (setrlimit(RLIMIT_FSIZE, &size) != 0 || setrlimit(RLIMIT_CORE, &no_core) != 0) _exit(127);
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (const int signal_number : kResetSignals) sigaction(signal_number, &default_action, nullptr);
  for (const int signal_number : {SIGXFSZ}) sigaction(signal_number, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The shell dies with the door; the rest of its group is the guard's.
  prctl(PR_SET_PDEATHSIG, SIGHUP);
  if (getppid() != setup.door) _exit(127);
  execv("/bin/sh", const_cast<char* const*>(setup.argv));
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

bool NeedsNull(const std::vector<int>& withheld) {
  for (const int fd : withheld) {
    if (fd >= 0 && fd <= STDERR_FILENO) return true;
  }
  return false;
}

// Room the kernel keeps for an argument vector and environment beyond what
// the count alone says.
constexpr std::size_t kArgumentMargin = 4096;
// One string of the vector may not be longer (MAX_ARG_STRLEN).
constexpr std::size_t kLongestArgument = 32 * 4096;

}  // namespace

std::size_t ArgumentRoom(const std::string& command_line) {
  const long host_room = sysconf(_SC_ARG_MAX);
  std::size_t used = kArgumentMargin + command_line.size() + 1 + sizeof(char*);
  for (const char* const* entry = environ; *entry != nullptr; ++entry) {
    used += std::strlen(*entry) + 1 + sizeof(char*);
  }
  for (const char* word : {"sh", "-c", "sh"}) used += std::strlen(word) + 1 + sizeof(char*);
  const std::size_t room = host_room > 0 ? static_cast<std::size_t>(host_room) : kLongestArgument;
  if (command_line.size() >= kLongestArgument || used >= room) return 0;
  return room - used;
}

CommandProcess::CommandProcess(const ShellCommand& command, int stdin_fd, int stdout_fd,
                               bool give_terminal)
    : write_limit_(command.write_limit),
      directory_limit_(command.write_limit ? DirectoryBytes(command.write_limit->directory) +
                                                 command.write_limit->bytes
                                           : 0) {
  // What the command leaves behind comes back to the door to be reaped.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::string& command_line = command.line;
  std::vector<const char*> argv = {"sh", "-c", command_line.c_str()};
  if (!command.arguments.empty()) argv.push_back("sh");  // "$0"
  for (const std::string& argument : command.arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const int null_fd = NeedsNull(command.withheld) ? ::open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
  std::optional<std::uint64_t> file_size_limit;
  if (command.write_limit) file_size_limit = command.write_limit->bytes;
  std::fflush(nullptr);  // what stdio holds goes out before the command's output
  terminal_fd_ = give_terminal && !command.own_session ? ForegroundTerminal() : -1;
  const ChildSetUp setup{argv.data(),       stdin_fd, stdout_fd,       terminal_fd_,       getpid(),
                         &command.withheld, null_fd,  file_size_limit, command.own_session};
  pid_ = fork();
  if (pid_ == 0) ExecShell(setup);
  if (null_fd >= 0) ::close(null_fd);
  if (pid_ < 0) {
    const int error = errno;
    if (terminal_fd_ >= 0) ::close(terminal_fd_);
    const DoorErrorNumber number = error == EAGAIN || error == ENOMEM
                                       ? DoorErrorNumber::kTooManyFiles
                                       : DoorErrorNumber::kDeviceIoError;
    throw_door_error(number, std::string("fork for ") + command_line + ": " + std::strerror(error));
  }
  if (!command.own_session) setpgid(pid_, pid_);
  // The child may have taken the foreground first: the door is then in the
  // background already.
  if (terminal_fd_ >= 0) SetForeground(terminal_fd_, pid_);
  exit_fd_ = OpenExitFd(pid_);
  guard_.emplace(pid_, command.write_limit, directory_limit_);
}

CommandProcess::~CommandProcess() {
  finish();
  give_terminal_back();
  if (exit_fd_ >= 0) ::close(exit_fd_);
}

void CommandProcess::finish() {
  if (finished_) return;
  finished_ = true;
  // A member that outlived the shell (a program put in the background) goes too.
  if (!reap() || kill(-pid_, 0) == 0) end_members();
  if (guard_ && guard_->release()) result_.over_write_limit = true;
  guard_.reset();
  // A receiver ended by its file-size limit leaves a file of just that size.
  if (write_limit_ && DirectoryBytes(write_limit_->directory) >= directory_limit_) {
    result_.over_write_limit = true;
  }
}

CommandResult CommandProcess::result() {
  finish();
  return result_;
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
  end_members();
}

void CommandProcess::end_members() {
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

CommandResult run_shell_command(const ShellCommand& shell_command) {
  if (hang_up_signalled()) return CommandResult{-1, true};  // a transfer on a dead line is none
  const SignalIgnored quit_ignored(SIGQUIT);  // Ctrl-\ at the console belongs to the command
  CommandProcess command(shell_command, -1, -1, true);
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
