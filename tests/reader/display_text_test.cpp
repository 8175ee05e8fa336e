// Description text as the screen shows it: indents, colour sequences, ASCII.
#include "reader/display_text.h"

#include <gtest/gtest.h>

namespace {

using reader::ColourRun;

TEST(DisplayText, ContinuationLinesLoseTheIndentTheyShare) {
  struct Case {
    std::vector<std::string_view> lines, shown;
  };
  // The smallest indent among the lines after the first is taken off those lines. An empty line
  // does not count as indent 0, or the box would keep its three spaces; "flush" does count, so
  // nothing is removed there.
  const Case cases[] = {
      {{"First", "   +--+", "   |  |", "", "   +--+"}, {"First", "+--+", "|  |", "", "+--+"}},
      {{"  First keeps its own", "    a", "      b"}, {"  First keeps its own", "a", "  b"}},
      {{"One line"}, {"One line"}},
      {{"First", "flush", "  indented"}, {"First", "flush", "  indented"}},
  };
  for (const Case& c : cases) EXPECT_EQ(reader::TrimmedIndents(c.lines), c.shown) << c.lines[1];
}

TEST(DisplayText, ColourSequencesBecomeRunsAndNoEscapeIsLeft) {
  // The two sequences before "on blue" add up to one run with both colours, and no empty run comes
  // between them. The erase sequence and the lone Esc at the end add nothing.
  const auto runs = reader::ColourRuns("plain \x1b[1;31mred\x1b[0m back\x1b[44m\x1b[33mon blue\x1b[K\x1b");
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, "plain ");
  EXPECT_EQ(runs[0].foreground, -1);
  EXPECT_EQ(runs[1].text, "red");
  EXPECT_EQ(runs[1].foreground, 1);
  EXPECT_TRUE(runs[1].bold);
  EXPECT_EQ(runs[2].text, " back");
  EXPECT_FALSE(runs[2].bold);
  EXPECT_EQ(runs[3].text, "on blue");
  EXPECT_EQ(runs[3].foreground, 3);
  EXPECT_EQ(runs[3].background, 4);
  EXPECT_EQ(reader::WithoutEscapes("a\x1b[1;3"), "a");  // cut short: none of it
  // The literal is split after \x1b because the 7 would otherwise be read as a hex digit.
  EXPECT_EQ(reader::WithoutEscapes("\x1b" "7saved\x1b[2Jcleared"), "savedcleared");
}

TEST(DisplayText, EveryCp437CharacterHasAnAsciiForm) {
  // Starts at 1, so the zero byte is not covered. A form may be longer than one character, as \xE1
  // gives "ss".
  for (int byte = 1; byte < 256; ++byte) {
    const std::string ascii = reader::Ascii(std::string(1, static_cast<char>(byte)));
    ASSERT_FALSE(ascii.empty()) << byte;
    for (const char c : ascii) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << byte;
  }
  EXPECT_EQ(reader::Ascii("\xC9\xCD\xBB \x84rger \xE1 Stra\xE1" "e \xB0\xDB"), "+=+ arger ss Strasse ##");
}

}  // namespace
