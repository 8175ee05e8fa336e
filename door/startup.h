#pragma once
// Start-up: everything the door reads before the caller sees a screen, in
// its fixed order. A step that stops the door throws StartupStop; any other
// failure throws and ends in the error exit.

#include <string>
#include <string_view>

#include "door/door_state.h"

namespace door {

inline constexpr std::string_view kEnteredEvent = " Entered the door";

// The sysop's message when nothing answers at the caller's COM port.
std::string NoUartMessage(int com_port, int port_base);

void RunStartup(DoorState& state, std::string_view command_tail);

}  // namespace door
