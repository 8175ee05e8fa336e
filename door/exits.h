#pragma once
// The ways the door ends. Each of them ends the process with exit code 0.

#include <string>
#include <string_view>

#include "door/door_state.h"

namespace door {

// The error exit's line: "ERROR - " + " n " + " 0 ".
std::string ErrorExitLine(int error_number);

// Thrown by a start-up step that stops the door with a message.
struct StartupStop {
  std::string message;
  bool beep = false;
  bool pause = false;  // the 2-second pause that a local key cuts short
};

}  // namespace door
