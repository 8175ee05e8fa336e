#pragma once
// Running a command line through the command interpreter, as DOS's EXEC of
// COMMAND.COM /C does: /bin/sh -c, in the current directory, with standard
// input and output inherited (or on descriptors the caller gives), and
// standard error inherited.
//
// The command runs in a process group of its own, which gets the
// controlling terminal's foreground while it runs (when the door has it), so
// that a Ctrl-C typed there belongs to the command. A hang-up signal that
// reaches the door meanwhile is passed on to that group: SIGHUP, SIGTERM
// after 1 s, SIGKILL after 2 s, until nothing of it is left: the door is
// gone within 3 s of the hang-up even when the program shrugs both off (as
// lrzsz does).
//
// The command starts with the default action for SIGPIPE, SIGHUP, SIGTERM,
// SIGINT, SIGQUIT and SIGCHLD and no signal blocked, whatever the door set
// for itself. A command that cannot be started at all throws DosFailure
// (67 when the host has no room for another process, else 57).

#include <sys/types.h>

#include <string>

namespace machine {

struct CommandResult {
  int exit_status = -1;  // the exit code; -1 when a signal ended the shell
  bool hung_up = false;  // the caller hung up while it ran (or before)
  bool succeeded() const { return !hung_up && exit_status == 0; }
};

// One command while it runs; its end (if it has not ended by itself) is the
// hang-up's, so that nothing of it outlives this object.
class CommandProcess {
 public:
  // `stdin_fd`/`stdout_fd`: -1 inherits the door's. `give_terminal`: hand
  // the controlling terminal's foreground to the command.
  CommandProcess(const std::string& command_line, int stdin_fd, int stdout_fd, bool give_terminal);
  ~CommandProcess();
  CommandProcess(const CommandProcess&) = delete;
  CommandProcess& operator=(const CommandProcess&) = delete;

  // Readable once the shell has ended (-1 when the host cannot tell; then
  // poll with a timeout and ask reap()).
  int exit_fd() const { return exit_fd_; }
  // True once the shell has ended; collects its status.
  bool reap();
  // Passes the hang-up on to the group and waits until all of it is gone.
  void end_group();
  CommandResult result() const { return result_; }

 private:
  void give_terminal_back();

  pid_t pid_ = -1;
  int exit_fd_ = -1;
  int terminal_fd_ = -1;  // the controlling terminal while the command has it
  bool reaped_ = false;
  CommandResult result_;
};

// Runs the command with inherited standard I/O and waits for it, or for a
// hang-up (which ends it).
CommandResult run_shell_command(const std::string& command_line);

}  // namespace machine
