#pragma once
// The node's tag list for RemoteAccess, made from the caller's tag file:
// BBSTAGFL.<node> in TAG_DIR (METHOD "FBBS"), rewritten each time, or
// TAGLIST.RA in the node directory (METHOD "FDB"), appended to, listing only
// the files the caller may download and that exist.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_state.h"
#include "machine/dos/error.h"
#include "transfer/tag_record.h"

namespace transfer {

// The accepted tag file (in the call's work directory): its length in whole
// records (at most 1000 of them) and each distinct record once, in the
// caller's order (a name in another case for the same area is the same file).
struct TagFileRecords {
  std::uint64_t length = 0;
  std::vector<TagRecord> distinct;
};
TagFileRecords ReadTagFile(door::DoorState& state, const std::string& tag_file_name);

// Turns the accepted tag file into the node's tag list, deletes it, logs,
// and shows the success message. A list that cannot be written ends the
// door through the error exit, the tag file left in place.
void WriteTagList(door::DoorState& state, const std::string& tag_file_name);

// Find-first of one path with mask 6 (hidden and system files too) into the
// find data block: 0 found, 1 file not found, 2 path not found, 3 otherwise.
std::uint16_t LookupFile(door::DoorState& state, std::string_view path);
// That status for a find-first result.
std::uint16_t LookupStatus(machine::DosErrorCode code);

}  // namespace transfer
