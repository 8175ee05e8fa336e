#pragma once
// A command run on pipes of the door's own while the door relays its bytes
// to and from a line with options, through the line's codec in transfer
// mode: the transfer program never writes to a telnet or UTF-8 line itself.
//
// No busy waiting: one poll() over both directions, the command's end and
// the hang-up; large buffers, and a side is read only when what it sent
// before has gone on. A hang-up or a lost line ends the relay at once and
// the command as run_shell_command ends it.

#include <string>

#include "machine/line/coded_line.h"
#include "machine/process/command.h"

namespace machine {

CommandResult relay_command(const ShellCommand& command, CodedLine& line);

}  // namespace machine
