// Tag records: the name as the door reads it back, and the record the reader
// builds for a file of the packet.
#include "records/tag_record.h"

#include <gtest/gtest.h>

#include <string>

namespace records {
namespace {

TEST(TagName, TakesTheCountedBytesUpToFourteen) {
  TagRecord record = MakeTagRecord("ABCDEFGHIJKL", 0x4E4D);  // area bytes "MN"
  record[0] = 5;
  EXPECT_EQ(TagName(record), "ABCDE");
  record[0] = 13;
  EXPECT_EQ(TagName(record), "ABCDEFGHIJKLM");
  record[0] = 200;
  EXPECT_EQ(TagName(record), "ABCDEFGHIJKLMN");
  EXPECT_EQ(TagAreaPosition(record), 0x4E4D);
}

TEST(MakeTagRecord, NameZeroFilledAreaLowByteFirst) {
  const TagRecord record = MakeTagRecord("GAME.ZIP", 300);
  EXPECT_EQ(std::string(record.begin(), record.end()),
            std::string("\x08GAME.ZIP\0\0\0\0\x2C\x01", 15));
  EXPECT_EQ(TagName(record), "GAME.ZIP");
  // A longer name cannot fit the field; it never runs into the area bytes.
  const TagRecord long_name = MakeTagRecord("ABCDEFGHIJKLMNOP", 7);
  EXPECT_EQ(long_name[0], 12);
  EXPECT_EQ(TagAreaPosition(long_name), 7);
}

}  // namespace
}  // namespace records
