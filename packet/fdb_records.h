#pragma once
// RemoteAccess's file database as the FDB scan reads it, apart from the disk.
//
// CONFIG.RA, byte 3089: length of the database directory's text, which
// follows from 3090 (at most 102 characters); 0 means RA_DIR.
// FILES.RDX: 16-bit area numbers; the database number of an area is the
// position (from 1) of the first entry holding its area number.
// HDR\FDBn.HDR: 194-byte records, one per file (fields below).
// TXT\FDBn.TXT: descriptions, lines ended by CR LF, a description by a zero.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace packet {

namespace config_ra {
inline constexpr int kFileDatabaseLengthOffset = 3089;
inline constexpr int kFileDatabaseTextOffset = 3090;
inline constexpr int kFileDatabaseMaxLength = 102;
}  // namespace config_ra

namespace fdb_header {
inline constexpr int kRecordSize = 194;
inline constexpr int kNameLengthOffset = 0;
inline constexpr int kNameOffset = 1;
inline constexpr int kMaxNameLength = 12;
inline constexpr int kSizeOffset = 13;
inline constexpr int kDateOffset = 59;
inline constexpr int kFlagsOffset = 71;
inline constexpr int kMustBeZeroOffset = 72;
inline constexpr int kDescPositionOffset = 170;
inline constexpr std::uint8_t kExcludedFlags = 1 | 2 | 8;
inline constexpr std::uint32_t kNoDescription = 0xFFFFFFFF;
}  // namespace fdb_header

struct FdbHeader {
  std::string name;
  std::uint32_t size = 0;
  std::uint16_t date = 0;  // DOS packed date
  std::uint8_t flags = 0;
  std::uint8_t must_be_zero = 0;
  std::uint32_t desc_position = 0;
};

FdbHeader ParseFdbHeader(std::span<const std::uint8_t, fdb_header::kRecordSize> record);
// None of the flags 1, 2, 8 and a zero byte 72.
bool FdbHeaderTaken(const FdbHeader& header);

// One description line from `position`: the bytes up to the first CR LF or
// zero byte. After CR LF the position moves past it and `ended` is false;
// after a zero byte it moves past that and `ended` is true; with neither
// before the end of the text the rest is the line and `ended` is true.
std::string ReadDescLine(std::span<const std::uint8_t> text, std::uint64_t& position, bool& ended);

// The description lines of a header: none for the FFFFFFFF position; each
// line fitted to 80 characters, trailing spaces removed, TABs as spaces.
std::vector<std::string> FdbDescriptionLines(std::span<const std::uint8_t> text,
                                             std::uint32_t position);

// The file database directory, ending in "\".
std::string FileDatabaseDirectory(std::span<const std::uint8_t> config_ra, std::string_view ra_dir);

// The database number of an area number, or nullopt when no entry holds it.
std::optional<int> DatabaseNumber(std::span<const std::uint8_t> files_rdx,
                                  std::uint16_t area_number);

}  // namespace packet
