#include "areas_tool/pcboard_list.h"

#include <gtest/gtest.h>

namespace areas_tool {
namespace {

// Lines shaped as PCBoard's DIR lists have them, and what each becomes.
TEST(PcboardList, LinesIntoRemoteAccessLines) {
  struct Case {
    const char* line;
    const char* converted;
  };
  const Case cases[] = {
      {"TELIX.ZIP     312345  03-15-94  Telix 3.22, the terminal",
       "TELIX.ZIP    Telix 3.22, the terminal"},
      {"                               | with its script compiler",
       "            +with its script compiler"},
      {"                               |  indented", "            + indented"},
      {"PKZ204G.EXE   202574  02-01-1993  PKZIP 2.04g", "PKZ204G.EXE  PKZIP 2.04g"},
      {"NODESC.TXT        10  01-01-95", "NODESC.TXT"},
      // Not of that shape: as they are.
      {"---------------- Communications ----------------", "---------------- Communications ----------------"},
      {"TELIX.ZIP    Already in RemoteAccess's columns", "TELIX.ZIP    Already in RemoteAccess's columns"},
      {"SIZE.ZIP      12k  03-15-94  Size not a number", "SIZE.ZIP      12k  03-15-94  Size not a number"},
      {"A LONG NAME.ZIP 1 03-15-94 x", "A LONG NAME.ZIP 1 03-15-94 x"},
  };
  std::string list;
  std::string expected;
  for (const Case& c : cases) {
    list += c.line + std::string("\r\n");
    expected += c.converted + std::string("\r\n");
  }
  EXPECT_TRUE(HasPcboardLines(list));
  EXPECT_EQ(PcboardToRemoteAccess(list), expected);
  // Once converted there is nothing more to convert.
  EXPECT_FALSE(HasPcboardLines(expected));
  EXPECT_EQ(PcboardToRemoteAccess(expected), expected);
  // A "|" line after a line that is no PCBoard entry stays as it is.
  EXPECT_EQ(PcboardToRemoteAccess("Header\n   | bar\n"), "Header\n   | bar\n");
}

// The DIR example of PCBoard's own notes on its lists (DIR.DOC, 1991), with
// a "|" in column 1, which PCBoard and TBBS take as well ("the first
// non-blank character"), and a header indented under an entry: a text line
// RemoteAccess would read as going on with the entry is set apart by an
// empty line, so no header lands in a file's description.
TEST(PcboardList, AnEntryEndsWherePcboardEndsIt) {
  const std::string list =
      "PCBDEMO4.ZIP   330754  11-22-91  PCBoard 14.5a Demo Disk #4\r\n"
      "      PCBoard VROOM Overlay Size Adjustment\r\n"
      "OVLSIZE.ZIP      7986  11-25-91  Use to adjust the size of the overlay buf\r\n"
      "                               | in the VROOM OVERLAY version of PCBoard v\r\n"
      "|or v14.5a.\r\n"
      "+----------------+\r\n";
  EXPECT_EQ(PcboardToRemoteAccess(list),
            "PCBDEMO4.ZIP PCBoard 14.5a Demo Disk #4\r\n"
            "\r\n"
            "      PCBoard VROOM Overlay Size Adjustment\r\n"
            "OVLSIZE.ZIP  Use to adjust the size of the overlay buf\r\n"
            "            +in the VROOM OVERLAY version of PCBoard v\r\n"
            "            +or v14.5a.\r\n"
            "\r\n"
            "+----------------+\r\n");
}

}  // namespace
}  // namespace areas_tool
