#pragma once

#include <string>

#include "door/door_state.h"

namespace transfer {

// Turns the accepted tag file into the node's tag list, deletes it, logs,
// and shows the success message.
void WriteTagList(door::DoorState& state, const std::string& tag_file_name);

}  // namespace transfer
