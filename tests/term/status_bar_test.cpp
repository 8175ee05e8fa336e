/*
 * Tests the two-row bar at the bottom of the local screen, rows 24 and 25: its two text layouts,
 * its blank and cleared states, and the function keys that switch between them. The expected rows
 * are built with Row from texts and their columns, and ExpectBar compares both rows and the
 * attribute of every cell. The last test runs the bar through WaitKey, since the function keys are
 * handled while a key is awaited, and checks that the rest of the screen and the line are left
 * alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "term/input.h"
#include "term/screen_output.h"
#include "term/status_bar.h"
#include "tests/term/term_fixture.h"

namespace {

using quiv_test::TermMachine;

// The expected rows in the tests below spell these values out, so a change here has to be made
// there too. Cases that need another value change a copy.
term::StatusValues Values() {
  term::StatusValues v;
  v.caller_name = "John Doe";
  v.location = "Springfield";
  v.baud_rate = "38400";
  v.security_level = "100";
  v.time_limit = "60";
  v.node_number = "1";
  v.voice_phone = "555-123-4567";
  v.data_phone = "555-765-4321";
  v.last_call_date = "01-02-2024";
  v.last_call_time = "12:34";
  v.times_called = "42";
  return v;
}

// An 80-column row: blanks with the given texts placed at their columns.
std::string Row(std::vector<std::pair<int, std::string>> pieces) {
  std::string row(80, ' ');
  for (const auto& [column, text] : pieces) {
    // Columns count from 1, so column 1 goes to index 0, and text past column 80 is cut. A later
    // piece overwrites an earlier one, so the order in the list matters.
    for (std::size_t i = 0; i < text.size() && column - 1 + i < 80; ++i) {
      row[column - 1 + i] = text[i];
    }
  }
  return row;
}

void ExpectBar(TermMachine& t, const std::string& row24, const std::string& row25,
               std::uint8_t attribute) {
  EXPECT_EQ(t.text_at(24, 1, 80), row24);
  EXPECT_EQ(t.text_at(25, 1, 80), row25);
  for (int row = 24; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // Stops at the first wrong cell, so that a wrong colour is not reported 160 times. It leaves
      // only this helper, and the calling test goes on.
      ASSERT_EQ(t.machine.screen().attribute(row, column), attribute) << row << "," << column;
    }
  }
}

// The level is padded to 7 characters and followed by a blank, so "Time:" keeps its column until a
// level is longer. The hint and the node are placed at fixed columns: "[NODE  12]" would run from
// 72 to 81, and its bracket is cut at 80.
TEST(StatusBar, MainLayout) {
  struct Case {
    const char* label;
    term::StatusValues values;
    std::string row24, row25;
  };
  term::StatusValues short_level = Values();
  short_level.security_level = "10";
  term::StatusValues long_level = Values();
  long_level.security_level = "12345678";
  term::StatusValues two_digit_node = Values();
  two_digit_node.node_number = "12";
  term::StatusValues long_first_line = Values();
  // The first line would reach column 69 and beyond; the hint, written over it from column 68 on,
  // has to stay readable.
  long_first_line.caller_name = "Bartholomew Maximilian Fitzgerald-Smythe";
  long_first_line.location = "Llanfairpwllgwyngyll";
  term::StatusValues empty;
  const Case cases[] = {
      {"typical", Values(), Row({{1, "John Doe of Springfield at 38400"}, {68, "[F9] for Help"}}),
       Row({{1, "Security: 100     Time: 60 mins"}, {72, "[NODE  1]"}})},
      {"level padded to 7", short_level, Row({{1, "John Doe of Springfield at 38400"}, {68, "[F9] for Help"}}),
       Row({{1, "Security: 10      Time: 60 mins"}, {72, "[NODE  1]"}})},
      {"level longer than 7", long_level, Row({{1, "John Doe of Springfield at 38400"}, {68, "[F9] for Help"}}),
       Row({{1, "Security: 12345678 Time: 60 mins"}, {72, "[NODE  1]"}})},
      {"two-digit node loses its bracket", two_digit_node,
       Row({{1, "John Doe of Springfield at 38400"}, {68, "[F9] for Help"}}),
       Row({{1, "Security: 100     Time: 60 mins"}, {72, "[NODE  12"}})},
      {"a long first line goes under the help hint", long_first_line,
       Row({{1, "Bartholomew Maximilian Fitzgerald-Smythe of Llanfairpwllgwyngyll at 3"},
            {68, "[F9] for Help"}}),
       Row({{1, "Security: 100     Time: 60 mins"}, {72, "[NODE  1]"}})},
      {"no values", empty, Row({{1, " of  at "}, {68, "[F9] for Help"}}),
       Row({{1, "Security:         Time:  mins"}, {72, "[NODE  ]"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TermMachine t;
    term::DrawStatusMain(t.machine.screen(), c.values);
    ExpectBar(t, c.row24, c.row25, 0x70);
  }
}

// The label takes 7 columns and the phone is padded to 15, so the second text starts at column 23.
// The long phone has 17 characters and moves it to column 25, with no blank between. An empty
// phone still takes its 15 columns.
TEST(StatusBar, PhonesLayout) {
  term::StatusValues long_phones = Values();
  long_phones.voice_phone = "+44-1234-567890-1";
  long_phones.data_phone = "";
  struct Case {
    const char* label;
    term::StatusValues values;
    std::string row24, row25;
  } cases[] = {
      {"both texts start at column 23", Values(),
       Row({{1, "Voice: 555-123-4567   Last call: 01-02-2024 on 12:34"}}),
       Row({{1, "Data:  555-765-4321   Times called: 42"}})},
      {"a long phone pushes its text on", long_phones,
       Row({{1, "Voice: +44-1234-567890-1Last call: 01-02-2024 on 12:34"}}),
       Row({{1, "Data:                 Times called: 42"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TermMachine t;
    term::DrawStatusPhones(t.machine.screen(), c.values);
    ExpectBar(t, c.row24, c.row25, 0x70);
  }
}

// The two calls differ only in colour: both leave blanks, but blanking keeps the bar's 70h, black
// on grey, while clearing goes back to 07h, grey on black.
TEST(StatusBar, BlankAndClear) {
  TermMachine t;
  term::DrawStatusMain(t.machine.screen(), Values());
  term::BlankStatusBar(t.machine.screen());
  ExpectBar(t, Row({}), Row({}), 0x70);
  term::ClearStatusBar(t.machine.screen());
  ExpectBar(t, Row({}), Row({}), 0x07);
}

// Only "abcd" fits in columns 77 to 80. The rest must not run on into the next row, which follows
// directly in screen memory.
TEST(StatusBar, PokeStatusTextCutsAtColumn80) {
  TermMachine t;
  term::PokeStatusText(t.machine.screen(), "abcdef", 0x1F, 3, 77);
  EXPECT_EQ(t.text_at(3, 77, 4), "abcd");
  EXPECT_EQ(t.machine.screen().attribute(3, 80), 0x1F);
  EXPECT_EQ(t.machine.screen().character(4, 1), ' ');
}

TEST(FunctionKeys, SwitchOnlyTheBarWhileAKeyIsAwaited) {
  TermMachine t;
  auto& screen = t.machine.screen();
  // The values are handed over here because the keys redraw the bar later, inside WaitKey, which
  // is given only the terminal.
  term::ArmFunctionKeys(t.machine, Values());
  term::ClearScreens(t.terminal);
  term::PrintAt(t.terminal, "Menu text", 10, 26, 1, 33, 44);
  term::DrawStatusMain(screen, Values());
  t.sent();
  const auto upper_rows = [&] {
    // Rows 1 to 23, everything above the bar: a row is 80 cells of 2 bytes, character and
    // attribute, so 160 bytes. Comparing the memory also catches a changed colour.
    return std::vector<std::uint8_t>(screen.memory().begin(),
                                     screen.memory().begin() + 23 * 160);
  };
  const std::vector<std::uint8_t> before = upper_rows();
  const int row = screen.cursor_row();
  const int column = screen.cursor_column();

  const std::string main24 = Row({{1, "John Doe of Springfield at 38400"}, {68, "[F9] for Help"}});
  const std::string main25 = Row({{1, "Security: 100     Time: 60 mins"}, {72, "[NODE  1]"}});
  const std::string phones24 = Row({{1, "Voice: 555-123-4567   Last call: 01-02-2024 on 12:34"}});
  const std::string phones25 = Row({{1, "Data:  555-765-4321   Times called: 42"}});
  // F1 and F2 draw the two layouts, F10 clears the bar, and the other keys blank it. F1 and F2
  // come up again in between, so that several of the blanking keys have a text to remove.
  struct Case {
    int key;
    std::string row24, row25;
    std::uint8_t attribute;
  } cases[] = {
      {2, phones24, phones25, 0x70}, {10, Row({}), Row({}), 0x07}, {1, main24, main25, 0x70},
      {3, Row({}), Row({}), 0x70},   {1, main24, main25, 0x70},    {4, Row({}), Row({}), 0x70},
      {5, Row({}), Row({}), 0x70},   {6, Row({}), Row({}), 0x70},  {7, Row({}), Row({}), 0x70},
      {8, Row({}), Row({}), 0x70},   {2, phones24, phones25, 0x70}, {9, Row({}), Row({}), 0x70},
      {11, Row({}), Row({}), 0x70},  {10, Row({}), Row({}), 0x07}, {12, Row({}), Row({}), 0x70},
  };
  for (const Case& c : cases) {
    t.console->function_key(c.key);
    // Runs only during the WaitKey below, right after its function key. It refers to an element of
    // `cases`, so that array has to live until the wait is over.
    t.console->check([&t, &c] {
      SCOPED_TRACE(::testing::Message() << "F" << c.key);
      ExpectBar(t, c.row24, c.row25, c.attribute);
    });
  }
  t.console->key("x");
  // None of the fifteen function keys is returned as a key; a single call works through them all
  // and ends with the "x".
  EXPECT_EQ(term::WaitKey(t.terminal), "X");
  EXPECT_EQ(t.console->steps_left(), 0u);
  EXPECT_EQ(upper_rows(), before);
  EXPECT_EQ(screen.cursor_row(), row);
  EXPECT_EQ(screen.cursor_column(), column);
  // Redrawing the bar uses other colours, yet the current ones are still those of "Menu text", so
  // a later PrintAt that relies on them or on the cursor goes on as if no key had been pressed.
  EXPECT_EQ(screen.foreground(), 14);
  EXPECT_EQ(screen.background(), 9);
  EXPECT_EQ(t.sent(), "");
}

}  // namespace
