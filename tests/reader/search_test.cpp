// Search and the date filter over a small packet.
#include "reader/search.h"

#include <gtest/gtest.h>

#include "tests/reader/reader_fixture.h"

namespace {

using reader::FileList;

TEST(SearchFiles, NamesAndEveryDescriptionLineInAnyCase) {
  const reader::Packet packet = reader_test::OpenSmallPacket();
  struct Case {
    const char* text;  // CP437
    FileList hits;
  };
  const Case cases[] = {
      {"list", {1, 2}},          // a name, and a second description line
      {"TETRIS.zip", {3}},       // a whole name
      {".zip", {1, 3}},          // across areas, in area order
      {"falling BLOCKS", {3}},
      {"\x8E" "RCHIVES", {2}},   // CP437 capital A-umlaut finds the small one
      {"archives", {}},          // an accented letter is no plain one
      {"zz", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reader::SearchFiles(packet, c.text), c.hits) << c.text;
  }
}

TEST(ListFiles, ByAreaAndByDate) {
  const reader::Packet packet = reader_test::OpenSmallPacket();
  EXPECT_EQ(reader::ListFiles(packet, 0), (FileList{1, 2, 3}));
  EXPECT_EQ(reader::ListFiles(packet, 1), (FileList{1, 2}));
  EXPECT_EQ(reader::ListFiles(packet, 2), FileList{});
  // 2024-03-05 and -06, 2023-01-09: the date itself is in, the day before out.
  const std::uint16_t march_5 = (44 << 9) | (3 << 5) | 5;
  EXPECT_EQ(reader::ListFiles(packet, 0, march_5), (FileList{1, 3}));
  EXPECT_EQ(reader::ListFiles(packet, 0, march_5 + 1), (FileList{3}));
  EXPECT_EQ(reader::ListFiles(packet, 1, march_5 + 1), FileList{});
}

}  // namespace
