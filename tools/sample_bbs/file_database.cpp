/*
 * Builds a file database for the sample in two stages: a description in memory, then the bytes on
 * disk. DescribeFileDatabase derives the index entries, the file paths and the records from the
 * sample's areas and writes nothing, so other code can call it to learn what the database holds.
 * WriteFileDatabase calls it and turns the result into files, with FdbHeaderRecord and
 * FdbDescriptionBytes making the parts for each record. Header records point into the text by byte
 * offset, so the two files of an area have to be built together and in the same record order.
 */
#include "tools/sample_bbs/file_database.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "tools/sample_bbs/host_files.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace sample_bbs {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kStaleRdxEntry = 0xFFFE;                // names no area
constexpr std::string_view kDatabaseDirectory = "C:\\RA\\FDB";  // without "\": the door adds it
// These names are compared whole with the sample's area names; an area renamed there would lose
// its special case here and be written like any other.
constexpr std::string_view kExtrasArea = "General Utilities";
constexpr std::string_view kLeftOutArea = "Text Files";
constexpr std::string_view kNoFilesArea = "New Uploads";
constexpr std::string_view kNoTextArea = "Internet";


// Makes one record per file, in list order. The name on disk wins over the listed one, and an
// entry with neither is skipped, since a record can't stand without a name.
std::vector<FdbRecordSpec> records_of(const SampleArea& area) {
  std::vector<FdbRecordSpec> records;
  for (const SampleFile& file : area.files) {
    FdbRecordSpec record;
    record.name = file.disk_name.empty() ? file.list_name : file.disk_name;
    if (record.name.empty()) continue;
    record.name.resize(std::min<std::size_t>(record.name.size(), fdb_hdr::kNameRoom));
    record.size = file.size;
    record.mtime = file.mtime;
    // Its FILES.BBS lines past the name columns, as the database holds them.
    for (std::size_t i = 0; i < file.list_lines.size(); ++i) {
      const std::string& line = file.list_lines[i];
      // The first line loses its 13 name columns, so "GAME.ZIP     A game" becomes "A game"; a
      // line of 13 characters or fewer leaves an empty description line. Continuation lines are
      // kept whole, indent included.
      record.lines.push_back(i == 0 ? (line.size() > 13 ? line.substr(13) : "") : line);
    }
    if (record.lines.empty()) record.lines.push_back("Stored, not listed");
    records.push_back(std::move(record));
  }
  return records;
}

// Builds the special-case records. Each size is worked out from the flags and the zero byte:
// FLAG12.ZIP gets 1000 + 120 + 0 = 1120, BYTE72.ZIP gets 1001. ENDOFTXT.ZIP has to stay last,
// because its text has no terminator and would run into the description of a record placed after
// it.
std::vector<FdbRecordSpec> extra_records(std::time_t recent) {
  auto record = [recent](std::string name, std::uint8_t flags, std::uint8_t must_be_zero,
                         FdbDescription description, std::vector<std::string> lines) {
    return FdbRecordSpec{std::move(name), 1000u + flags * 10u + must_be_zero,
                         recent,          flags,
                         must_be_zero,    description,
                         std::move(lines)};
  };
  return {
      record("FLAG1.ZIP", 1, 0, FdbDescription::kZeroEnded, {"Flag 1: left out"}),
      record("FLAG2.ZIP", 2, 0, FdbDescription::kZeroEnded, {"Flag 2: left out"}),
      record("FLAG8.ZIP", 8, 0, FdbDescription::kZeroEnded, {"Flag 8: left out"}),
      record("FLAG12.ZIP", 12, 0, FdbDescription::kZeroEnded, {"Flags 4 and 8: left out"}),
      record("FLAG4.ZIP", 4, 0, FdbDescription::kNone, {}),
      record("BYTE72.ZIP", 0, 1, FdbDescription::kZeroEnded, {"Byte 72 set: left out"}),
      record("ZERODESC.ZIP", 0, 0, FdbDescription::kZeroEnded, {""}),
      record("LONGDESC.ZIP", 0, 0, FdbDescription::kZeroEnded,
             {std::string(100, 'L'), "Tab\tinside and at the end\t", "Trailing spaces   "}),
      record("ENDOFTXT.ZIP", 0, 0, FdbDescription::kRunsToEnd,
             {"The last description", "runs to the end of the file"}),
  };
}

}  // namespace

// Looks an area up by its FILES.RA record number, not by its place in the index. The pointer leads
// into `areas`, so it lasts only as long as that vector is left unchanged; null means the area has
// no entry.
const FdbAreaSpec* SampleFileDatabase::area(int area_record_number) const {
  for (const auto& a : areas) {
    if (a.area_record_number == area_record_number) return &a;
  }
  return nullptr;
}

std::uint16_t DosDate(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  // Packs the years since 1980 from bit 9 up, the month in bits 5 to 8 and the day in bits 0 to 4.
  // 1 September 2006 gives 26 << 9 | 9 << 5 | 1 = 3521h.
  return static_cast<std::uint16_t>((local.tm_year + 1900 - 1980) << 9 | (local.tm_mon + 1) << 5 |
                                    local.tm_mday);
}

// The order of the pushes decides the numbering. With areas of record numbers 1, 2 and 3, none
// left out, the index becomes FFFEh, 3, 2, 1, 1: area 3 is database 2, area 2 is database 3 and
// area 1 is database 4. The fifth entry repeats area 1 and has no files of its own.
SampleFileDatabase DescribeFileDatabase(const SampleBbs& bbs) {
  SampleFileDatabase db;
  if (bbs.options.write_config_ra) {
    db.config_directory = kDatabaseDirectory;
    db.host_dir = bbs.host(kDatabaseDirectory);
  } else {
    db.host_dir = bbs.host(bbs.config.ra_dir);
  }
  db.rdx.push_back(kStaleRdxEntry);
  for (auto it = bbs.areas.rbegin(); it != bbs.areas.rend(); ++it) {
    const SampleArea& area = *it;
    if (!area.defined || area.name == kLeftOutArea) continue;
    db.rdx.push_back(static_cast<std::uint16_t>(area.record_number));
    FdbAreaSpec spec;
    spec.area_record_number = area.record_number;
    // Read after the push, the size is the entry's position counted from 1. The stale entry holds
    // position 1, so the first real area gets 2 and its files are FDB2.HDR and FDB2.TXT.
    spec.database_number = static_cast<int>(db.rdx.size());
    spec.has_hdr = area.name != kNoFilesArea;
    // Descriptions are reached only through header records, so an area without an HDR file gets no
    // TXT file either.
    spec.has_txt = spec.has_hdr && area.name != kNoTextArea;
    spec.records = records_of(area);
    if (area.name == kExtrasArea) {
      const auto extras = extra_records(LocalNoon(bbs.today, 1));
      // Appended after the area's own files, which keeps the unterminated description at the very
      // end of the text.
      spec.records.insert(spec.records.end(), extras.begin(), extras.end());
    }
    const std::string n = std::to_string(spec.database_number);
    spec.hdr = db.host_dir / "HDR" / ("FDB" + n + ".HDR");
    spec.txt = db.host_dir / "TXT" / ("FDB" + n + ".TXT");
    db.areas.push_back(std::move(spec));
  }
  // The check is needed because back() on an empty vector is undefined; with no areas the index
  // holds just the stale entry.
  if (!db.areas.empty())
    db.rdx.push_back(static_cast<std::uint16_t>(db.areas.back().area_record_number));
  return db;
}

// Starts from zeros, so the bytes between the fields set here stay zero. desc_position is the byte
// offset of the description in the area's TXT file, or kNoDescription.
Bytes FdbHeaderRecord(const FdbRecordSpec& record, std::uint32_t desc_position) {
  Bytes bytes(fdb_hdr::kRecordSize, '\0');
  PutText(bytes, fdb_hdr::kName, record.name, fdb_hdr::kNameRoom);
  PutU32(bytes, fdb_hdr::kSize, record.size);
  PutU16(bytes, fdb_hdr::kDate, DosDate(record.mtime));
  bytes[fdb_hdr::kFlags] = static_cast<char>(record.flags);
  bytes[fdb_hdr::kMustBeZero] = static_cast<char>(record.must_be_zero);
  PutU32(bytes, fdb_hdr::kDescPosition, desc_position);
  return bytes;
}

// CR LF goes between lines, not after the last: {"a", "b"} becomes a, CR, LF, b and a zero byte, 5
// bytes in all. A single empty line yields just the zero byte, while kNone yields nothing at all.
Bytes FdbDescriptionBytes(const FdbRecordSpec& record) {
  Bytes bytes;
  if (record.description == FdbDescription::kNone) return bytes;
  for (std::size_t i = 0; i < record.lines.size(); ++i) {
    if (i > 0) bytes += "\r\n";
    bytes += record.lines[i];
  }
  if (record.description == FdbDescription::kZeroEnded) bytes.push_back('\0');
  return bytes;
}

void WriteFileDatabase(const SampleBbs& bbs) {
  const SampleFileDatabase db = DescribeFileDatabase(bbs);
  const fs::path ra = bbs.host(bbs.config.ra_dir);
  if (!db.config_directory.empty()) {
    // Reads the whole file, changes the directory field and writes it back, so CONFIG.RA must
    // already exist: ReadHostFile throws when it can't be opened.
    Bytes config = ReadHostFile(ra / "CONFIG.RA");
    PutText(config, config_ra::kFdbDirectory, db.config_directory, config_ra::kFdbDirectoryRoom);
    WriteHostFile(ra / "CONFIG.RA", config);
  }
  Bytes rdx;
  for (const std::uint16_t entry : db.rdx) {
    // Grows by two bytes first, because PutU16 is given a position inside the buffer.
    rdx.resize(rdx.size() + 2);
    PutU16(rdx, rdx.size() - 2, entry);
  }
  WriteHostFile(ra / "FILES.RDX", rdx);
  // Made here so that both directories exist even when no area writes a file into them.
  fs::create_directories(db.host_dir / "HDR");
  fs::create_directories(db.host_dir / "TXT");
  for (const FdbAreaSpec& area : db.areas) {
    Bytes headers;
    Bytes text;
    for (const FdbRecordSpec& record : area.records) {
      const Bytes description = FdbDescriptionBytes(record);
      // The text's size before this description is added is the description's offset, so the
      // header must come first. If the first description takes 5 bytes, the records point to 0 and
      // 5. A kNone record adds no bytes and leaves the next offset as it was.
      headers += FdbHeaderRecord(record, record.description == FdbDescription::kNone
                                             ? fdb_hdr::kNoDescription
                                             : static_cast<std::uint32_t>(text.size()));
      text += description;
    }
    if (area.has_hdr) WriteHostFile(area.hdr, headers);
    // Only the writing is skipped: the headers of an area without a TXT file still carry the
    // offsets its descriptions would have had.
    if (area.has_txt) WriteHostFile(area.txt, text);
  }
}

}  // namespace sample_bbs
