#include "door/startup.h"

#include <cstdio>

#include "door/command_line.h"
#include "door/config.h"
#include "door/drop_files.h"
#include "door/exits.h"
#include "door/log.h"
#include "door/ra_data.h"
#include "door/user_file.h"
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

// A COM port with no line behind it reads FFh in every register: the door
// would wait forever for the transmitter, so it says so and ends instead.
void ChooseCallerPort(DoorState& state) {
  term::Terminal& terminal = state.terminal;
  terminal.port_base = term::ChoosePortBase(state.machine, state.caller.com_port);
  if (terminal.remote() && term::NoUartAnswers(terminal)) {
    throw StartupStop{NoUartMessage(state.caller.com_port, terminal.port_base), false, false};
  }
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
  if (UsesDoor32(state)) {
    ReadDoor32(state);
    ChooseCallerPort(state);
  } else {
    ReadDorinfo(state);
    ChooseCallerPort(state);
    ReadExitInfo(state);
  }
  KeepCallerTime(state);
  term::ArmFunctionKeys(state.machine, state.status_values());
  FindOrCreateUserRecord(state);
  ReadLogFileName(state);
  WriteLogLine(state, kEnteredEvent);
  LoadAreaTable(state);
}

}  // namespace door
