#pragma once
// The drop files the BBS writes into the node directory before it starts the
// door: DORINFO1.DEF (BBS name, COM port) and EXITINFO.BBS (the caller).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "door/door_state.h"

namespace door {

inline constexpr std::string_view kDorinfoFileName = "DORINFO1.DEF";
inline constexpr std::string_view kExitInfoFileName = "EXITINFO.BBS";
inline constexpr std::string_view kDorinfoMissingMessage = "ERROR - DORINFO1.DEF - WASN'T FOUND!";

// Blank . , ! * + ? % ; each become "-".
std::string BbsNameFromLine(std::string_view line);
// The value of the 4th character when it is a digit, else 0 ("COM12" gives 1).
int ComPortFromLine(std::string_view line);

// ReadExitField over the file's bytes: with count 0 the length-prefixed text
// at `start`, else the `count` bytes there. Cut at the end of the file.
std::string ReadExitField(std::span<const std::uint8_t> file, std::size_t start, std::size_t count);
// Fills the caller fields that EXITINFO.BBS gives; an empty file gives the
// local defaults (SYSOP, security level 65535).
void CallerFromExitInfo(std::span<const std::uint8_t> file, CallerRecord& caller);

// Reads the node's DORINFO1.DEF into the caller record (stops the door with a
// beep when it is missing).
void ReadDorinfo(DoorState& state);
// Reads the node's EXITINFO.BBS; removes an empty one.
void ReadExitInfo(DoorState& state);

}  // namespace door
