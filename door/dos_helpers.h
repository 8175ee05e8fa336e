#pragma once
// Small DOS helpers that the whole door shares.

#include <string_view>

#include "door/door_state.h"

namespace door {

// Find-first with mask 6 into the find data block; true when found.
bool FileExists(DoorState& state, std::string_view path);
// The same through any Dos of the machine (another thread's) into `block`.
bool FileExists(const machine::Dos& dos, std::string_view path, machine::FindData& block);
// Deletes a file, ignoring every error.
void DeleteFile(DoorState& state, std::string_view path);

}  // namespace door
