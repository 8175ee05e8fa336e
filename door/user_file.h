#pragma once
// USERS.DAT in QUIV_DIR: 300-byte records, one per caller, shared by every
// node. Each access holds an exclusive lock on the file, so that two nodes
// starting at once never create the same record number.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "door/door_state.h"

namespace door {

inline constexpr std::string_view kUserFileName = "USERS.DAT";
// The room for the name in a record; a longer caller name is kept and
// matched by its first 40 characters.
inline constexpr std::size_t kUserNameRoom = 40;

// Finds the caller's record by name (length byte and bytes), or appends a new
// one; fills state.user.
void FindOrCreateUserRecord(DoorState& state);
// Writes the in-memory record back at its record number.
void SaveUserRecord(DoorState& state);
// A new record for a name (first 40 characters kept).
DoorUser::Record NewUserRecord(std::string_view caller_name);

// True when the record holds this caller name (its first 40 characters):
// the length byte and every byte equal, case included.
bool UserRecordMatches(std::span<const std::uint8_t> record, std::string_view caller_name);
// Whole records in a file of `length` bytes; a torn tail is not one.
std::uint64_t UserRecordCount(std::uint64_t length);

}  // namespace door
