#pragma once

#include <optional>
#include <string>

#include "door/door_state.h"

namespace packet {

// Builds the packet files, runs the archiver and looks for the packet.
// Returns the packet name when it was found (the find data block then
// describes it); on a compression failure shows its message and returns
// nullopt.
std::optional<std::string> PackPacket(door::DoorState& state, const std::string& days_text);

}  // namespace packet
