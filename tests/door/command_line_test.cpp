#include <gtest/gtest.h>

#include "door/command_line.h"

namespace door {
namespace {

TEST(CommandTail, SplitsNodeDirectoryNumberAndSwitch) {
  struct Case {
    const char* tail;
    bool usage;
    const char* node_directory;
    const char* node_number;
    bool automatic;
  };
  const Case cases[] = {
      {"c:\\ra\\node1 2 /a", false, "C:\\RA\\NODE1\\", "2", true},
      // Once "/A" is cut out the text starts with a blank: the first word is empty.
      {"/a c:\\ra 2", false, "\\", "C:\\RA 2", true},
      {"c:\\ra\\node1", true, "", "", false},
      // No blank is left once "/A" is cut out.
      {"c:\\ra\\node1 /a", true, "", "", false},
      {"c:\\ra\\node1 0", false, "C:\\RA\\NODE1\\", "0", false},
      {"c:\\ra\\node1 00", false, "C:\\RA\\NODE1\\", "00", false},
      {"", true, "", "", false},
      {"   ", true, "", "", false},
      // A lone switch is no switch but too short a command line.
      {"/a", true, "", "", false},
      {"  c:\\ra\\node1\\   3   ", false, "C:\\RA\\NODE1\\", "3", false},
      {"c:\\ra\\node1 3 extra words", false, "C:\\RA\\NODE1\\", "3 EXTRA WORDS", false},
      // Only the first "/A" is cut.
      {"x /a 2 /a", false, "X\\", "2 /A", true},
      {"x 2/a", false, "X\\", "2", true},
      {"/tmp/bbs/node1 1", false, "/TMP/BBS/NODE1\\", "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("tail \"") + c.tail + "\"");
    const std::optional<CommandLine> result = ParseCommandTail(c.tail);
    if (c.usage) {
      EXPECT_FALSE(result.has_value());
      continue;
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->node_directory, c.node_directory);
    EXPECT_EQ(result->node_number, c.node_number);
    EXPECT_EQ(result->automatic, c.automatic);
  }
}

}  // namespace
}  // namespace door
