/*
 * Tests the main menu by its three results: the local picture, the bytes on the caller's line and
 * the key it returns. MenuScreen() holds the expected picture. Script steps are queued before
 * MainMenu is called, and a check among them sees the screen while the menu waits for its key.
 */
#include <gtest/gtest.h>

#include <string>

#include "screens/cp437_text.h"
#include "screens/main_menu.h"
#include "term/status_bar.h"
#include "tests/screens/expected_screen.h"
#include "tests/screens/screen_fixture.h"

namespace {

using quiv_test::DoorMachine;
using quiv_test::ExpectedScreen;
using screens::Cp437;

// Built from a count, as std::string("\0") would stop at the NUL and be empty.
const std::string kNul(1, '\0');

TEST(Cp437Text, GivesTheScreenCharacters) {
  // The blank after \xFB also ends the hex escape, which would otherwise take in "Ab" as more
  // digits.
  EXPECT_EQ(Cp437("┌≡─┐│└┘■▄▀√ Ab"), "\xDA\xF0\xC4\xBF\xB3\xC0\xD9\xFE\xDC\xDF\xFB Ab");
}

// The menu as the sysop sees it: bold blue backgrounds are local colour 9.
ExpectedScreen MenuScreen() {
  ExpectedScreen s;
  s.put(4, 15, "Q", 9, 9);
  s.put(4, 16, "U", 13, 9);
  s.put(4, 17, "IV", 15, 9);
  // These 48 characters fill columns 19 to 66, so the half block follows at 67.
  s.put(4, 19, Cp437(" - Quick Unattended Index Viewer ■ Version 2.10 "), 15, 9);
  s.put(4, 67, Cp437("▄"), 15, 0);
  s.put(5, 17, std::string(51, '\xDF'), 15, 0);  // column 17 to the half block's 67
  s.put(9, 26, Cp437("┌≡─────────────────────────≡┐"), 15, 9);
  const char* lines[] = {"D]ownload files packet   │", "U]pload a tag-file       │",
                         "C]onfiguration packet    │", "H]elp                    │",
                         "Q]uit QUIV Door          │"};
  for (int k = 0; k < 5; ++k) {
    // Converted before it is cut and placed, so that one byte is one screen cell. For k = 2, row
    // 12 gets the frame and bracket at 26 to 28, "C" at 29 and the rest from 30, with the closing
    // bar at 54.
    const std::string line = Cp437(lines[k]);
    s.put(10 + k, 26, Cp437("│ ["), 15, 9);
    s.put(10 + k, 29, line.substr(0, 1), 14, 9);
    s.put(10 + k, 30, line.substr(1), 15, 9);
  }
  s.put(15, 26, Cp437("└≡─────────────────────────≡┘"), 15, 9);
  return s;
}

TEST(MainMenu, DrawsEveryItemInItsPlaceAndColours) {
  DoorMachine t;
  t.console->check([&] {
    quiv_test::ExpectRows(t.machine.screen(), MenuScreen(), 1, 23);
    EXPECT_EQ(t.text_at(24, 68, 13), "[F9] for Help");
    EXPECT_EQ(t.text_at(25, 1, 13), "Security: 100");
    EXPECT_EQ(t.machine.screen().cursor_row(), 15);
    EXPECT_EQ(t.machine.screen().cursor_column(), 26);
    EXPECT_EQ(t.machine.screen().foreground(), 0);
    EXPECT_EQ(t.machine.screen().background(), 0);
  });
  t.console->caller("x");
  EXPECT_EQ(screens::MainMenu(t.state), "X");

  const std::string sent = t.sent();
  // Searching backwards from position 0 can match only there, so this tests how the output starts.
  EXPECT_EQ(sent.rfind("\x1b[0;37;40m\x1b[2J\x1b[4;15H\x1b[1;34;44mQ\x1b[4;16H\x1b[1;35;44mU", 0),
            0u);
  EXPECT_NE(sent.find("\x1b[4;67H\x1b[1;37;40m\xDC\x1b[5;17H\x1b[1;37;40m" + std::string(51, '\xDF') +
                      "\x1b[9;26H"),
            std::string::npos);
  EXPECT_TRUE(sent.ends_with("\x1b[15;26H\x1b[0;30;40m"));
}

TEST(MainMenu, ReturnsTheKeyUpperCased) {
  // Cursor keys come back as a NUL and a second byte, whichever side pressed them. The caller's
  // ESC [ D must therefore not be taken for the letter D.
  struct Case {
    const char* label;
    bool local;
    std::string pressed;
    std::string key;
  } cases[] = {
      {"caller's d", false, "d", "D"},
      {"caller's q", false, "q", "Q"},
      {"sysop's c", true, "c", "C"},
      {"caller's cursor down: the sysop's key, never a letter", false, "\x1b[B", std::string("\0P", 2)},
      {"caller's cursor left, never D", false, "\x1b[D", std::string("\0K", 2)},
      {"caller's Enter", false, "\r", "\r"},
      {"sysop's cursor down", true, std::string("\0P", 2), std::string("\0P", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DoorMachine t;
    if (c.local) {
      t.console->key(c.pressed);
    } else {
      t.console->caller(c.pressed);
    }
    EXPECT_EQ(screens::MainMenu(t.state), c.key);
  }
}

TEST(MainMenu, ThrowsAwayTheCallersTypeAhead) {
  DoorMachine t;
  // These bytes wait on the line before the menu starts, while "h" arrives from the script during
  // the wait.
  t.line->push_input("uqx");
  t.console->caller("h");
  EXPECT_EQ(screens::MainMenu(t.state), "H");
  EXPECT_EQ(t.line->pending_input(), 0u);
}

TEST(MainMenu, LostCarrierGivesTheCarrierLostKey) {
  DoorMachine t;
  t.console->check([&] { t.line->drop_carrier(); }).key("d");
  EXPECT_EQ(screens::MainMenu(t.state), kNul);
}

TEST(MainMenu, LocalModeLeavesTheLineAlone) {
  DoorMachine t;
  // A port base of 0 selects local mode: the waiting "u" stays unread and nothing is sent, yet the
  // whole menu is drawn locally.
  t.state.terminal.port_base = 0;
  t.line->push_input("u");
  t.console->key("h");
  EXPECT_EQ(screens::MainMenu(t.state), "H");
  EXPECT_EQ(t.line->pending_input(), 1u);
  EXPECT_EQ(t.sent(), "");
  quiv_test::ExpectRows(t.machine.screen(), MenuScreen(), 1, 23);
}

TEST(MainMenu, FunctionKeysChangeOnlyTheStatusBar) {
  DoorMachine t;
  term::ArmFunctionKeys(t.machine, t.state.status_values());
  t.console->function_key(2);
  t.console->check([&] {
    EXPECT_EQ(t.text_at(24, 1, 7), "Voice: ");
    quiv_test::ExpectRows(t.machine.screen(), MenuScreen(), 1, 23);
    EXPECT_EQ(t.machine.screen().cursor_row(), 15);
    EXPECT_EQ(t.machine.screen().cursor_column(), 26);
  });
  t.console->function_key(10);
  t.console->check([&] { EXPECT_EQ(t.machine.screen().attribute(25, 1), 0x07); }).caller("x");
  EXPECT_EQ(screens::MainMenu(t.state), "X");
  // The next entry draws the main layout again.
  t.console->check([&] { EXPECT_EQ(t.text_at(24, 1, 8), "John Doe"); }).caller("x");
  EXPECT_EQ(screens::MainMenu(t.state), "X");
  // A check that was never reached could not fail, so this proves that the script ran to its end.
  EXPECT_EQ(t.console->steps_left(), 0u);
}

}  // namespace
