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

}  // namespace
}  // namespace areas_tool
