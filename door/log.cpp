/*
 * Builds the door's log lines and appends them to the BBS log, opening and closing the file for
 * each line. Failures are not caught here, so a caller that must carry on has to guard the call.
 */
#include "door/log.h"

#include <cstdio>

namespace door {

std::string FormatLogLine(const machine::DosTime& time, std::string_view caller_name,
                          std::string_view event_text) {
  // The remainders keep each part to two digits, so "09:05:03" fits the buffer easily.
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", time.hour % 100, time.minute % 100,
                time.second % 100);
  std::string line = "> ";
  line += clock;
  line += "  QUIV-Door: ";
  line += caller_name;
  // No blank is inserted after the name, so event texts bring their own leading one.
  line += event_text;
  // A CR or LF in a name from a drop file would forge a line of its own.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return line;
}

void WriteLogLine(DoorState& state, std::string_view event_text) {
  if (state.log_file_name.empty()) return;
  const std::string line =
      FormatLogLine(machine::time_of_day(), state.caller.caller_name, event_text);
  machine::TextWriter log = state.machine.dos().open_text_append(state.log_file_name);
  log.write_line(line);
  log.close();
}

std::string CommandEndText(const machine::CommandResult& result) {
  // Tested first, because a hang-up outranks whatever status the command left.
  if (result.hung_up) return "the caller hung up";
  if (result.exit_status < 0) return "ended by a signal";
  return "exit status " + std::to_string(result.exit_status);
}

}  // namespace door
