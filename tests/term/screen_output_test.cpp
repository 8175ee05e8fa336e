/*
 * Tests the output that goes to two screens at once: escape sequences for the caller, and cells,
 * cursor and colours on the local PC screen. Most cases print with PrintAt, then compare the bytes
 * that went out with what the local screen holds. The two can differ, since the codes are sent as
 * given while the local side translates them to the PC palette. Position and colours carry over
 * from one call to the next, so some tests set them first to have a known start.
 */
#include <gtest/gtest.h>

#include <string>

#include "term/screen_output.h"
#include "tests/term/term_fixture.h"

namespace {

using quiv_test::TermMachine;

// Row and column are resolved separately, with 0 standing for the cursor's own place in some
// cases. With a row given, column 0 is sent as 0, but the local text starts at column 1.
TEST(PrintAt, SendsPositionColoursAndTextAsOneString) {
  struct Case {
    const char* label;
    std::string text;
    int row, column, bold, foreground, background;
    std::string bytes;
    int local_row, local_column;  // where the text starts locally
  } cases[] = {
      {"the selection title", " Select the areas to include in the Packet: ", 2, 18, 1, 37, 40,
       "\x1b[2;18H\x1b[1;37;40m Select the areas to include in the Packet: ", 2, 18},
      {"row 0, column 0: where the cursor stands", "x", 0, 0, 1, 37, 44,
       "\x1b[7;13H\x1b[1;37;44mx", 7, 13},
      {"row 0 with a column: the cursor's row", "x", 0, 30, 0, 33, 44,
       "\x1b[7;30H\x1b[0;33;44mx", 7, 30},
      {"column 0 with a row: the caller gets 0", "x", 9, 0, 1, 30, 47,
       "\x1b[9;0H\x1b[1;30;47mx", 9, 1},
      {"an empty text still positions", "", 15, 26, 0, 30, 40, "\x1b[15;26H\x1b[0;30;40m", 15,
       26},
      {"CP437 bytes and odd colour numbers pass unchanged", "\xDA\xF0\xC4", 1, 70, 2, 39, 48,
       "\x1b[1;70H\x1b[2;39;48m\xDA\xF0\xC4", 1, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TermMachine t;
    // Gives the zeros something to resolve to: row 0 and column 0 become 7 and 13, and row 0 with
    // column 30 becomes 7 and 30.
    t.machine.screen().move_cursor(7, 13);
    term::PrintAt(t.terminal, c.text, c.row, c.column, c.bold, c.foreground, c.background);
    EXPECT_EQ(t.sent(), c.bytes);
    EXPECT_EQ(t.text_at(c.local_row, c.local_column, static_cast<int>(c.text.size())), c.text);
    EXPECT_EQ(t.machine.screen().cursor_row(), c.local_row);
    // The cursor ends right behind the text, so "x" at column 13 leaves it at 14, and an empty
    // text leaves it at the start.
    EXPECT_EQ(t.machine.screen().cursor_column(), c.local_column + static_cast<int>(c.text.size()));
  }
}

// "QU" starts at column 15 and leaves the cursor at 17. The zeros of the second call are sent as
// that position, so the caller's cursor is set explicitly and not trusted to be there.
TEST(PrintAt, ContinuesWhereThePreviousTextEnded) {
  TermMachine t;
  term::PrintAt(t.terminal, "QU", 4, 15, 1, 34, 44);
  term::PrintAt(t.terminal, "IV", 0, 0, 1, 37, 44);
  EXPECT_EQ(t.sent(), "\x1b[4;15H\x1b[1;34;44mQU\x1b[4;17H\x1b[1;37;44mIV");
  EXPECT_EQ(t.text_at(4, 15, 4), "QUIV");
}

// ANSI and the PC count colours in a different order: red is 31 but 4, blue is 34 but 1. Bold adds
// 8 to both colours, so 1;34;44 becomes 9 on 9. The exceptions are yellow, which is 14 either way,
// and a black background, which stays 0.
TEST(PrintAt, TranslatesAnsiColoursToThePcPalette) {
  struct Case {
    int bold, foreground, background;
    int local_foreground, local_background;
  } cases[] = {
      // bold 0: the dim colours, yellow as 14
      {0, 30, 40, 0, 0},   {0, 31, 41, 4, 4},   {0, 32, 42, 2, 2},   {0, 33, 43, 14, 14},
      {0, 34, 44, 1, 1},   {0, 35, 45, 5, 5},   {0, 36, 46, 3, 3},   {0, 37, 47, 7, 7},
      // bold 1: bright, but a black background stays black
      {1, 30, 40, 8, 0},   {1, 31, 41, 12, 12}, {1, 32, 42, 10, 10}, {1, 33, 43, 14, 14},
      {1, 34, 44, 9, 9},   {1, 35, 45, 13, 13}, {1, 36, 46, 11, 11}, {1, 37, 47, 15, 15},
      {0, 33, 44, 14, 1},  {1, 30, 47, 8, 15},  {0, 30, 47, 0, 7},
      {5, 37, 40, 15, 0},  // any non-zero flag is bold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bold << ";" << c.foreground << ";" << c.background);
    TermMachine t;
    term::PrintAt(t.terminal, "x", 3, 3, c.bold, c.foreground, c.background);
    EXPECT_EQ(t.machine.screen().foreground(), c.local_foreground);
    EXPECT_EQ(t.machine.screen().background(), c.local_background);
    EXPECT_EQ(t.machine.screen().character(3, 3), 'x');
    EXPECT_EQ(t.machine.screen().attribute(3, 3),
              quiv_test::Attribute(c.local_foreground, c.local_background));
  }
}

// Foreground and background are looked up independently, so one bad code does not spoil the other:
// 29 on 47 keeps the old 2 and still sets 15. The caller gets the codes as they were passed, known
// or not.
TEST(PrintAt, AnUnknownColourCodeKeepsThatColour) {
  struct Case {
    int foreground, background;
    int local_foreground, local_background;
  } cases[] = {
      {29, 47, 2, 15}, {38, 47, 2, 15}, {37, 39, 15, 4}, {37, 48, 15, 4},
      {44, 37, 2, 4},  // each code is matched in its own range only
      {0, 0, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.foreground << ";" << c.background);
    TermMachine t;
    // The empty text draws nothing but sets the local colours, so a kept colour can be told from a
    // default one.
    term::PrintAt(t.terminal, "", 1, 1, 0, 32, 41);  // 2 on 4
    term::PrintAt(t.terminal, "x", 1, 1, 1, c.foreground, c.background);
    EXPECT_EQ(t.machine.screen().foreground(), c.local_foreground);
    EXPECT_EQ(t.machine.screen().background(), c.local_background);
    EXPECT_EQ(t.sent(), "\x1b[1;1H\x1b[0;32;41m\x1b[1;1H\x1b[1;" + std::to_string(c.foreground) +
                            ";" + std::to_string(c.background) + "mx");
  }
}

TEST(ClearScreens, ResetsBothScreens) {
  TermMachine t;
  auto& screen = t.machine.screen();
  term::PrintAt(t.terminal, "old text", 10, 10, 1, 33, 44);
  screen.set_cursor_shape(false, 0, 7);
  // Taking the sent bytes also empties the record; without this call the comparison below would
  // include "old text".
  t.sent();
  term::ClearScreens(t.terminal);
  EXPECT_EQ(t.sent(), "\x1b[0;37;40m\x1b[2J");
  EXPECT_EQ(t.text_at(10, 10, 8), std::string(8, ' '));
  EXPECT_EQ(screen.attribute(10, 10), quiv_test::Attribute(7, 0));
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.background(), 0);
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_start_line(), 11);
  EXPECT_EQ(screen.cursor_end_line(), 12);
}

// Port base 0 keeps everything off the line while the local screen is drawn as usual.
// ClearLocalScreen gets the terminal that does have a line, so it shows that this call sends
// nothing of its own accord.
TEST(ScreenOutput, LocalModeSendsNothingButDrawsTheSame) {
  TermMachine t;
  term::Terminal local{t.machine, 0};
  term::ClearScreens(local);
  term::PrintAt(local, "Hello", 2, 3, 0, 33, 44);
  term::ClearLocalScreen(t.terminal);  // the caller's screen is not cleared
  term::PrintAt(local, "Hello", 2, 3, 0, 33, 44);
  EXPECT_EQ(t.sent(), "");
  EXPECT_EQ(t.text_at(2, 3, 5), "Hello");
  EXPECT_EQ(t.machine.screen().attribute(2, 3), quiv_test::Attribute(14, 1));
}

}  // namespace
