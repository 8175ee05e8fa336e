/*
 * Writes FILES.RA and CONFIG.RA images with the areas tool and decodes them with the door's own
 * functions, so the two sides cannot drift apart on record size, field offsets or padding.
 * Everything happens in memory: Bytes cuts the record or field out of the written string and the
 * door's reader gets that view.
 */
#include "areas_tool/ra_files.h"

#include <gtest/gtest.h>

#include <span>

#include "door/ra_data.h"
#include "door/text.h"

namespace areas_tool {
namespace {

// The span only points into text, which must outlive it, and offset plus size must lie within it.
// A temporary string will do as long as the span is used in the same full expression.
std::span<const std::uint8_t> Bytes(const std::string& text, std::size_t offset, std::size_t size) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()) + offset, size};
}

// The door's own FILES.RA and CONFIG.RA readers take back what the tool wrote.
TEST(RaFiles, DoorReadsTheAreasBack) {
  const std::vector<AreaLine> areas = {
      {"Utilities", "/srv/files/utils", 0, 10, 1},
      {std::string(40, 'N'), "C:\\FILES\\GAMES\\", 65535, 300, 2},
  };
  const std::string bytes = FilesRaBytes(areas);
  ASSERT_EQ(bytes.size(), 2 * door::kFilesRaRecordSize);
  for (std::size_t j = 0; j < areas.size(); ++j) {
    SCOPED_TRACE(areas[j].name);
    // The area number is passed in from the record's position, counted from 1, so the first record
    // is area 1.
    const auto area = door::AreaFromRecord(
        Bytes(bytes, j * door::kFilesRaRecordSize, door::kFilesRaRecordSize), static_cast<int>(j + 1));
    ASSERT_TRUE(area.has_value());
    EXPECT_EQ(area->number, static_cast<int>(j + 1));
    EXPECT_EQ(door::TrimTrailingBlanks(area->name), areas[j].name);
    // A path without a closing backslash gets one when written, even a Unix path:
    // "/srv/files/utils" reads back as "/srv/files/utils\".
    const std::string path = areas[j].path.ends_with('\\') ? areas[j].path : areas[j].path + "\\";
    EXPECT_EQ(door::TrimTrailingBlanks(area->path), path);
    EXPECT_EQ(area->list_level, areas[j].list_level);
    EXPECT_EQ(area->download_level, areas[j].download_level);
  }
}

TEST(RaFiles, DoorReadsTheLogNameBack) {
  const std::string config = ConfigRaBytes("/var/log/bbs/quiv*n.log");
  EXPECT_EQ(door::LogFileNameFromField(Bytes(config, door::kLogNameOffset, door::kLogNameFieldSize), "2"),
            "/var/log/bbs/quiv2.log");
  EXPECT_EQ(door::LogFileNameFromField(
                Bytes(ConfigRaBytes(""), door::kLogNameOffset, door::kLogNameFieldSize), "2"),
            "");
  EXPECT_THROW(ConfigRaBytes(std::string(168, 'x')), std::invalid_argument);
}

}  // namespace
}  // namespace areas_tool
