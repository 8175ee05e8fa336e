#pragma once
// RemoteAccess's system files in RA_DIR: CONFIG.RA for the log file name,
// FILES.RA for the area table of the areas this caller may list.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "door/door_state.h"
#include "records/ra_layout.h"

namespace door {

inline constexpr std::string_view kConfigRaFileName = "CONFIG.RA";
inline constexpr std::string_view kFilesRaFileName = "FILES.RA";
inline constexpr std::string_view kFilesRaMissingMessage = "ERROR - FILES.RA is missing!";

inline constexpr std::size_t kLogNameOffset = records::config_ra::kLogName;
inline constexpr std::size_t kLogNameFieldSize = 1 + records::config_ra::kLogNameRoom;
inline constexpr std::size_t kFilesRaRecordSize = records::files_ra::kRecordSize;
inline constexpr std::size_t kAreaColumnWidth = 40;

// The log file name from CONFIG.RA's field at 1410: trimmed, upper-cased when
// it is a DOS path (a host path keeps its case), the first "*N" (any case)
// replaced by the node number; empty for node "0".
std::string LogFileNameFromField(std::span<const std::uint8_t> field, std::string_view node_number);

// The area of FILES.RA record `record_number` (from 1); nullopt when its name
// or path is empty. A record cut short by the end of the file reads as far as
// it goes.
std::optional<Area> AreaFromRecord(std::span<const std::uint8_t> record, int record_number);
// Records in a FILES.RA of `length` bytes: rounded to the nearest whole one.
std::uint64_t FilesRaRecordCount(std::uint64_t length);

// Step 11: the log file name (removes an empty CONFIG.RA).
void ReadLogFileName(DoorState& state);
// Step 12: the area table. Stops the door when FILES.RA is missing or empty;
// an area beyond the table's room fails with error 9, a FILES.RA of more
// records than a 16-bit signed area number counts (32767) with error 6.
void LoadAreaTable(DoorState& state);
// Adds an area, unless the caller's security level is below its list level.
// The table's room is checked first, so a full table fails even for an area
// the caller would not see.
void AddArea(std::vector<Area>& areas, const Area& area, long security_level);

}  // namespace door
