// The main flow of the built door: which key leads where, and how it ends.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

// Plays the caller of a freshly started door: it sends keys, waits for the text each screen shows,
// and checks that the door ends with exit code 0. The fixture writes a sample BBS into a temporary
// directory, and its options helper turns that into the arguments, environment and directory a
// door process starts with. The tests then vary the start arguments, the configuration file or the
// kind of line. Screen checks read what the caller's terminal displays at that moment, while byte
// checks read the raw stream and so also find text that was drawn over later.
constexpr std::string_view kMenuText = "]uit QUIV Door";
constexpr std::string_view kDaysPrompt = " Days to scan back:";
constexpr std::string_view kHelpPrompt = "Press ENTER to go back...";
constexpr std::string_view kUploadPrompt = "Please Upload: ";
constexpr std::string_view kSelectionTitle = " Select the areas to include in the Packet: ";

class MainFlowTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so a test may rewrite QUIV.CFG without
  // another one seeing it.
  void SetUp() override { bbs = sample_bbs::WriteSampleBbs(root.path()); }

  // The door for the sample BBS's caller.
  quiv_test::DoorOptions Options() const {
    quiv_test::DoorOptions options;
    options.args = bbs.door_args;
    options.env = bbs.environment;
    options.cwd = bbs.cwd;
    return options;
  }

  // Extra arguments go after the sample's own. A test that changes QUIV.CFG does so before calling
  // this, so the door finds the changed file from the start.
  std::unique_ptr<quiv_test::DoorProcess> Start(std::vector<std::string> extra_args = {}) {
    quiv_test::DoorOptions options = Options();
    options.args.insert(options.args.end(), extra_args.begin(), extra_args.end());
    return std::make_unique<quiv_test::DoorProcess>(options);
  }

  quiv_test::TempDir root{"flow"};
  sample_bbs::SampleBbs bbs;
};

TEST_F(MainFlowTest, EveryCommandComesBackToTheMenuAndQEnds) {
  auto door = Start();
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();

  // An unknown key redraws the whole menu.
  door->clear_caller_bytes();
  door->send_caller("x");
  // The menu is still on the screen from before the key, so waiting for its text there would pass
  // at once. The bytes were emptied first, so a match here has to come from the redraw.
  ASSERT_TRUE(door->wait_until([&] {
    return door->caller_bytes().find("uit QUIV Door") != std::string::npos;
  }));

  door->send_caller("h");
  ASSERT_TRUE(door->wait_caller_text(kHelpPrompt)) << door->caller_screen().dump();
  door->send_caller("\r");
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();

  door->send_caller("c");
  ASSERT_TRUE(door->wait_caller_text(kSelectionTitle)) << door->caller_screen().dump();
  door->send_caller("Q");  // compared as it comes there: only a capital leaves
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();

  door->send_caller("u");
  ASSERT_TRUE(door->wait_caller_text(kUploadPrompt)) << door->caller_screen().dump();
  door->send_caller("\x1b");
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();

  door->send_caller("d");
  ASSERT_TRUE(door->wait_caller_text(kDaysPrompt)) << door->caller_screen().dump();
  door->send_caller("\x1b");  // ESC: back to the menu outside automatic mode
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();

  // The menu takes either case: q ends the door here, Q does in the UTF-8 test below.
  door->send_caller("q");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(MainFlowTest, AutomaticModeStartsAtTheDaysPromptAndEscEnds) {
  auto door = Start({"/a"});
  ASSERT_TRUE(door->wait_caller_text(kDaysPrompt)) << door->caller_screen().dump();
  EXPECT_FALSE(door->caller_screen().contains(kMenuText));
  door->send_caller("\x1b");
  EXPECT_EQ(door->wait_exit(), 0);
  // Nothing clears the bytes in this test, so they cover the whole call. A menu drawn briefly and
  // then overwritten would be found here, though the screen check above could miss it.
  EXPECT_EQ(door->caller_bytes().find("uit QUIV Door"), std::string::npos);
}

TEST_F(MainFlowTest, AutomaticModeEndsAfterTheDownloadStep) {
  auto door = Start({"/a"});
  ASSERT_TRUE(door->wait_caller_text(kDaysPrompt)) << door->caller_screen().dump();
  door->send_caller("\r");  // the proposal
  // The wait is 30 s because the packet is compressed between ENTER and this prompt.
  ASSERT_TRUE(door->wait_caller_text("Prepare for ZMODEM Download", 30000))
      << door->caller_screen().dump();
  door->send_caller("\x1b");  // cancelled: the door ends all the same
  EXPECT_EQ(door->wait_exit(), 0);
  EXPECT_EQ(door->caller_bytes().find("uit QUIV Door"), std::string::npos);
}

TEST_F(MainFlowTest, CompressionFailureReturnsToTheMenuEvenInAutomaticMode) {
  sample_bbs::QuivConfig config = bbs.config;
  // The command true exits with 0 whatever its arguments, so its exit status reports success and
  // only the absent packet can give the failure away.
  config.comp_util = "true $1 $2";  // makes no packet
  quiv_test::write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::QuivCfg(config));
  auto door = Start({"/a"});
  ASSERT_TRUE(door->wait_caller_text(kDaysPrompt)) << door->caller_screen().dump();
  door->send_caller("\r");
  ASSERT_TRUE(door->wait_caller_text("The compression utility had a problem!"))
      << door->caller_screen().dump();
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
  // Unlike the two tests above, this /a call has reached the menu, so it needs a q to end.
  door->send_caller("q");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(MainFlowTest, LostCarrierAtAnyScreenEnds) {
  struct Case {
    const char* label;
    std::string keys;  // the keys that lead to the screen
    std::string_view shown;
  };
  // The first row sends no key, so both of its waits look for the menu and the second passes at
  // once.
  const Case cases[] = {
      {"main menu", "", kMenuText},
      {"help screen", "h", kHelpPrompt},
      {"days prompt", "d", kDaysPrompt},
      {"area selection", "c", kSelectionTitle},
      {"upload prompt", "u", kUploadPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case needs a door of its own, since the hang-up ends it.
    auto door = Start();
    ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
    if (!c.keys.empty()) door->send_caller(c.keys);
    // The screen is awaited before the hang-up, so the carrier drops while the door is at that
    // screen and not on its way there.
    ASSERT_TRUE(door->wait_caller_text(c.shown)) << door->caller_screen().dump();
    door->hang_up();
    EXPECT_EQ(door->wait_exit(), 0);
  }
}

}  // namespace

namespace {

// A caller on a UTF-8 terminal (the door's standard I/O, QUIV_COM1=stdio,utf8)
// sees the menu's frame as the box characters the console shows.
TEST_F(MainFlowTest, AUtf8TerminalShowsTheMenuFrameAsUnicodeBoxCharacters) {
  quiv_test::DoorOptions options = Options();
  options.line = quiv_test::CallerLine::kStdio;
  // The leading comma is there because the options follow the line's name, which gives stdio,utf8.
  options.line_options = ",utf8";
  options.utf8_caller = true;
  quiv_test::DoorProcess door(options);
  ASSERT_TRUE(door.wait_caller_text(kMenuText)) << door.caller_screen().dump();
  const quiv_test::VtermScreen& screen = door.caller_screen();
  struct Expected {
    int row;
    int col;
    char32_t glyph;
  } cells[] = {{9, 26, U'┌'}, {9, 27, U'≡'}, {9, 28, U'─'},
               {9, 53, U'≡'}, {9, 54, U'┐'}, {10, 26, U'│'}};
  for (const Expected& e : cells) {
    SCOPED_TRACE(std::to_string(e.row) + "," + std::to_string(e.col));
    EXPECT_EQ(screen.cell(e.row, e.col).code_point, e.glyph);
    EXPECT_EQ(screen.cell(e.row, e.col).fg, quiv_test::PcColour(37, true))
        << "colours pass unchanged";
  }
  // The cells above are only samples. This pass covers the whole screen for U+FFFD, the character
  // that stands in for malformed UTF-8, and stops at the first one found.
  for (int row = 1; row <= screen.rows(); ++row) {
    for (int col = 1; col <= screen.cols(); ++col) {
      ASSERT_NE(screen.cell(row, col).code_point, U'\uFFFD')
          << "no broken UTF-8 at " << row << "," << col;
    }
  }
  door.send_caller("Q");
  EXPECT_EQ(door.wait_exit(), 0);
}

// A client on the telnet port that is no telnet client: its endless
// sub-negotiation is a lost carrier, and the door takes its normal way out.
TEST_F(MainFlowTest, GarbageOnATelnetSocketIsALostCarrier) {
  quiv_test::DoorOptions options = Options();
  options.line = quiv_test::CallerLine::kTcp;
  options.line_options = ",telnet";
  quiv_test::DoorProcess door(options);
  ASSERT_TRUE(door.wait_until([&] {
    return door.caller_bytes().find("Q]uit") != std::string::npos ||
           door.caller_bytes().find(kMenuText) != std::string::npos;
  })) << door.caller_bytes();
  // Four telnet commands of three bytes each: WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY and
  // DO BINARY. The expected string is given its length of 12 because it holds zero bytes; without
  // it the literal would end after 8.
  EXPECT_EQ(door.caller_bytes().substr(0, 12),
            std::string("\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00", 12))
      << "the greeting comes first";
  // This opens a terminal-type sub-negotiation (IAC SB 24) and follows it with 65536 letters but
  // no closing IAC SE. The test never hangs up, so the exit has to come from the door's own
  // handling of these bytes.
  door.send_caller("\xff\xfa\x18" + std::string(64 * 1024, 'g'));
  EXPECT_EQ(door.wait_exit(), 0) << door.stderr_text();
}
}  // namespace
