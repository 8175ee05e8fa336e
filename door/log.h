#pragma once
// The BBS log: one appended line per event.

#include <string>
#include <string_view>

#include "door/door_state.h"
#include "machine/host/clock.h"
#include "machine/process/command.h"

namespace door {

// "> HH:MM:SS  QUIV-Door: " + caller name + event text, every control
// character (below 20h) a blank.
std::string FormatLogLine(const machine::DosTime& time, std::string_view caller_name,
                          std::string_view event_text);
// Appends the line (one write, the file opened and closed for it); nothing
// when the log file name is empty.
void WriteLogLine(DoorState& state, std::string_view event_text);

// How a command that failed ended, for its log line: "exit status 2",
// "ended by a signal" or "the caller hung up".
std::string CommandEndText(const machine::CommandResult& result);

}  // namespace door
