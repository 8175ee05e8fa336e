/*
 * Drives the console through a pseudo-terminal: the console opens the slave side, and the tests
 * act as the sysop's terminal on the master side. What show() draws travels through the pty into
 * terminal_, whose cells are compared with the ScreenBuffer, while bytes written to the master
 * come back from read_key() as PcKey values. Output arrives with a delay, so checks poll until a
 * deadline instead of looking once. TERM must be set before the console is made, because the
 * terminal type decides how colours are sent. The last tests cover refused terminals, the null
 * console and the memory console.
 */
#include "machine/console/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "machine/console/screen_buffer.h"
#include "machine/dos/cp437.h"
#include "tests/support/pty.h"
#include "tests/support/vterm_screen.h"

namespace {

using machine::Console;
using machine::PcKey;
using machine::ScreenBuffer;
using quiv_test::Pty;
using quiv_test::ScreenMode;
using quiv_test::VtermScreen;

using Clock = std::chrono::steady_clock;
// Only a failing check waits this long; a passing one returns as soon as its condition holds.
constexpr auto kDeadline = std::chrono::seconds(10);

// The sysop's terminal: a pty read through libvterm as an xterm.
class TerminalConsoleTest : public ::testing::Test {
 protected:
  // SetUp() calls this after construction, so a derived fixture's override takes effect before the
  // console is made.
  virtual const char* terminal_type() const { return "xterm-256color"; }

  void SetUp() override {
    setenv("TERM", terminal_type(), 1);
    // Terminal libraries may prefer these variables to the terminal's real size, so values from
    // the caller's environment are removed.
    unsetenv("LINES");
    unsetenv("COLUMNS");
    // Opened before the console, so that before_ holds the untouched settings. Settings belong to
    // the terminal and not to a descriptor, so tcgetattr on this one later shows what the console
    // has done to them.
    observer_ = pty_.open_slave();
    tcgetattr(observer_, &before_);
    console_ = machine::make_terminal_console(pty_.slave_path());
  }
  void TearDown() override {
    // The console goes first, while observer_ still holds the slave side open.
    console_.reset();
    close(observer_);
  }

  // Feeds the console's output to the terminal until `done` holds.
  bool ShowsWithin(const std::function<bool()>& done) {
    // Feeds before it asks, so even a condition that is true from the start takes in one round of
    // output.
    const auto deadline = Clock::now() + kDeadline;
    while (Clock::now() < deadline) {
      terminal_.feed(pty_.read_available(50));
      if (done()) return true;
    }
    return false;
  }

  bool Shows(const ScreenBuffer& screen, int row, int column) {
    const quiv_test::Cell cell = terminal_.cell(row, column);
    // The low four bits are the foreground and the high four the background: 4Eh is colour 14 on
    // colour 4. Rows and columns count from 1.
    const std::uint8_t attribute = screen.attribute(row, column);
    return cell.code_point == machine::Cp437ToUnicode(screen.character(row, column)) &&
           cell.fg == (attribute & 0x0F) && cell.bg == (attribute >> 4);
  }

  bool ShowsAll(const ScreenBuffer& screen) {
    for (int row = 1; row <= ScreenBuffer::kRows; ++row) {
      for (int column = 1; column <= ScreenBuffer::kColumns; ++column) {
        if (!Shows(screen, row, column)) return false;
      }
    }
    return true;
  }

  // The next key, waiting on the console's descriptor.
  std::optional<PcKey> NextKey() {
    const auto deadline = Clock::now() + kDeadline;
    while (Clock::now() < deadline) {
      // Asked before the poll, since the console may already hold a key when its descriptor has
      // nothing left to read. The short timeout lets it be asked again without new input, as may
      // be needed for a lone escape.
      if (std::optional<PcKey> key = console_->read_key()) return key;
      pollfd p{console_->input_fd(), POLLIN, 0};
      poll(&p, 1, 100);
    }
    return std::nullopt;
  }

  Pty pty_;
  int observer_ = -1;
  termios before_{};
  VtermScreen terminal_{ScreenMode::kUtf8Console};
  std::unique_ptr<Console> console_;
};

// A screen with box characters, graphic characters below 20h and colours
// of every kind, bright backgrounds among them.
ScreenBuffer SampleScreen() {
  ScreenBuffer screen;
  screen.set_colours(14, 1);
  screen.move_cursor(2, 10);
  // Starts in column 10: four box characters, a blank, four letters and a blank put byte 01h in
  // column 20, where the drawing test expects U+263A.
  screen.print("\xc9\xcd\xcd\xbb Caf\x82 \x01\x10\x1e \xb0\xb1\xb2\xdb");
  screen.set_colours(15, 12);
  screen.move_cursor(3, 10);
  screen.print("\xba bright \xba");
  // Row 5 takes each foreground on black, row 6 each background with foreground 15 - colour:
  // colour 12 gives C3h. Row 6 does so once with blanks, which show nothing but their background,
  // and once with letters from column 21.
  for (int colour = 0; colour < 16; ++colour) {
    screen.poke(5, colour + 1, '#', static_cast<std::uint8_t>(colour));
    screen.poke(6, colour + 1, ' ', static_cast<std::uint8_t>(colour << 4 | (15 - colour)));
    screen.poke(6, colour + 21, 'x', static_cast<std::uint8_t>(colour << 4 | (15 - colour)));
  }
  screen.poke(24, 1, 'S', 0x70);
  // The bottom right corner: a terminal that wrapped after this cell would scroll, and ShowsAll
  // would find the rows shifted.
  screen.poke(25, 80, '\xbc', 0x70);
  screen.set_colours(7, 0);
  // Printing moved the cursor, so its final place is set last; the drawing test expects it at 10,
  // 20.
  screen.move_cursor(10, 20);
  return screen;
}

TEST_F(TerminalConsoleTest, DrawsCp437AsUnicodeInTheSixteenPcColours) {
  const ScreenBuffer screen = SampleScreen();
  console_->show(screen);
  // The cursor is part of the condition because the cells can be complete before the last cursor
  // movement has arrived.
  EXPECT_TRUE(ShowsWithin([&] { return ShowsAll(screen) && terminal_.cursor().row == 10; }))
      << terminal_.dump();
  for (int column = 1; column <= 80; ++column) {
    if (!Shows(screen, 6, column)) {
      const quiv_test::Cell cell = terminal_.cell(6, column);
      ADD_FAILURE() << "row 6 column " << column << ": fg " << cell.fg << " bg " << cell.bg
                    << " attribute " << int(screen.attribute(6, column));
    }
  }
  EXPECT_EQ(terminal_.cell(2, 10).code_point, U'\u2554');
  EXPECT_EQ(terminal_.cell(2, 20).code_point, U'\u263A');
  EXPECT_EQ(terminal_.cell(3, 10).bg, 12) << "a bright background is shown bright";
  EXPECT_FALSE(terminal_.cell(3, 10).bold);
  EXPECT_EQ(terminal_.cursor().row, 10);
  EXPECT_EQ(terminal_.cursor().col, 20);
}

TEST_F(TerminalConsoleTest, RedrawsOnlyWhatChanged) {
  ScreenBuffer screen = SampleScreen();
  console_->show(screen);
  ASSERT_TRUE(ShowsWithin([&] { return ShowsAll(screen); }));
  // Empties the pty, so that the reads below hold only what the next show() sends.
  while (!pty_.read_available(100).empty()) {
  }

  console_->show(screen);
  EXPECT_EQ(pty_.read_available(100), "") << "nothing changed, nothing sent";

  screen.poke(12, 41, '\xfe', 0x4E);
  console_->show(screen);
  const std::string glyph = machine::Utf8Encode(U'\u25A0');
  std::string sent;
  const auto deadline = Clock::now() + kDeadline;
  while (sent.find(glyph) == std::string::npos && Clock::now() < deadline) {
    sent += pty_.read_available(100);
  }
  // One more read picks up what follows the glyph, such as a cursor movement, so that it counts
  // towards the size limit.
  sent += pty_.read_available(100);
  terminal_.feed(sent);
  EXPECT_TRUE(Shows(screen, 12, 41)) << terminal_.dump();
  EXPECT_LT(sent.size(), 64u) << "a one-cell change redrew more than the cell";
}

TEST_F(TerminalConsoleTest, TheCursorFollowsTheBuffer) {
  ScreenBuffer screen;
  screen.move_cursor(7, 33);
  console_->show(screen);
  EXPECT_TRUE(ShowsWithin([&] { return terminal_.cursor().row == 7 && terminal_.cursor().col == 33; }))
      << terminal_.dump();
}

TEST_F(TerminalConsoleTest, KeysComeOutAsPcKeys) {
  // An ordinary key gives one byte in chars, an extended key a NUL and its scan code: up is 00h
  // 48h, written "\0H". Function keys leave chars empty and set function_key. The explicit length
  // in std::string keeps the leading NUL, at which a plain literal would end.
  struct Case {
    const char* label;
    std::string bytes;
    std::string chars;
    int function_key;
  } cases[] = {
      {"lower-case letter", "d", "d", 0},
      {"digit", "7", "7", 0},
      {"up, normal mode", "\x1b[A", std::string("\0H", 2), 0},
      {"down, application mode", "\x1bOB", std::string("\0P", 2), 0},
      {"left", "\x1b[D", std::string("\0K", 2), 0},
      {"right", "\x1b[C", std::string("\0M", 2), 0},
      {"home", "\x1b[H", std::string("\0G", 2), 0},
      {"end", "\x1b[F", std::string("\0O", 2), 0},
      {"page up", "\x1b[5~", std::string("\0I", 2), 0},
      {"page down", "\x1b[6~", std::string("\0Q", 2), 0},
      {"insert", "\x1b[2~", std::string("\0R", 2), 0},
      {"delete", "\x1b[3~", std::string("\0S", 2), 0},
      {"enter (CR)", "\r", "\r", 0},
      {"enter (LF)", "\n", "\r", 0},
      {"backspace (DEL)", "\x7f", "\b", 0},
      {"backspace (BS)", "\b", "\b", 0},
      {"F1", "\x1bOP", "", 1},
      {"F2", "\x1bOQ", "", 2},
      {"F5", "\x1b[15~", "", 5},
      {"F10", "\x1b[21~", "", 10},
      {"F12", "\x1b[24~", "", 12},
      {"e acute in UTF-8", "\xc3\xa9", "\x82", 0},
      {"lone escape", "\x1b", "\x1b", 0},
      {"Ctrl-@ is the PC's NUL + 3, not a lone NUL", std::string(1, '\0'), std::string("\0\x03", 2), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pty_.write(c.bytes);
    const std::optional<PcKey> key = NextKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->chars, c.chars);
    EXPECT_EQ(key->function_key, c.function_key);
    // An escape sequence that was not consumed whole would leave its remaining bytes to come out
    // as further keys.
    EXPECT_FALSE(console_->read_key().has_value()) << "one key gave more";
  }
}

TEST_F(TerminalConsoleTest, SuspendGivesTheTerminalBackAndResumeRedrawsEverything) {
  const ScreenBuffer screen = SampleScreen();
  console_->show(screen);
  ASSERT_TRUE(ShowsWithin([&] { return ShowsAll(screen); }));

  console_->suspend();
  // The condition holds at once; the call is there to feed terminal_ with what suspend() sent.
  ASSERT_TRUE(ShowsWithin([] { return true; }));
  termios given_back{};
  tcgetattr(observer_, &given_back);
  EXPECT_NE(given_back.c_lflag & ICANON, 0u) << "a command gets the terminal as it was";
  // A command writes over the screen meanwhile.
  const std::string scribble = "\x1b[H\x1b[2J archiver output\r\n";
  // Written past the console, which cannot know of it. resume() therefore has to send the whole
  // screen, as a comparison with the last show() would find nothing to change.
  ASSERT_EQ(write(observer_, scribble.data(), scribble.size()), static_cast<ssize_t>(scribble.size()));
  ASSERT_TRUE(ShowsWithin([&] { return terminal_.contains("archiver output"); }));

  console_->resume(screen);
  EXPECT_TRUE(ShowsWithin([&] { return ShowsAll(screen); })) << terminal_.dump();
}

TEST_F(TerminalConsoleTest, CloseRestoresTheTerminalAndLeavesReportedLinesOnIt) {
  // Not drawn on the screen here: what shows must come from the close.
  ScreenBuffer screen;
  console_->show(screen);
  console_->report_line("ERROR -  53  0 ");
  console_->close();
  // A second close must leave the restored settings as they are.
  console_->close();
  termios after{};
  tcgetattr(observer_, &after);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
  EXPECT_EQ(console_->input_fd(), -1);
  EXPECT_FALSE(console_->read_key().has_value());
  console_->show(screen);  // harmless once closed
  // Searches the raw bytes, as the line was never put into the ScreenBuffer.
  std::string sent;
  const auto deadline = Clock::now() + kDeadline;
  while (sent.find("ERROR -  53  0 ") == std::string::npos && Clock::now() < deadline) {
    sent += pty_.read_available(100);
  }
  EXPECT_NE(sent.find("ERROR -  53  0 "), std::string::npos);
}

// A terminal with eight colours: bright foregrounds come out bold, bright
// backgrounds as their dark half.
class EightColourConsoleTest : public TerminalConsoleTest {
 protected:
  const char* terminal_type() const override { return "xterm"; }
};

TEST_F(EightColourConsoleTest, BrightForegroundsAreBoldAndBrightBackgroundsDark) {
  ScreenBuffer screen;
  for (int colour = 0; colour < 16; ++colour) {
    screen.poke(1, colour + 1, 'x', static_cast<std::uint8_t>(colour));
    screen.poke(2, colour + 1, 'x', static_cast<std::uint8_t>(colour << 4 | 7));
  }
  console_->show(screen);
  const auto shown = [&] {
    for (int colour = 0; colour < 16; ++colour) {
      const quiv_test::Cell foreground = terminal_.cell(1, colour + 1);
      const quiv_test::Cell background = terminal_.cell(2, colour + 1);
      // The expected foreground runs to 15, so a bold dark colour is read back as its bright one.
      // Backgrounds lose their top bit: 12 & 7 is 4.
      if (foreground.ch != 'x' || foreground.fg != colour || foreground.bg != 0) return false;
      if (background.ch != 'x' || background.fg != 7 || background.bg != (colour & 7)) return false;
    }
    return true;
  };
  EXPECT_TRUE(ShowsWithin(shown)) << terminal_.dump();
}

TEST(TerminalConsoleOpenTest, UnusableTerminalsAreRefused) {
  EXPECT_THROW(machine::make_terminal_console("/no/such/terminal"), std::invalid_argument);
  // Exists and can be opened, but is not a terminal.
  EXPECT_THROW(machine::make_terminal_console("/dev/null"), std::invalid_argument);
  Pty pty;
  const char* saved = std::getenv("TERM");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved_term = saved != nullptr ? saved : "";
  setenv("TERM", "no-such-terminal-type", 1);
  EXPECT_THROW(machine::make_terminal_console(pty.slave_path()), std::invalid_argument);
  if (saved != nullptr) {
    setenv("TERM", saved_term.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
}

TEST(NullConsoleTest, ShowsNothingReadsNothingAndReportsOnStandardError) {
  auto console = machine::make_null_console();
  EXPECT_FALSE(console->has_keyboard());
  EXPECT_EQ(console->input_fd(), -1);
  EXPECT_FALSE(console->read_key().has_value());
  testing::internal::CaptureStderr();
  console->report_line("Error reading DORINFO1.DEF");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error reading DORINFO1.DEF\n");
}

TEST(MemoryConsoleTest, HandsOutPushedKeysInOrder) {
  machine::MemoryConsole console;
  console.push_text("ab");
  console.push_key(PcKey{"", 2});
  // push_text queues one key for each character.
  EXPECT_EQ(console.read_key()->chars, "a");
  EXPECT_EQ(console.read_key()->chars, "b");
  EXPECT_EQ(console.read_key()->function_key, 2);
  EXPECT_FALSE(console.read_key().has_value());
}

}  // namespace
