#pragma once
// QUIV.CFG: key=value lines, read once at start-up.
//
// A line sets a value when it starts in column 1 with the key exactly as
// written here ("=" included); the value is the rest with trailing blanks
// removed, and a later line for a key wins. Every other line is a comment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_state.h"

namespace door {

inline constexpr std::string_view kConfigFileName = "QUIV.CFG";
inline constexpr std::string_view kConfigErrorMessage = "Error in QUIV.CFG!";

// The package's place for a system-wide QUIV.CFG, tried last.
inline constexpr std::string_view kSystemConfigPath = "/etc/quivdoor/QUIV.CFG";

// Where QUIV.CFG is looked for, in order: the current directory, the
// program's directory (ProgramPath cut after its last "\" or "/", left out
// when shorter than 4 characters: a root directory), then kSystemConfigPath.
// The first that holds a non-empty file is read.
std::vector<std::string> ConfigCandidates(std::string_view program_path);

// A line that looks like a setting (a name, maybe blanks, "=") but sets no
// key: a misspelled key, or one in lower case or with a blank before its
// "=". It is a comment all the same; this is the warning that says so.
std::optional<std::string> UnknownSettingWarning(std::string_view line);

// Applies one line of the file to the configuration.
void ApplyConfigLine(DoorConfig& config, std::string_view line);
DoorConfig ParseConfig(const std::vector<std::string>& lines);
// METHOD exactly "FBBS" or "FDB", and the required values present.
bool ConfigIsValid(const DoorConfig& config);
// SEND_TAGGED=yes, in any case.
bool SendsTaggedFiles(const DoorConfig& config);
// READER_PAGE=yes, in any case.
bool PacksReaderPage(const DoorConfig& config);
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
// door (StartupStop); none to be found, or an unreadable one, fails
// (DosFailure, naming every place tried). Each line that
// UnknownSettingWarning flags gets a warning on standard error.
void ReadConfig(DoorState& state);

}  // namespace door
