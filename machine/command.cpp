#include "machine/command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "machine/dos_error.h"

namespace machine {
namespace {

constexpr int kResetSignals[] = {SIGPIPE, SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGCHLD};

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void exec_shell(const char* const* argv) {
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

// While the command runs, a Ctrl-C or Ctrl-\ typed at the console belongs to
// the command, as with system(): the door must not die with its lines raw.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

}  // namespace

void run_shell_command(const std::string& command_line) {
  const char* const argv[] = {"sh", "-c", command_line.c_str(), nullptr};
  std::fflush(nullptr);  // what stdio holds goes out before the command's output
  const InterruptsIgnored interrupts_ignored;
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    const DoorErrorNumber number = error == EAGAIN || error == ENOMEM
                                       ? DoorErrorNumber::kTooManyFiles
                                       : DoorErrorNumber::kDeviceIoError;
    throw_door_error(number, std::string("fork for ") + command_line + ": " + std::strerror(error));
  }
  if (child == 0) exec_shell(argv);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace machine
