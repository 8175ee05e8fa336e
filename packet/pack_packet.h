#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "door/door_state.h"

namespace packet {

// Builds the packet files, runs the archiver and looks for the packet.
// Returns the packet name when it was found (the find data block then
// describes it); on a compression failure shows its message and returns
// nullopt. A caller who goes during the scan stops it: nullopt at once, with
// nothing shown and no archiver run (term::CallerHasGone then says so).
std::optional<std::string> PackPacket(door::DoorState& state, const std::string& days_text);

// The days back of a days text: its leading decimal digits, at most 999.
int DaysBack(std::string_view days_text);

// The list file that names the three packet files for the archiver, in the
// call's work directory; the command gets its quoted host path.
inline constexpr std::string_view kListFileName = "quivcomp.tmp";

}  // namespace packet
