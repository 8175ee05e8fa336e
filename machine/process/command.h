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
// Nothing of a command outlives the door: what is left of its group when the
// shell has ended is ended too, the shell dies with the door
// (PR_SET_PDEATHSIG), and a guard process (command_guard.h) ends the group
// when the door is killed before it could.
//
// The command starts with the default action for SIGPIPE, SIGHUP, SIGTERM,
// SIGINT, SIGQUIT and SIGCHLD and no signal blocked, whatever the door set
// for itself. A command that cannot be started at all throws DosFailure
// (67 when the host has no room for another process, else 57).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "machine/process/command_guard.h"

namespace machine {

// A command line and what it runs with.
struct ShellCommand {
  // Implicit: a command line alone is a command.
  ShellCommand(std::string command_line) : line(std::move(command_line)) {}  // NOLINT
  ShellCommand(const char* command_line) : line(command_line) {}             // NOLINT
  std::string line;
  // The shell's positional parameters ("$@"): names that one command line
  // could not hold.
  std::vector<std::string> arguments;
  // The receiver's bound (see WriteLimit); past it the command is ended.
  std::optional<WriteLimit> write_limit;
  // Descriptors the command must not have (the caller's line, for a command
  // that is no transfer): closed, or /dev/null in place of 0, 1 and 2.
  std::vector<int> withheld;
  // A session of its own, without a controlling terminal: where that
  // terminal is the caller's line, /dev/tty would reach the caller.
  bool own_session = false;
};

struct CommandResult {
  int exit_status = -1;  // the exit code; -1 when a signal ended the shell
  bool hung_up = false;  // the caller hung up while it ran (or before)
  bool over_write_limit = false;  // ended (or stopped writing) at its write limit
  bool succeeded() const { return !hung_up && !over_write_limit && exit_status == 0; }
};

// How many bytes of positional parameters a command with this line may be
// given: the host's argument room less the environment, the line and a
// margin (each parameter counts its length, its NUL and its pointer).
std::size_t ArgumentRoom(const std::string& command_line);

// One command while it runs; its end (if it has not ended by itself) is the
// hang-up's, so that nothing of it outlives this object.
class CommandProcess {
 public:
  // `stdin_fd`/`stdout_fd`: -1 inherits the door's. `give_terminal`: hand
  // the controlling terminal's foreground to the command.
  CommandProcess(const ShellCommand& command, int stdin_fd, int stdout_fd, bool give_terminal);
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
  // After the end: the guard released, leftovers of the group ended.
  CommandResult result();

 private:
  void give_terminal_back();
  void end_members();
  void finish();

  std::optional<WriteLimit> write_limit_;
  std::uint64_t directory_limit_ = 0;  // what the directory may hold: what it held, and the limit
  std::optional<CommandGuard> guard_;
  bool finished_ = false;
  pid_t pid_ = -1;
  int exit_fd_ = -1;
  int terminal_fd_ = -1;  // the controlling terminal while the command has it
  bool reaped_ = false;
  CommandResult result_;
};

// Runs the command with inherited standard I/O and waits for it, or for a
// hang-up (which ends it).
CommandResult run_shell_command(const ShellCommand& command);

}  // namespace machine
