#pragma once
// Byte layouts of RemoteAccess's CONFIG.RA and FILES.RA: the offsets that the
// door reads and that the sysop's tools and the sample BBS write. Texts are a
// length byte followed by the characters; numbers are little-endian.
// One definition for the door, the area tool and the sample BBS alike.

#include <cstddef>

namespace records {

namespace config_ra {
inline constexpr std::size_t kSize = 4096;          // as far as anything here reaches
inline constexpr std::size_t kLogName = 1410;       // length byte, then the name
inline constexpr std::size_t kLogNameRoom = 167;
inline constexpr std::size_t kFdbDirectory = 3089;  // length byte, then the directory
inline constexpr std::size_t kFdbDirectoryRoom = 102;
}  // namespace config_ra

// One record per file area, record j for area number j.
namespace files_ra {
inline constexpr std::size_t kRecordSize = 168;
inline constexpr std::size_t kName = 4;  // length byte, then the name
inline constexpr std::size_t kNameRoom = 41;
inline constexpr std::size_t kPath = 46;  // length byte, then the path
inline constexpr std::size_t kPathRoom = 81;
inline constexpr std::size_t kDownloadLevel = 128;  // 16-bit
inline constexpr std::size_t kListLevel = 138;      // 16-bit
}  // namespace files_ra

}  // namespace records
