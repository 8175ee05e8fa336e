/*
 * Checks how CONFIG.RA's log name field and FILES.RA's records are turned into a log file name and
 * a table of areas, using byte buffers in place of files. The helpers build a field or record with
 * length bytes and little-endian numbers at fixed offsets. AreaFromRecord then decides whether a
 * record is an area at all, and AddArea whether the table has room and the caller may see it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "door/ra_data.h"
#include "machine/dos/error.h"

namespace door {
namespace {

// A length_byte of -1 means the true length of the name; another value lets a case claim more or
// less text than there is. The name must fit behind the length byte.
std::vector<std::uint8_t> LogNameField(std::string_view name, int length_byte = -1) {
  std::vector<std::uint8_t> field(kLogNameFieldSize, 0);
  field[0] = static_cast<std::uint8_t>(length_byte < 0 ? name.size() : length_byte);
  std::copy(name.begin(), name.end(), field.begin() + 1);
  return field;
}

TEST(LogFileName, NodeNumberAndCase) {
  struct Case {
    const char* label;
    std::vector<std::uint8_t> field;
    const char* node;
    std::string expected;
  };
  // A name containing a slash is a host path and keeps its case; others are upper-cased. The node
  // is handled as text: "0" switches the log off, while "00" does not and goes into the name as it
  // is. A length byte of 255 is cut to the 167 characters the field can hold.
  const Case cases[] = {
      {"*N replaced", LogNameField("C:\\RA\\RA*N.LOG"), "2", "C:\\RA\\RA2.LOG"},
      {"lower-case *n, upper-cased first", LogNameField("c:\\ra\\ra*n.log"), "2",
       "C:\\RA\\RA2.LOG"},
      {"only the first *N", LogNameField("C:\\L*N\\RA*N.LOG"), "12", "C:\\L12\\RA*N.LOG"},
      {"a host path keeps its case", LogNameField("/var/log/BBS/ra*n.log"), "3",
       "/var/log/BBS/ra3.log"},
      {"a relative host path too", LogNameField("logs/Node*N.log"), "3", "logs/Node3.log"},
      {"trailing blanks go", LogNameField("C:\\RA\\RA.LOG   "), "2", "C:\\RA\\RA.LOG"},
      {"node 0 is never logged", LogNameField("C:\\RA\\RA.LOG"), "0", ""},
      {"node 00 is", LogNameField("C:\\RA\\RA*N.LOG"), "00", "C:\\RA\\RA00.LOG"},
      {"empty field", LogNameField(""), "1", ""},
      {"length byte beyond the field", LogNameField(std::string(167, 'X'), 255), "1",
       std::string(167, 'X')},
      {"length byte shorter than the text", LogNameField("C:\\RA.LOGXYZ", 9), "1", "C:\\RA.LOG"},
      {"file ends before the field", {}, "1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(LogFileNameFromField(c.field, c.node), c.expected);
  }
}

// A FILES.RA record with the fields the door reads; 0xEE elsewhere.
std::vector<std::uint8_t> FilesRaRecord(std::string_view name, std::string_view path,
                                        std::uint16_t list_level = 0,
                                        std::uint16_t download_level = 0) {
  // The filler makes a read from a wrong offset visible: two such bytes would give a level of
  // EEEEh instead of 0.
  std::vector<std::uint8_t> record(kFilesRaRecordSize, 0xEE);
  record[4] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), record.begin() + 5);
  record[46] = static_cast<std::uint8_t>(path.size());
  std::copy(path.begin(), path.end(), record.begin() + 47);
  // Both levels are stored low byte first, the download level at 128 and the list level at 138.
  record[128] = download_level & 0xFF;
  record[129] = download_level >> 8;
  record[138] = list_level & 0xFF;
  record[139] = list_level >> 8;
  return record;
}

// Pads the text with blanks to the column's width, the form in which an Area keeps its name and
// path.
std::string Column(std::string text) {
  text.resize(kAreaColumnWidth, ' ');
  return text;
}

TEST(AreaRecord, ColumnsOfADefinedArea) {
  // 300 needs both bytes of its level, so a read of the low byte alone would give 44.
  const std::optional<Area> area = AreaFromRecord(FilesRaRecord("Utilities  ", "C:\\FILES\\UTIL  ", 300, 65535), 7);
  ASSERT_TRUE(area.has_value());
  EXPECT_EQ(area->number, 7);
  EXPECT_EQ(area->name, Column("Utilities"));
  EXPECT_EQ(area->path, Column("C:\\FILES\\UTIL\\"));  // "\" added after the blanks go
  EXPECT_EQ(area->list_level, 300);
  EXPECT_EQ(area->download_level, 65535);              // unsigned
}

TEST(AreaRecord, PathColumn) {
  struct Case {
    const char* label;
    std::string path;
    std::string column;
  };
  // Holds 39 characters despite its name: the closing backslash, or one more letter, then fills
  // the 40 of the column exactly.
  const std::string forty(39, 'P');
  const Case cases[] = {
      {"trailing \\ kept", "C:\\FILES\\", Column("C:\\FILES\\")},
      {"trailing \\ added", "C:\\FILES", Column("C:\\FILES\\")},
      {"39 characters get their \\", forty, forty + "\\"},
      {"40 characters get no \\", forty + "Q", forty + "Q"},
      {"longer paths are cut at 40", forty + "QRSTU", forty + "Q"},
      {"only blanks", "   ", Column("\\")},
  };
  // A path of blanks only still has a length of 3, so the record counts as defined and its path is
  // reduced to the backslash.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<Area> area = AreaFromRecord(FilesRaRecord("Name", c.path), 1);
    ASSERT_TRUE(area.has_value());
    EXPECT_EQ(area->path, c.column);
  }
}

// A length byte of 0 in either field is enough to make the record undefined.
TEST(AreaRecord, UndefinedWithoutNameOrPath) {
  EXPECT_FALSE(AreaFromRecord(FilesRaRecord("", "C:\\FILES"), 1).has_value());
  EXPECT_FALSE(AreaFromRecord(FilesRaRecord("Name", ""), 1).has_value());
  EXPECT_TRUE(AreaFromRecord(FilesRaRecord("Name", "C:\\FILES"), 1).has_value());
}

TEST(AreaRecord, LengthBytesNeverReachBeyondTheRecord) {
  std::vector<std::uint8_t> record = FilesRaRecord("Name", "C:\\X");
  record[46] = 255;  // path would run 88 bytes past the record's end
  const std::optional<Area> area = AreaFromRecord(record, 1);
  ASSERT_TRUE(area.has_value());
  EXPECT_EQ(area->path.size(), kAreaColumnWidth);

  // A last record cut short: the levels beyond its end read as 0.
  record = FilesRaRecord("Name", "C:\\X", 500, 500);
  // 100 bytes keep the name and the start of the path field but not the levels at 128 and 138, so
  // the 500 stored there is gone.
  record.resize(100);
  const std::optional<Area> short_area = AreaFromRecord(record, 1);
  ASSERT_TRUE(short_area.has_value());
  EXPECT_EQ(short_area->list_level, 0);
}

// Half a record, 84 of 168 bytes, rounds up: 504 + 84 bytes give 4 records, 504 + 83 give 3, and
// 83 bytes alone give none.
TEST(AreaRecord, RecordCountIsRounded) {
  EXPECT_EQ(FilesRaRecordCount(0), 0u);
  EXPECT_EQ(FilesRaRecordCount(168 * 3), 3u);
  EXPECT_EQ(FilesRaRecordCount(168 * 3 + 83), 3u);
  EXPECT_EQ(FilesRaRecordCount(168 * 3 + 84), 4u);
  EXPECT_EQ(FilesRaRecordCount(83), 0u);
}

// The level is 32 bits wide because 65535 does not fit in a signed 16-bit number; the area number
// does with 16.
Area AreaWithLevel(std::int32_t level, std::int16_t number = 1) {
  Area area;
  area.number = number;
  area.list_level = level;
  return area;
}

// An area is listed when its level is at most the caller's, so 100 against 100 stays and 101 goes.
TEST(AreaTable, ListLevelAgainstSecurityLevel) {
  std::vector<Area> areas;
  AddArea(areas, AreaWithLevel(100, 1), 100);
  AddArea(areas, AreaWithLevel(101, 2), 100);
  AddArea(areas, AreaWithLevel(0, 3), 100);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].number, 1);
  EXPECT_EQ(areas[1].number, 3);  // takes the dropped area's slot

  std::vector<Area> sysop;
  AddArea(sysop, AreaWithLevel(65535), 65535);
  EXPECT_EQ(sysop.size(), 1u);
}

TEST(AreaTable, FullTableFailsWithNineEvenForAnAreaTheCallerWouldNotSee) {
  // Filled with blank areas to one below the limit, so that the next AddArea takes the last free
  // slot.
  std::vector<Area> areas(kMaxAreas - 1);
  AddArea(areas, AreaWithLevel(0), 10);
  EXPECT_EQ(areas.size(), static_cast<std::size_t>(kMaxAreas));
  try {
    // Level 65535 is above the caller's 10. The failure shows that the table's room is checked
    // before the level.
    AddArea(areas, AreaWithLevel(65535), 10);
    FAIL() << "no failure";
  } catch (const machine::DosFailure& failure) {
    EXPECT_EQ(failure.number(), 9);
  }
}

}  // namespace
}  // namespace door
