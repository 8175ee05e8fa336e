/*
 * Declares the help page, whose result picks the door's next step.
 */
#pragma once

#include "door/door_state.h"
#include "door/flow.h"

namespace screens {

door::Flow ShowHelpScreen(door::DoorState& state);

}  // namespace screens
