#pragma once
// Small DOS helpers that the whole door shares.

#include <string_view>

#include "door/door_state.h"

namespace door {

// Find-first with mask 6 into the find data block; true when found.
bool FileExists(DoorState& state, std::string_view path);
// Deletes a file, ignoring every error.
void DeleteFile(DoorState& state, std::string_view path);

}  // namespace door
