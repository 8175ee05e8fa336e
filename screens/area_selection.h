#pragma once

#include <string_view>
#include <vector>

#include "door/door_state.h"
#include "door/flow.h"

namespace screens {

// The area selection screen; Q or ESC saves the marks into USERS.DAT and logs.
door::Flow SelectAreas(door::DoorState& state);

// What a key does on the area selection screen (compared exactly as it
// comes, but for the caller's lower-case q).
enum class AreaKeyAction {
  kNone, kDown, kUp, kPageDown, kPageUp, kFirst, kLast,
  kToggle, kSave, kSelectAll, kDeselectAll, kCarrierLost
};
AreaKeyAction ClassifyAreaKey(std::string_view key);

// Sets or clears bits 1..area count of the selection bitmap from the marks;
// the bits beyond the area count stay as they are.
void StoreAreaMarks(const std::vector<door::Area>& areas, door::DoorUser& user);

}  // namespace screens
