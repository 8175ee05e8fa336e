#pragma once
// The drop files the BBS writes into the node directory before it starts the
// door: DORINFO1.DEF (BBS name, COM port) and EXITINFO.BBS (the caller).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "door/door_state.h"

namespace door {

inline constexpr std::string_view kDorinfoFileName = "DORINFO1.DEF";
inline constexpr std::string_view kExitInfoFileName = "EXITINFO.BBS";
// A BBS may write either drop file, so a missing one names both.
inline constexpr std::string_view kDropFileMissingMessage = "ERROR - DORINFO1.DEF or DOOR32.SYS - WASN'T FOUND!";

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

// The leading digits after blanks, as decimal text without leading zeros;
// "" when there are none.
std::string DropFileNumber(std::string_view text);
// The caller's security level from a drop file's line: its number, or for
// a line that holds none (or one beyond 65535) the lowest level, "0", with
// a warning on standard error and in the log naming `where`.
std::string CallerLevel(DoorState& state, std::string_view line, std::string_view where);

// Which drop file the door reads when the node directory holds both: the
// newer, and DOOR32.SYS when they are as new as each other (a BBS writes
// them in the same second). `reason` says why, for the log.
enum class DropFile { kDorinfo, kDoor32 };
struct DropFileChoice {
  DropFile file;
  std::string reason;
  bool both_present = false;
};
// Modification times in seconds, nullopt for a file that is not there;
// nullopt when neither is.
std::optional<DropFileChoice> ChooseDropFile(std::optional<std::int64_t> dorinfo_time,
                                             std::optional<std::int64_t> door32_time);
// The choice for the node directory; stops the door with a beep when it
// holds neither file.
DropFileChoice FindDropFile(DoorState& state);

// DORINFO1.DEF lines 7 to 12, the caller of a remote call on a BBS that
// writes no EXITINFO.BBS: first and last name, location, (graphics,)
// security level, minutes left.
struct DorinfoCaller {
  std::string caller_name;  // the two names joined by a blank
  std::string location;
  std::string security_line;
  std::string time_limit;   // decimal text, "0" when the line holds no number
};
DorinfoCaller DorinfoCallerFromLines(const std::vector<std::string>& lines);

// Reads the node's DORINFO1.DEF into the caller record (the BBS name, the
// COM port) and returns the caller its further lines give.
DorinfoCaller ReadDorinfo(DoorState& state);
// Reads the node's EXITINFO.BBS; an empty one counts as missing. Without
// one, a local call gets the local defaults and a remote one the caller of
// DORINFO1.DEF, when `dorinfo` is given.
void ReadExitInfo(DoorState& state, const DorinfoCaller* dorinfo = nullptr);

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
  std::string security_line;    // as written, for the level's check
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

// Whether descriptor `fd`, handed to the door, can be the caller's line of
// comm type `comm_type`: nullopt when it can, else why not. A socket for
// type 2; a socket or a terminal for type 1; 0 to 2 only when a socket (the
// line itself, from inetd say), never the BBS's own standard I/O.
std::optional<std::string> Door32HandleProblem(int fd, int comm_type, std::optional<mode_t> type);

// Fills the caller record from DOOR32.SYS, whatever its comm type, and puts
// the caller's line on COM1: the line QUIV_COM1 names when it is set, else
// the handle of comm type 1 or 2 ("door32" in QUIV_COM1 stands for that
// handle, with the options given after it). Stops the door without
// BBS_NAME= or without a usable line; a file of fewer than 11 lines ends it
// through the error exit, as a short DORINFO1.DEF does.
void ReadDoor32(DoorState& state);

}  // namespace door
