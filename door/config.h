#pragma once
// QUIV.CFG: key=value lines, read once at start-up.
//
// A line sets a value when it starts in column 1 with the key exactly as
// written here ("=" included); the value is the rest with trailing blanks
// removed, and a later line for a key wins. Every other line is a comment.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_state.h"

namespace door {

inline constexpr std::string_view kConfigFileName = "QUIV.CFG";
inline constexpr std::string_view kConfigErrorMessage = "Error in QUIV.CFG!";

// Where QUIV.CFG is read from: the current directory when it holds a non-empty
// one; else the program's directory (ProgramPath cut after its last "\" or
// "/"), unless that is shorter than 4 characters (a root directory).
std::string ConfigFilePath(bool current_directory_has_config, std::string_view program_path);

// Applies one line of the file to the configuration.
void ApplyConfigLine(DoorConfig& config, std::string_view line);
DoorConfig ParseConfig(const std::vector<std::string>& lines);
// METHOD exactly "FBBS" or "FDB", and the required values present.
bool ConfigIsValid(const DoorConfig& config);
// SEND_TAGGED=yes, in any case.
bool SendsTaggedFiles(const DoorConfig& config);
// What one upload may write (UL_LIMIT_KB=, in KiB, default 1024), in bytes.
inline constexpr std::uint64_t kDefaultUploadLimitKb = 1024;
inline constexpr std::uint64_t kLargestUploadLimitKb = 4 * 1024 * 1024;
std::uint64_t UploadLimitBytes(const DoorConfig& config);
// The caller's time is kept unless TIME_LIMIT=no (in any case).
bool KeepsCallerTime(const DoorConfig& config);
// What is wrong, naming the key ("METHOD= is \"fdb\", not FBBS or FDB");
// empty for a valid configuration.
std::string ConfigProblem(const DoorConfig& config);
// The three directories end in "\" (an empty one becomes "\").
void AddDirectorySeparators(DoorConfig& config);

// Finds, reads and checks QUIV.CFG into state.config. A bad file stops the
// door (StartupStop); a missing, unreadable or empty one fails (DosFailure).
void ReadConfig(DoorState& state);

}  // namespace door
