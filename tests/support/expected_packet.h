#pragma once
// What a packet's AREAS.DAT, FILES.DAT and DESC.DAT must hold, worked out by
// the tests from the fixture itself: from the sample BBS's description of its
// areas, files and file database, the date window and the record layouts,
// with none of the door's code.
//
// LayOutPacket turns a list of areas and entries into the three files' bytes;
// ExpectedSamplePacket says which entries a scan of a sample BBS must find.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample_bbs/sample_bbs.h"

namespace quiv_test {

struct PacketFiles {
  std::string areas_dat;
  std::string files_dat;
  std::string desc_dat;
  bool operator==(const PacketFiles&) const = default;
};

struct ExpectedArea {
  std::string name;
  bool selected = true;
  bool opened = false;  // the scan opened its list: it has a first-record number
};

struct ExpectedEntry {
  std::string name;
  std::uint32_t size = 0;
  std::uint16_t date = 0;  // DOS packed date
  int area = 0;            // area position
  std::vector<std::string> lines;
  bool first_line_zero_fill = false;  // FILES.BBS entries
};

struct ExpectedPacket {
  std::string caller_name;
  std::string bbs_name;
  std::vector<ExpectedArea> areas;     // area position k is element k - 1
  std::vector<ExpectedEntry> entries;  // in packet order
};

PacketFiles LayOutPacket(const ExpectedPacket& packet);

struct PacketScan {
  std::string method = "FBBS";  // "FBBS" or anything else for the database
  int days_back = 14;
  sample_bbs::CivilDate today;
  std::set<int> unselected;  // area positions the caller has not selected
};

// The packet that a scan of the sample BBS gives, for the area table the door
// builds for its caller (SampleBbs::visible_areas).
ExpectedPacket ExpectedSamplePacket(const sample_bbs::SampleBbs& bbs, const PacketScan& scan);
PacketFiles ExpectedSamplePacketFiles(const sample_bbs::SampleBbs& bbs, const PacketScan& scan);

// The door's day key, month x 32 + day + (year - 1980) x 365, and its window.
int DayKey(int year, int month, int day);
bool InsideWindow(std::uint16_t dos_date, int days_back, const sample_bbs::CivilDate& today);
// The BBS name as the door holds it: blanks and . , ! * + ? % ; become "-".
std::string HeldBbsName(std::string_view name);
// The name DOS reports for a file on the disk.
std::string DosReportedName(std::string_view disk_name);

// The three files in a directory, names matched ignoring case; a missing
// file reads as empty.
PacketFiles ReadPacketFiles(const std::filesystem::path& directory);
// Unpacks an archive with 7-Zip into `directory`; false (with 7-Zip's output
// in `output`) when it fails.
bool UnpackPacket(const std::filesystem::path& archive, const std::filesystem::path& directory,
                  std::string* output = nullptr);
// "" when equal; otherwise the first differing records of each file, with
// their bytes (printable ASCII as it is, other bytes as {NN}, a run of four
// or more equal bytes as the byte and "*count"), for a failure message.
std::string DescribePacketDifferences(const PacketFiles& expected, const PacketFiles& actual);

}  // namespace quiv_test
