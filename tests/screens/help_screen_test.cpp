/*
 * Checks the help screen both as a picture on the in-memory machine's screen and as the bytes sent
 * to the caller. HelpScreen() builds the expected picture from kShown. Each test queues its keys
 * and checks on the scripted console first and calls ShowHelpScreen afterwards, because that call
 * works through the script and returns the next flow.
 */
#include <gtest/gtest.h>

#include <string>

#include "screens/help_screen.h"
#include "tests/screens/expected_screen.h"
#include "tests/screens/screen_fixture.h"

namespace {

using quiv_test::DoorMachine;

// As the caller reads it: the stored "|" shown as commas.
const char* const kShown[19] = {
    "_ The QUIV System is an offline areas/files browser, which it's main",
    "_ purpose is to save you time and money when you browse between the",
    "_ areas and the files online while spending money and time in tagging",
    "_ endless files and reading for long minutes.",
    "_",
    "_ The QUIV System has two parts, this door program, and an offline",
    "_ reader called QUIVRead (Download it from any BBS).",
    "_",
    "_ When you enter this door program for the first time, press 'C'",
    "_ to configure the areas you want to download.",
    "_ After you select the areas, and every other time you use the",
    "_ door, press 'D' and the number of days back for files' dates.",
    "_ 'Enter' will bundle the files from the last time you used QUIV.",
    "_",
    "_ Every BBS has a different name for the packet.  The packet you",
    "_ upload back to the BBS with the list of tagged files has the",
    "_ same name, just with .NEW extension.",
    "_",
    "_ Enjoy and save money with the QUIV System",
};

// kShown[k] goes on row k + 1, so the 19 lines fill rows 1 to 19, nothing is put on row 20, and
// the prompt stands on row 21.
quiv_test::ExpectedScreen HelpScreen() {
  quiv_test::ExpectedScreen s;
  for (int k = 0; k < 19; ++k) s.put(k + 1, 1, kShown[k], 9, 0);  // bright blue on black
  s.put(21, 1, "Press ENTER to go back...", 14, 0);
  return s;
}

TEST(HelpScreen, ShowsTheTextWithCommasEveryTime) {
  DoorMachine t;
  // The second visit reuses the same state, so stored text spoilt by the first showing would fail
  // here.
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    t.console->check([&] {
      quiv_test::ExpectRows(t.machine.screen(), HelpScreen(), 1, 23);
      EXPECT_EQ(t.text_at(24, 1, 8), "John Doe");
    });
    t.console->caller("\r");
    EXPECT_EQ(screens::ShowHelpScreen(t.state), door::Flow::kMainMenu);
  }
  // Nothing empties the line between the visits, so this holds the output of both.
  const std::string sent = t.sent();
  EXPECT_NE(sent.find("\x1b[6;1H\x1b[1;34;40m_ The QUIV System has two parts, this door program,"),
            std::string::npos);
  EXPECT_NE(sent.find("\x1b[21;1H\x1b[1;33;40mPress ENTER to go back..."), std::string::npos);
  EXPECT_EQ(sent.find('|'), std::string::npos);
}

TEST(HelpScreen, AnyKeyGoesBackAndLostCarrierEnds) {
  // The length 2 given with "\0H" keeps its leading NUL; without it the string would be empty.
  struct Case {
    const char* label;
    bool local;
    std::string key;
    door::Flow flow;
  } cases[] = {
      {"a letter", false, "x", door::Flow::kMainMenu},
      {"ESC", false, "\x1b", door::Flow::kMainMenu},
      {"caller's cursor up", false, "\x1b[A", door::Flow::kMainMenu},
      {"an unknown sequence", false, "\x1bOA", door::Flow::kMainMenu},
      {"sysop's cursor up", true, std::string("\0H", 2), door::Flow::kMainMenu},
      {"sysop's q", true, "q", door::Flow::kMainMenu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DoorMachine t;
    if (c.local) {
      t.console->key(c.key);
    } else {
      t.console->caller(c.key);
    }
    EXPECT_EQ(screens::ShowHelpScreen(t.state), c.flow);
  }
  DoorMachine t;
  // The carrier drops before "x" is due, so the result must differ from the kMainMenu that a key
  // gives.
  t.console->check([&] { t.line->drop_carrier(); }).key("x");
  EXPECT_EQ(screens::ShowHelpScreen(t.state), door::Flow::kNormalExit);
}

}  // namespace
