#pragma once
// RemoteAccess's file database for a sample BBS: FILES.RDX in the RA
// directory, and under the database directory (named in CONFIG.RA at 3089)
// HDR\FDB<n>.HDR with one 194-byte record per file and TXT\FDB<n>.TXT with
// the descriptions (lines ended by CR LF, a description by a zero byte).
//
// The database follows the areas' files (every listed or stored file, with
// its list description and continuation lines as description lines), and
// adds what only a database has:
//   - FILES.RDX starts with an entry for no area, numbers the areas in
//     reverse FILES.RA order, leaves "Text Files" out, and repeats the first
//     area at its end (the first entry counts);
//   - "General Utilities" gains records flagged 1, 2, 8 (left out) and 4
//     (taken, no description: FFFFFFFF), one with byte 72 set, a description
//     made of one zero byte, a 100-character line with TABs, and last a
//     description that runs to the end of the TXT file without a terminator;
//   - "New Uploads" has no HDR and no TXT file, "Internet" no TXT file.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/sample_bbs/records.h"

namespace sample_bbs {

struct SampleBbs;

namespace fdb_hdr {
inline constexpr std::size_t kRecordSize = 194;
inline constexpr std::size_t kName = 0;  // length byte, then up to 12 characters
inline constexpr std::size_t kNameRoom = 12;
inline constexpr std::size_t kSize = 13;   // 32-bit
inline constexpr std::size_t kDate = 59;   // 16-bit DOS date
inline constexpr std::size_t kFlags = 71;  // 1, 2, 8: left out of a packet
inline constexpr std::size_t kMustBeZero = 72;
inline constexpr std::size_t kDescPosition = 170;  // 32-bit; FFFFFFFF: none
inline constexpr std::uint32_t kNoDescription = 0xFFFFFFFF;
}  // namespace fdb_hdr

enum class FdbDescription { kNone, kZeroEnded, kRunsToEnd };

struct FdbRecordSpec {
  std::string name;
  std::uint32_t size = 0;
  std::time_t mtime = 0;  // the date: its local day
  std::uint8_t flags = 0;
  std::uint8_t must_be_zero = 0;
  FdbDescription description = FdbDescription::kZeroEnded;
  std::vector<std::string> lines;  // joined by CR LF in the TXT file
};

struct FdbAreaSpec {
  int area_record_number = 0;  // its FILES.RA record
  int database_number = 0;     // its position in FILES.RDX
  bool has_hdr = true;
  bool has_txt = true;
  std::vector<FdbRecordSpec> records;
  std::filesystem::path hdr;  // host paths
  std::filesystem::path txt;
};

struct SampleFileDatabase {
  std::string config_directory;    // in CONFIG.RA, "" when CONFIG.RA is not written
  std::filesystem::path host_dir;  // where HDR and TXT are
  std::vector<std::uint16_t> rdx;  // FILES.RDX
  std::vector<FdbAreaSpec> areas;  // every area with an FILES.RDX entry
  const FdbAreaSpec* area(int area_record_number) const;
};

// A local time's day as a DOS packed date.
std::uint16_t DosDate(std::time_t time);

SampleFileDatabase DescribeFileDatabase(const SampleBbs& bbs);
// Writes FILES.RDX, the HDR and TXT files, and the directory into CONFIG.RA
// (when the set-up has one).
void WriteFileDatabase(const SampleBbs& bbs);

// One HDR record, and the TXT bytes of a description.
Bytes FdbHeaderRecord(const FdbRecordSpec& record, std::uint32_t desc_position);
Bytes FdbDescriptionBytes(const FdbRecordSpec& record);

}  // namespace sample_bbs
