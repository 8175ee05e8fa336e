/*
 * Runs the door's three ways out, a startup stop, an error and a normal end, on the fixture's
 * in-memory machine. Each test sets unusual screen colours or queues a key, calls one exit
 * function, and then looks at the console's record of beeps and messages and at the screen.
 */
#include <gtest/gtest.h>

#include "door/exits.h"
#include "tests/door/door_fixture.h"

namespace door_test {
namespace {

class ExitPathsTest : public DoorFilesTest {
 protected:
  // Reads a row back from the screen's character cells, whose rows and columns count from 1.
  std::string row_text(int row, int length) {
    std::string text;
    for (int column = 1; column <= length; ++column) {
      text += static_cast<char>(machine_->screen().character(row, column));
    }
    return text;
  }
  void expect_colours(int foreground, int background) {
    EXPECT_EQ(machine_->screen().foreground(), foreground);
    EXPECT_EQ(machine_->screen().background(), background);
  }
};

TEST_F(ExitPathsTest, StartupStopBeepsReportsAndKeepsTheColours) {
  // Colours other than the grey on black of a normal exit, so that a reset by mistake would show.
  machine_->screen().set_colours(14, 1);
  const std::string message = "ERROR - DORINFO1.DEF - WASN'T FOUND!";
  door::StartupStopExit(*machine_, {message, /*beep=*/true, /*pause=*/false});
  EXPECT_EQ(console->beeps, 1);
  EXPECT_EQ(console->reported, message + "\n");
  EXPECT_EQ(console->causes, "quivdoor: " + message + "\n") << "on standard error too, away from the console";
  EXPECT_EQ(row_text(1, static_cast<int>(message.size())), message);
  expect_colours(14, 1);
}

TEST_F(ExitPathsTest, ConfigStopPausesUntilALocalKey) {
  // The key has to be queued before the call, because the pause waits for one.
  console->push_text("x");
  door::StartupStopExit(*machine_, {"Error in QUIV.CFG!", /*beep=*/false, /*pause=*/true});
  EXPECT_EQ(console->beeps, 0);
  EXPECT_EQ(console->reported, "Error in QUIV.CFG!\n");
  EXPECT_FALSE(console->read_key().has_value()) << "the pause takes the key that ends it";
}

TEST_F(ExitPathsTest, ErrorExitReportsItsLineAndKeepsTheColours) {
  machine_->screen().set_colours(11, 4);
  door::ErrorExit(*machine_, 53);
  EXPECT_EQ(console->reported, "ERROR -  53  0 \n");
  // 15 is the full length of the line, its closing blank included.
  EXPECT_EQ(row_text(1, 15), "ERROR -  53  0 ");
  expect_colours(11, 4);
}

// Unlike the other two exits, this one resets the colours and reports nothing.
TEST_F(ExitPathsTest, NormalExitLeavesGreyOnBlack) {
  machine_->screen().set_colours(15, 4);
  door::NormalExit(*state);
  expect_colours(7, 0);
  EXPECT_EQ(console->reported, "");
}

}  // namespace
}  // namespace door_test
