#pragma once
// The three record files of the packet, one builder per record kind. The
// reader on the caller's side reads them, so the layouts are fixed:
//
// AREAS.DAT, 255-byte records: 1 the caller name, 2 the BBS name (length byte
// + text + zeros), then one record per area of the area table:
//   0 name length, 1.. name, zeros, 246 first FILES.DAT record (u32),
//   250 entry count (u32), 254 selected (0/1).
// FILES.DAT, 29-byte records: 0 name + zeros to 13, 13 size (u32), 17 DOS date
//   (u16), 19 first DESC.DAT record (u32), 23 line count (u32), 27 area
//   position (u16).
// DESC.DAT, 80-byte records: 0 length (0..79), 1.. text, fill (zeros in the
//   first line of a FILES.BBS entry, spaces in every other line).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace records {

namespace areas_dat {
inline constexpr int kRecordSize = 255;
inline constexpr int kHeaderRecords = 2;
inline constexpr int kNameOffset = 1;
inline constexpr int kMaxNameLength = 40;
inline constexpr int kFirstRecordOffset = 246;
inline constexpr int kEntryCountOffset = 250;
inline constexpr int kSelectedOffset = 254;
using Record = std::array<std::uint8_t, kRecordSize>;
}  // namespace areas_dat

namespace files_dat {
inline constexpr int kRecordSize = 29;
inline constexpr int kNameOffset = 0;
inline constexpr int kNameField = 13;
inline constexpr int kMaxNameLength = 12;
inline constexpr int kSizeOffset = 13;
inline constexpr int kDateOffset = 17;
inline constexpr int kFirstDescOffset = 19;
inline constexpr int kDescCountOffset = 23;
inline constexpr int kAreaOffset = 27;
using Record = std::array<std::uint8_t, kRecordSize>;
}  // namespace files_dat

namespace desc_dat {
inline constexpr int kRecordSize = 80;
inline constexpr int kMaxTextLength = 79;
using Record = std::array<std::uint8_t, kRecordSize>;
}  // namespace desc_dat

enum class DescFill { kZeros, kSpaces };

// Records 1 and 2: the text with trailing spaces removed (at most 254 bytes).
areas_dat::Record AreasHeaderRecord(std::string_view text);
// An area record with both counters 0; the name loses its trailing blanks.
areas_dat::Record AreaRecord(std::string_view area_name, bool selected);
void SetAreaCounters(areas_dat::Record& record, std::uint32_t first_record,
                     std::uint32_t entry_count);

struct FilesRecordFields {
  std::string_view name;  // at most 12 characters are kept
  std::uint32_t size = 0;
  std::uint16_t date = 0;
  std::uint32_t first_desc = 0;
  std::uint32_t desc_count = 0;
  std::uint16_t area = 0;
};
files_dat::Record FilesRecord(const FilesRecordFields& fields);
void PutFilesRecord(std::span<std::uint8_t, files_dat::kRecordSize> out,
                    const FilesRecordFields& fields);

// A description line: a text of more than 79 characters keeps its first 79,
// and every TAB in it becomes a space (neither method keeps one; the FDB scan
// leaves the replacing to this copy).
desc_dat::Record DescRecord(std::string_view text, DescFill fill);
void PutDescRecord(std::span<std::uint8_t, desc_dat::kRecordSize> out, std::string_view text,
                   DescFill fill);

// Reading them back. A record comes from a file the caller received, so each
// kind has a check that says what is wrong with it ("" when nothing is); the
// readers take the record as it is and never look outside it.
using AreasSpan = std::span<const std::uint8_t, areas_dat::kRecordSize>;
using FilesSpan = std::span<const std::uint8_t, files_dat::kRecordSize>;
using DescSpan = std::span<const std::uint8_t, desc_dat::kRecordSize>;

std::string HeaderRecordProblem(AreasSpan record);
std::string AreaRecordProblem(AreasSpan record);
std::string FilesRecordProblem(FilesSpan record);
std::string DescRecordProblem(DescSpan record);

// The text of record 1 or 2 (CP437 bytes).
std::string_view HeaderText(AreasSpan record);

struct AreaFields {
  std::string_view name;
  std::uint32_t first_record = 0;  // FILES.DAT record number, from 1
  std::uint32_t entry_count = 0;
  bool selected = false;
};
AreaFields ReadAreaRecord(AreasSpan record);

struct FilesFields {
  std::string_view name;
  std::uint32_t size = 0;
  std::uint16_t date = 0;
  std::uint32_t first_desc = 0;  // DESC.DAT record number, from 1
  std::uint32_t desc_count = 0;
  std::uint16_t area = 0;
};
FilesFields ReadFilesRecord(FilesSpan record);

std::string_view DescText(DescSpan record);

}  // namespace records
