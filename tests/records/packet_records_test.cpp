// The record builders against the layouts written out by hand, for every
// text length around the field's size (the copies go in pieces whose sizes
// depend on the length); the readers and checks against the builders.
#include "records/packet_records.h"

#include <gtest/gtest.h>

#include <string>

namespace records {
namespace {

std::string bytes_of(std::span<const std::uint8_t> record) {
  return std::string(record.begin(), record.end());
}

TEST(PacketRecords, DescRecordForEveryLength) {
  for (std::size_t length = 0; length <= 100; ++length) {
    SCOPED_TRACE(length);
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
      text += i % 7 == 3 ? '\t' : static_cast<char>('A' + i % 26);
    const std::size_t kept = std::min<std::size_t>(length, 79);
    std::string stored = text.substr(0, kept);
    for (char& c : stored) c = c == '\t' ? ' ' : c;
    for (const DescFill fill : {DescFill::kZeros, DescFill::kSpaces}) {
      const std::string expected = std::string(1, static_cast<char>(kept)) + stored +
                                   std::string(79 - kept, fill == DescFill::kZeros ? '\0' : ' ');
      EXPECT_EQ(bytes_of(DescRecord(text, fill)), expected);
    }
  }
}

TEST(PacketRecords, FilesRecordKeepsTheNameAsItIs) {
  for (std::size_t length = 0; length <= 14; ++length) {
    SCOPED_TRACE(length);
    const std::string name = std::string("AB\tDEFGH.ZIPXYZ").substr(0, length);
    std::string expected = name.substr(0, 12);
    expected.resize(13, '\0');
    expected += std::string("\x04\x03\x02\x01", 4) + "\x65\x22" + std::string("\x07\0\0\0", 4) +
                std::string("\x02\0\0\0", 4) + "\x2C\x01";
    EXPECT_EQ(bytes_of(FilesRecord({name, 0x01020304, 0x2265, 7, 2, 300})), expected);
  }
}

// What the door writes, the reader's side reads back field for field.
TEST(PacketRecords, ReadersGiveBackWhatTheBuildersWrote) {
  areas_dat::Record area = AreaRecord("Games   ", true);
  SetAreaCounters(area, 70000, 3);
  EXPECT_EQ(AreaRecordProblem(area), "");
  const AreaFields fields = ReadAreaRecord(area);
  EXPECT_EQ(fields.name, "Games");
  EXPECT_EQ(fields.first_record, 70000u);
  EXPECT_EQ(fields.entry_count, 3u);
  EXPECT_TRUE(fields.selected);
  EXPECT_EQ(HeaderText(AreasHeaderRecord("Star-Base-BBS  ")), "Star-Base-BBS");

  const files_dat::Record file = FilesRecord({"ABCDEFGH.ZIP", 0x01020304, 0x2265, 7, 2, 300});
  EXPECT_EQ(FilesRecordProblem(file), "");
  const FilesFields entry = ReadFilesRecord(file);
  EXPECT_EQ(entry.name, "ABCDEFGH.ZIP");
  EXPECT_EQ(entry.size, 0x01020304u);
  EXPECT_EQ(entry.date, 0x2265);
  EXPECT_EQ(entry.first_desc, 7u);
  EXPECT_EQ(entry.desc_count, 2u);
  EXPECT_EQ(entry.area, 300);

  for (const DescFill fill : {DescFill::kZeros, DescFill::kSpaces}) {
    const desc_dat::Record line = DescRecord("Falling blocks", fill);
    EXPECT_EQ(DescRecordProblem(line), "");
    EXPECT_EQ(DescText(line), "Falling blocks");
  }
}

// Records the door never writes: each check names what is wrong, and the
// readers stay inside the record all the same.
TEST(PacketRecords, ChecksNameWhatNoWriterMakes) {
  areas_dat::Record header{};
  header[0] = 255;
  EXPECT_EQ(HeaderRecordProblem(header), "text length 255 runs past its field of 254 bytes");
  EXPECT_EQ(HeaderText(header).size(), 254u);

  areas_dat::Record area{};
  area[0] = 245;
  EXPECT_EQ(AreaRecordProblem(area), "");
  area[0] = 246;
  EXPECT_EQ(AreaRecordProblem(area), "text length 246 runs past its field of 245 bytes");
  EXPECT_EQ(ReadAreaRecord(area).name.size(), 245u);

  files_dat::Record file;
  file.fill('A');
  EXPECT_EQ(FilesRecordProblem(file), "file name without its closing zero byte");
  EXPECT_EQ(ReadFilesRecord(file).name.size(), 13u);

  desc_dat::Record line{};
  line[0] = 80;
  EXPECT_EQ(DescRecordProblem(line), "text length 80 runs past its field of 79 bytes");
  EXPECT_EQ(DescText(line).size(), 79u);
}

}  // namespace
}  // namespace records
