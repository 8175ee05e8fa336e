#pragma once

#include "door/door_state.h"
#include "door/flow.h"

namespace screens {

// The area selection screen; Q or ESC saves the marks into USERS.DAT and logs.
door::Flow SelectAreas(door::DoorState& state);

}  // namespace screens
