/*
 * Checks an 80-by-25 text screen held as character and attribute pairs, with rows and columns
 * counted from 1. Writing goes two ways: print puts text at the cursor in the current colours and
 * moves on, wrapping or scrolling as needed, while poke sets one cell directly and leaves cursor
 * and colours alone. The tests build their own buffer, drive it through these calls and read back
 * cells, raw memory, cursor or the change counter.
 */
#include "machine/console/screen_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using machine::ScreenBuffer;

// Reads along a single row without wrapping, so column + length - 1 must not pass 80; a cell off
// the screen would add a NUL byte to the text.
std::string RowText(const ScreenBuffer& screen, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) text += static_cast<char>(screen.character(row, c));
  return text;
}

TEST(ScreenBufferTest, StartsBlankGreyOnBlackWithTheNormalCursor) {
  const ScreenBuffer screen;
  EXPECT_EQ(screen.character(1, 1), ' ');
  EXPECT_EQ(screen.attribute(25, 80), 0x07);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_start_line(), 11);
  EXPECT_EQ(screen.cursor_end_line(), 12);
}

TEST(ScreenBufferTest, CellsAreLaidOutAsPcScreenMemory) {
  ScreenBuffer screen;
  screen.poke(24, 68, '[', 0x70);
  // A row takes 160 bytes, two for each of its 80 cells, and both coordinates start at 1. Row 24,
  // column 68 gives 23 * 160 + 67 * 2 = 3814 for the character, with its attribute at 3815.
  const std::size_t offset = (24 - 1) * 160 + (68 - 1) * 2;
  EXPECT_EQ(screen.memory()[offset], '[');
  EXPECT_EQ(screen.memory()[offset + 1], 0x70);
}

TEST(ScreenBufferTest, AttributeIsBackgroundHighNibbleForegroundLowWithBrightBackgroundInBit7) {
  struct Case {
    int foreground, background;
    std::uint8_t attribute;
  } cases[] = {{7, 0, 0x07}, {14, 1, 0x1E}, {8, 15, 0xF8}, {15, 12, 0xCF}, {0, 7, 0x70}};
  // The attribute is background * 16 + foreground: 14 on 1 gives 0x1E, and 8 on 15 gives 0xF8.
  // Colours 8 to 15 as background set bit 7, so they must not be masked down to three bits.
  for (const Case& c : cases) {
    ScreenBuffer screen;
    screen.set_colours(c.foreground, c.background);
    screen.print("x");
    EXPECT_EQ(screen.attribute(1, 1), c.attribute) << c.foreground << " on " << c.background;
    EXPECT_EQ(screen.foreground(), c.foreground);
    EXPECT_EQ(screen.background(), c.background);
  }
}

TEST(ScreenBufferTest, PrintWritesAtTheCursorAndWrapsAfterColumn80) {
  ScreenBuffer screen;
  screen.set_colours(14, 1);
  screen.move_cursor(3, 78);
  // A, B and C fill columns 78 to 80; D lands on row 4, column 1, which leaves the cursor at
  // column 2.
  screen.print("ABCD");
  EXPECT_EQ(RowText(screen, 3, 78, 3), "ABC");
  EXPECT_EQ(screen.character(4, 1), 'D');
  EXPECT_EQ(screen.attribute(4, 1), 0x1E);
  EXPECT_EQ(screen.cursor_row(), 4);
  EXPECT_EQ(screen.cursor_column(), 2);
}

TEST(ScreenBufferTest, ControlBytesAreGlyphsNotCursorMoves) {
  ScreenBuffer screen;
  screen.move_cursor(5, 10);
  screen.print(std::string("\r\n\b\x07\x1b", 5));
  EXPECT_EQ(RowText(screen, 5, 10, 5), std::string("\r\n\b\x07\x1b", 5));
  EXPECT_EQ(screen.cursor_column(), 15);
}

TEST(ScreenBufferTest, WritingTheLastCellScrollsTheWholeScreenUp) {
  ScreenBuffer screen;
  screen.print("top");
  screen.poke(25, 1, 'B', 0x70);  // the status bar scrolls along
  screen.set_colours(7, 1);
  screen.move_cursor(25, 80);
  // The scroll happens as soon as cell (25, 80) is filled, not when the next character arrives. Z
  // therefore ends up on row 24, "top" is gone from row 1, and the cursor waits at the start of
  // the fresh row 25.
  screen.print("Z");
  EXPECT_EQ(RowText(screen, 1, 1, 3), "   ");
  EXPECT_EQ(screen.character(24, 1), 'B');
  EXPECT_EQ(screen.attribute(24, 1), 0x70);
  EXPECT_EQ(screen.character(24, 80), 'Z');
  EXPECT_EQ(screen.character(25, 1), ' ');
  EXPECT_EQ(screen.attribute(25, 1), 0x17);  // the new row in the current colours
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenBufferTest, NewLineGoesToColumnOneOfTheNextRowAndScrollsAtTheBottom) {
  ScreenBuffer screen;
  screen.move_cursor(10, 40);
  screen.new_line();
  EXPECT_EQ(screen.cursor_row(), 11);
  EXPECT_EQ(screen.cursor_column(), 1);
  screen.move_cursor(25, 5);
  screen.print("last");
  screen.new_line();
  EXPECT_EQ(RowText(screen, 24, 5, 4), "last");
  EXPECT_EQ(screen.cursor_row(), 25);
}

TEST(ScreenBufferTest, PokeLeavesCursorAndColoursAndIgnoresCellsOffTheScreen) {
  ScreenBuffer screen;
  screen.set_colours(14, 1);
  screen.move_cursor(7, 9);
  screen.poke(24, 80, 'X', 0x70);
  // Columns are checked on their own: 23 * 160 + 80 * 2 is 3840, the offset of row 25, column 1,
  // so a check on the offset alone would overwrite that cell.
  screen.poke(24, 81, 'Y', 0x70);
  screen.poke(26, 1, 'Y', 0x70);
  screen.poke(0, 1, 'Y', 0x70);
  EXPECT_EQ(screen.character(24, 80), 'X');
  EXPECT_EQ(screen.character(25, 1), ' ');
  EXPECT_EQ(screen.character(24, 81), 0);
  EXPECT_EQ(screen.cursor_row(), 7);
  EXPECT_EQ(screen.cursor_column(), 9);
  EXPECT_EQ(screen.foreground(), 14);
  EXPECT_EQ(screen.background(), 1);
}

TEST(ScreenBufferTest, ClearBlanksInTheCurrentColoursAndHomesTheCursor) {
  ScreenBuffer screen;
  screen.print("text");
  screen.set_colours(7, 1);
  screen.move_cursor(12, 12);
  screen.clear();
  EXPECT_EQ(screen.character(1, 1), ' ');
  EXPECT_EQ(screen.attribute(1, 1), 0x17);
  EXPECT_EQ(screen.attribute(25, 80), 0x17);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenBufferTest, MoveCursorStaysOnTheScreen) {
  ScreenBuffer screen;
  // Row and column are clamped separately, each to its nearest edge.
  screen.move_cursor(30, 90);
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.cursor_column(), 80);
  screen.move_cursor(0, -3);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenBufferTest, GenerationGrowsWithEveryChange) {
  ScreenBuffer screen;
  std::uint64_t last = screen.generation();
  // Compares with the last generation seen and then moves that baseline, so it must be called once
  // after each change; a second call in a row reports false.
  const auto changed = [&] {
    const bool grew = screen.generation() > last;
    last = screen.generation();
    return grew;
  };
  screen.print("a");
  EXPECT_TRUE(changed()) << "print";
  screen.poke(24, 1, 'b', 0x70);
  EXPECT_TRUE(changed()) << "poke";
  screen.move_cursor(2, 2);
  EXPECT_TRUE(changed()) << "move_cursor";
  screen.set_cursor_shape(false, 11, 12);
  EXPECT_TRUE(changed()) << "set_cursor_shape";
  screen.clear();
  EXPECT_TRUE(changed()) << "clear";
  EXPECT_FALSE(changed()) << "no change";
}

}  // namespace
