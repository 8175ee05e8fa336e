#pragma once
// Running a command line through the command interpreter, as DOS's EXEC of
// COMMAND.COM /C does: /bin/sh -c, in the current directory, with standard
// input, output and error inherited and in this process's group (a hang-up
// of the line reaches the command too). The caller waits for it; the exit
// code is not read.
//
// The command starts with the default action for SIGPIPE, SIGHUP, SIGTERM,
// SIGINT, SIGQUIT and SIGCHLD and no signal blocked, whatever the door set
// for itself. A command that cannot be started at all throws DosFailure
// (67 when the host has no room for another process, else 57).

#include <string>

namespace machine {

void run_shell_command(const std::string& command_line);

}  // namespace machine
