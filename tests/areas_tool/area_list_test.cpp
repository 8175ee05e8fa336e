/*
 * Pins down how ParseAreaList reads area lines and how AreaNameBytes converts names, using text in
 * memory only. Two tables cover accepted and refused lines one at a time, a longer list checks
 * that good and bad lines can stand together, and the last test joins the name conversion to the
 * parser's length limit.
 */
#include "areas_tool/area_list.h"

#include <gtest/gtest.h>

namespace areas_tool {
namespace {

TEST(AreaList, LinesThatNameAnArea) {
  struct Case {
    const char* line;
    const char* name;
    const char* path;
    std::uint16_t list_level;
    std::uint16_t download_level;
  };
  // Levels left out read as 0, and blanks around the fields are dropped. A final slash is removed
  // from a path except for the root, where it is the whole path. 65535 is the largest value the
  // 16-bit level fields hold.
  const Case cases[] = {
      {"Utilities = /srv/files/utils", "Utilities", "/srv/files/utils", 0, 0},
      {"  Games=C:\\FILES\\GAMES , 10", "Games", "C:\\FILES\\GAMES", 10, 0},
      {"Sysop only = /srv/sysop/, 100, 65535", "Sysop only", "/srv/sysop", 100, 65535},
      {"Root = /", "Root", "/", 0, 0},
      {"A = b = c", "A", "b = c", 0, 0},  // the first "=" ends the name
      {"Win line end = /srv/w\r", "Win line end", "/srv/w", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const AreaList list = ParseAreaList(c.line);
    // The message is evaluated only on failure, so front() is not called on an empty list. The
    // size check after it guards areas[0].
    ASSERT_TRUE(list.errors.empty()) << list.errors.front().message;
    ASSERT_EQ(list.areas.size(), 1u);
    EXPECT_EQ(list.areas[0].name, c.name);
    EXPECT_EQ(list.areas[0].path, c.path);
    EXPECT_EQ(list.areas[0].list_level, c.list_level);
    EXPECT_EQ(list.areas[0].download_level, c.download_level);
  }
}

TEST(AreaList, LinesThatAreRefused) {
  // One character over the limit of 40; the checks after the loop show that exactly 40 and 39
  // still pass.
  const std::string name_41(41, 'n');
  const std::string path_39 = "/" + std::string(38, 'p');  // the door's column: 39 and its "\"
  const std::string path_40 = path_39 + "p";
  struct Case {
    std::string line;
    const char* message_part;
  };
  // A comma with nothing after it is an empty level and is refused, whereas leaving out the comma
  // too means level 0. 65536 is the first value past 16 bits.
  const Case cases[] = {
      {"just words", "no \"=\""},
      {" = /srv/x", "no name"},
      {"Empty =", "no directory"},
      {"Empty = , 5", "no directory"},
      {name_41 + " = /srv/x", "name is longer than 40"},
      {"Long = " + path_40, "longer than 39"},
      {"Level = /srv/x, ten", "\"ten\""},
      {"Level = /srv/x, 65536", "\"65536\""},
      {"Level = /srv/x, -1", "\"-1\""},
      {"Level = /srv/x, ", "\"\""},
      {"Fields = /srv/x, 1, 2, 3", "more than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const AreaList list = ParseAreaList(c.line);
    EXPECT_TRUE(list.areas.empty());
    ASSERT_EQ(list.errors.size(), 1u);
    // Only a part of the message is compared, so the rest of its wording may change without
    // breaking the test.
    EXPECT_NE(list.errors[0].message.find(c.message_part), std::string::npos) << list.errors[0].message;
  }
  EXPECT_TRUE(ParseAreaList("Fits = " + path_39).errors.empty());
  EXPECT_TRUE(ParseAreaList(std::string(40, 'n') + " = /x").errors.empty());
}

TEST(AreaList, CommentsAndBlankLinesKeepLineNumbersForErrors) {
  const AreaList list = ParseAreaList(
      "; the BBS's areas\n"
      "\n"
      "# old style comment\n"
      "Utilities = /srv/utils\r\n"
      "broken line\n"
      "Games = /srv/games, 5, 20");
  ASSERT_EQ(list.areas.size(), 2u);
  EXPECT_EQ(list.areas[0].name, "Utilities");
  EXPECT_EQ(list.areas[0].line_number, 4);
  EXPECT_EQ(list.areas[1].name, "Games");
  EXPECT_EQ(list.areas[1].download_level, 20);
  ASSERT_EQ(list.errors.size(), 1u);
  EXPECT_EQ(list.errors[0].line_number, 5);
}

TEST(AreaList, NamesInUtf8AreStoredInCodePage437) {
  struct Case {
    const char* label;
    std::string name;
    std::string bytes;
  };
  // Text is converted only if all of it is valid UTF-8; otherwise its bytes stay unchanged. The
  // euro sign's three bytes become a single "?".
  const Case cases[] = {
      {"ASCII", "Utilities", "Utilities"},
      {"UTF-8", "Caf\xC3\xA9 \xC3\x91o\xC3\xB1o", "Caf\x82 \xA5o\xA4o"},
      {"a character CP437 lacks", "Euro \xE2\x82\xAC", "Euro ?"},
      {"CP437 already (no UTF-8)", "Caf\x82", "Caf\x82"},
      {"cut-off UTF-8 is taken as CP437", "Caf\xC3", "Caf\xC3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(AreaNameBytes(c.name), c.bytes);
  }
  // The column counts characters as the door stores them: 40 two-byte
  // letters fit.
  std::string forty;
  // The name is 80 bytes long here but 40 once converted, so a limit applied to the UTF-8 bytes
  // would refuse it.
  for (int i = 0; i < 40; ++i) forty += "\xC3\xA9";
  const AreaList list = ParseAreaList(forty + " = /x");
  ASSERT_TRUE(list.errors.empty());
  EXPECT_EQ(list.areas[0].name, std::string(40, '\x82'));
}

}  // namespace
}  // namespace areas_tool
