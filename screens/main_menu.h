#pragma once

#include <string>

#include "door/door_state.h"

namespace screens {

// Draws the main menu and waits for one key; returns it upper-cased (a..z),
// or the carrier-lost key. The top module acts on it.
std::string MainMenu(door::DoorState& state);

}  // namespace screens
