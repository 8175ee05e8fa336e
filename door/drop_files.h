#pragma once
// The drop files the BBS writes into the node directory before it starts the
// door: DORINFO1.DEF (BBS name, COM port) and EXITINFO.BBS (the caller).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
// Reads the node's EXITINFO.BBS; an empty one counts as missing.
void ReadExitInfo(DoorState& state);

// DOOR32.SYS, for a BBS that writes no DORINFO1.DEF: 11 lines, comm type
// (0 local, 1 serial, 2 telnet), comm or socket handle, baud rate, BBS
// software, user record number, real name, alias, security level, minutes
// left, emulation, node number. It carries no BBS name: BBS_NAME= gives it.
inline constexpr std::string_view kDoor32FileName = "DOOR32.SYS";
inline constexpr int kDoor32Lines = 11;
inline constexpr std::string_view kBbsNameMissingMessage =
    "ERROR - DOOR32.SYS needs BBS_NAME= in QUIV.CFG!";
// What a telnet socket's line setting adds to "fd:N" (line options).
inline constexpr std::string_view kDoor32TelnetOptions = ",telnet";

struct Door32Caller {
  int comm_type = 0;            // 1 serial, 2 telnet; anything else is a local call
  std::string handle;           // trimmed
  std::string baud_rate;        // these four as decimal text
  std::string security_level;
  std::string time_limit;
  std::string node_number;      // "" when the line holds no number
  std::string caller_name;      // the real name, else the alias
};
// Numbers are read as their leading digits after blanks (none gives 0).
Door32Caller Door32FromLines(const std::vector<std::string>& lines);
// The caller's line for COM1: "fd:N" (with the telnet options for type 2),
// nullopt for a local call; nullopt too for a handle that is no number,
// which `handle_is_number` tells apart.
std::optional<std::string> Door32LineSetting(const Door32Caller& caller, bool* handle_is_number);

// True when the node directory holds no DORINFO1.DEF but a DOOR32.SYS.
bool UsesDoor32(DoorState& state);
// Fills the caller record from DOOR32.SYS and attaches the caller's line to
// COM1 (a serial line only where QUIV_COM1 does not name one). Stops the
// door without BBS_NAME= or without a usable line; a file of fewer than 11
// lines ends it through the error exit, as a short DORINFO1.DEF does.
void ReadDoor32(DoorState& state);

}  // namespace door
