#pragma once
// USERS.DAT in QUIV_DIR: 300-byte records, one per caller, shared by every
// node. Each access holds an exclusive lock on the file.

#include <string_view>

#include "door/door_state.h"

namespace door {

// Finds the caller's record by name (length byte and bytes), or appends a new
// one; fills state.user.
void FindOrCreateUserRecord(DoorState& state);
// Writes the in-memory record back at its record number.
void SaveUserRecord(DoorState& state);
// A new record for a name (first 40 characters kept).
DoorUser::Record NewUserRecord(std::string_view caller_name);

}  // namespace door
