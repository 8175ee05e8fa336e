#include "door/startup.h"

#include <cstdio>
#include <optional>
#include <string>

#include "door/command_line.h"
#include "door/config.h"
#include "door/diagnosis.h"
#include "door/drop_files.h"
#include "door/exits.h"
#include "door/log.h"
#include "door/ra_data.h"
#include "door/user_file.h"
#include "machine/line/setting.h"
#include "door/work_directory.h"
#include "term/serial_port.h"
#include "term/status_bar.h"

namespace door {
namespace {

void ReadCommandLine(DoorState& state, std::string_view command_tail) {
  const std::optional<CommandLine> command_line = ParseCommandTail(command_tail);
  if (!command_line) {
    const std::string given = command_tail.empty()
                                  ? "the command line is empty"
                                  : "the command line \"" + std::string(command_tail) + "\" has no node number";
    throw StartupStop{std::string(kUsageMessage), false, false, given + " (NODE_DIR NODE [/A])"};
  }
  state.caller.node_directory = command_line->node_directory;
  state.caller.node_number = command_line->node_number;
  state.caller.automatic = command_line->automatic;
}

// The line a remote call was to have, in words: what the sysop set, or
// what the door took without a setting.
std::string LineTried(DoorState& state, const DropFileChoice& drop_file) {
  const int port = state.caller.com_port;
  const std::string com = "COM" + std::to_string(port);
  const std::string variable = "QUIV_COM" + std::to_string(port);
  const std::string named = state.machine.com_line_setting(port);
  const std::string tried = com + " (" + (drop_file.file == DropFile::kDoor32 ? "DOOR32.SYS" : "DORINFO1.DEF") + "), ";
  if (!named.empty()) return tried + variable + "=" + named;
  if (state.machine.com_line_named(port)) return tried + variable + " set empty";
  if (!state.machine.any_com_line_named()) return tried + "standard I/O as no QUIV_COMn is set";
  return tried + variable + " not set";
}

// A COM port with no line behind it reads FFh in every register: the door
// would wait forever for the transmitter, so it says so and ends instead. A
// line that can carry no caller ends the call with the reason, rather than
// as a caller who hung up at once.
void ChooseCallerPort(DoorState& state, const DropFileChoice& drop_file) {
  term::Terminal& terminal = state.terminal;
  terminal.port_base = term::ChoosePortBase(state.machine, state.caller.com_port);
  if (!terminal.remote()) return;
  if (const std::optional<std::string> problem = state.machine.line_problem(state.caller.com_port)) {
    throw StartupStop{"ERROR - no caller's line on COM" + std::to_string(state.caller.com_port) + "!", false,
                      false, "the caller's line " + LineTried(state, drop_file) + ": " + *problem};
  }
  if (term::NoUartAnswers(terminal)) {
    const bool door32_line = machine::parse_line_setting(state.machine.com_line_setting(state.caller.com_port)).line ==
                             machine::kDoor32Line;
    throw StartupStop{NoUartMessage(state.caller.com_port, terminal.port_base), false, false,
                      "the caller's line " + LineTried(state, drop_file) + ": " +
                          (door32_line ? "the line DOOR32.SYS names, and DORINFO1.DEF is read" : "no line behind it")};
  }
}

// A local call is the sysop's at the console; one without a keyboard ends
// at its first prompt, and says so.
void TakeConsoleForLocalCall(DoorState& state) {
  if (state.terminal.remote()) return;
  const std::optional<std::string> why = state.machine.console_for_local_call();
  if (!why) return;
  state.machine.console().report_cause(std::string(kDiagnosisPrefix) + "a local call without a keyboard (" + *why +
                                       "): it ends at its first prompt");
  state.startup_events.push_back(" Local call without a keyboard (" + *why + "), ended at its first prompt");
}

// Before the first screen, the caller's terminal is asked whether it is
// UTF-8 where the line does that.
void AskCallersTerminal(DoorState& state) {
  if (!state.terminal.remote()) return;
  const std::optional<bool> utf8 = state.machine.probe_terminal(state.caller.com_port);
  if (!utf8) return;
  state.caller.terminal = *utf8 ? "UTF-8" : "CP437";
  state.startup_events.push_back(*utf8 ? " Terminal found to be UTF-8"
                                       : " Terminal taken as code page 437 (it did not answer as UTF-8)");
}

// The minutes the drop file gives (their leading digits), kept from now on
// unless TIME_LIMIT=no; none are kept when it gives none.
void KeepCallerTime(DoorState& state) {
  if (!KeepsCallerTime(state.config)) return;
  int minutes = 0;
  for (const char c : state.caller.time_limit) {
    if (c < '0' || c > '9' || minutes > 99999) break;
    minutes = minutes * 10 + (c - '0');
  }
  state.terminal.call_time = term::KeepCallTime(minutes, state.machine.now());
}

}  // namespace

std::string NoUartMessage(int com_port, int port_base) {
  char text[96];
  std::snprintf(text, sizeof text, "No serial port answers at COM%d (%Xh): check QUIV_COM%d.",
                com_port, static_cast<unsigned>(port_base) & 0xFFFFu, com_port);
  return text;
}

void RunStartup(DoorState& state, std::string_view command_tail) {
  state.areas.clear();
  ReadConfig(state);
  RemoveDeadCallsWorkDirectories(state);
  ReadCommandLine(state, command_tail);
  const DropFileChoice drop_file = FindDropFile(state);
  // Said only where there was a choice to make.
  if (drop_file.both_present) state.startup_events.push_back(" " + drop_file.reason);
  if (drop_file.file == DropFile::kDoor32) {
    ReadDoor32(state);
  } else {
    const DorinfoCaller dorinfo = ReadDorinfo(state);
    // Before the line is checked, so that a stop there names the caller.
    ReadExitInfo(state, &dorinfo);
  }
  ChooseCallerPort(state, drop_file);
  TakeConsoleForLocalCall(state);
  AskCallersTerminal(state);
  KeepCallerTime(state);
  term::ArmFunctionKeys(state.machine, state.status_values());
  FindOrCreateUserRecord(state);
  ReadLogFileName(state);
  WriteLogLine(state, kEnteredEvent);
  for (const std::string& event : state.startup_events) WriteLogLine(state, event);
  state.startup_events.clear();
  LoadAreaTable(state);
}

}  // namespace door
