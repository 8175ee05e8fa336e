#pragma once
// A packet's contents as text for a person: the caller and BBS names, every
// area with its selected flag and entry count, every file entry with its
// size, date and description lines.
//
// The three record files are read as the offline reader reads them: an
// area's entries from its first-record number and count, an entry's lines
// from its first DESC.DAT record and line count. Whatever does not fit (a
// partial record, a range beyond the end of a file, an entry whose area
// field names another area) is listed as a note, never read past.

#include <span>
#include <string>
#include <string_view>

namespace sample_bbs {

// Packet record layouts: fixed records, numbers little-endian.
namespace packet_areas {
inline constexpr std::size_t kRecordSize = 255;
inline constexpr std::size_t kHeaderRecords = 2;  // caller name, BBS name
inline constexpr std::size_t kFirstEntry = 246;   // 32-bit FILES.DAT record number (from 1)
inline constexpr std::size_t kEntryCount = 250;   // 32-bit
inline constexpr std::size_t kSelected = 254;     // 1 = selected
}  // namespace packet_areas
namespace packet_files {
inline constexpr std::size_t kRecordSize = 29;
inline constexpr std::size_t kName = 0;  // zero-filled, 13 bytes
inline constexpr std::size_t kNameRoom = 13;
inline constexpr std::size_t kSize = 13;       // 32-bit
inline constexpr std::size_t kDate = 17;       // 16-bit DOS packed date
inline constexpr std::size_t kFirstLine = 19;  // 32-bit DESC.DAT record number (from 1)
inline constexpr std::size_t kLineCount = 23;  // 32-bit
inline constexpr std::size_t kArea = 27;       // 16-bit area position
}  // namespace packet_files
namespace packet_desc {
inline constexpr std::size_t kRecordSize = 80;
inline constexpr std::size_t kTextRoom = 79;
}  // namespace packet_desc

// The listing, in UTF-8, of the three files' bytes.
std::string ListPacket(std::string_view areas_dat, std::string_view files_dat, std::string_view desc_dat);

// sample_bbs packet FILE_OR_DIR: a packet file (unpacked with 7z into a
// temporary directory) or a directory holding the three files.
int PacketCommand(std::span<char*> words);

}  // namespace sample_bbs
