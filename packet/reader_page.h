#pragma once
// READER_PAGE=yes: the packet also carries the reader's web page, so that a
// caller with nothing but a browser can open it. The page is the one
// installed with the reader; the archive holds it as QUIVREAD.HTM.

#include <optional>
#include <string>
#include <string_view>

#include "door/door_state.h"

namespace packet {

inline constexpr std::string_view kReaderPageName = "QUIVREAD.HTM";

// Copies the page into the call's work directory and returns that copy's
// host path for the archiver's list; nullopt, said on standard error, when
// no page is installed or it cannot be copied: the packet goes without it.
std::optional<std::string> StageReaderPage(door::DoorState& state);

}  // namespace packet
