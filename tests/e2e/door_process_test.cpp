// The test harness itself: ptys, libvterm screens, the child's session and
// hang-up, sockets, standard I/O and directory snapshots, shown with /bin/sh
// standing in for the door.

#include <gtest/gtest.h>

#include <signal.h>

#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vterm_screen.h"

namespace {

using quiv_test::CallerLine;
using quiv_test::ConsoleKind;
using quiv_test::DoorOptions;
using quiv_test::DoorProcess;
using quiv_test::Key;
using quiv_test::PcColour;
using quiv_test::ScreenMode;
using quiv_test::VtermScreen;

// Runs the script through /bin/sh -c and leaves every other option at its default, so a test that
// needs more, such as a second pty as console, sets it on the returned value.
DoorOptions Shell(const std::string& script, CallerLine line = CallerLine::kPty) {
  DoorOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", script};
  options.line = line;
  return options;
}

TEST(VtermScreenTest, CallerTerminalIsEightBitCp437) {
  VtermScreen screen(ScreenMode::kCp437Caller);
  // The cursor starts at row 2, column 5: the five bytes of Hi, 82h, 9Bh and FBh fill columns 5 to
  // 9, the r lands in column 10 and the cursor rests at 11. Were 9Bh taken as a C1 control, it
  // would open an escape sequence and swallow what follows.
  screen.feed("\x1b[2;5H\x1b[1;33;44mHi\x82\x9b\xfb\x1b[0;31;40mr");
  EXPECT_EQ(screen.text_at(2, 5, 6), "Hi\x82\x9b\xfbr");  // 80h..9Fh are characters, not C1 controls
  const quiv_test::Cell h = screen.cell(2, 5);
  EXPECT_TRUE(h.bold);
  // The cell keeps the ANSI number (33 - 30 = 3) beside the PC colour, where yellow is 6 and bold
  // adds 8.
  EXPECT_EQ(h.ansi_fg, 3);
  EXPECT_EQ(h.fg, 14);  // bold yellow
  EXPECT_EQ(h.bg, 1);   // blue
  const quiv_test::Cell r = screen.cell(2, 10);
  EXPECT_EQ(r.fg, 4);  // plain red
  EXPECT_EQ(r.bg, 0);
  EXPECT_EQ(screen.cursor().row, 2);
  EXPECT_EQ(screen.cursor().col, 11);
  EXPECT_EQ(screen.row_text(1), std::string(80, ' '));
  EXPECT_TRUE(screen.contains("Hi\x82"));
  // The dump is UTF-8, so byte 82h comes out as é; the four spaces after the bar are the blank
  // columns 1 to 4.
  EXPECT_NE(screen.dump().find("  2|    Hié"), std::string::npos) << screen.dump();
}

TEST(VtermScreenTest, PcColoursAndKeys) {
  struct Case {
    int code;
    bool bold;
    // ANSI counts red as 1 and blue as 4, the PC the other way round, so 31 gives 4 and 34 gives
    // 1. Bold adds 8: 33 gives 6, or 14 when bold. Background codes 40 to 47 map like 30 to 37.
    int pc;
  } cases[] = {{30, false, 0}, {31, false, 4}, {32, false, 2}, {33, false, 6}, {33, true, 14},
               {34, false, 1}, {35, false, 5}, {36, false, 3}, {37, false, 7}, {37, true, 15},
               {40, false, 0}, {44, false, 1}, {47, false, 7}};
  for (const auto& c : cases) EXPECT_EQ(PcColour(c.code, c.bold), c.pc) << c.code << " bold " << c.bold;

  VtermScreen console(ScreenMode::kUtf8Console);
  EXPECT_EQ(console.key_bytes(Key::kUp), "\x1b[A");
  EXPECT_EQ(console.key_bytes(Key::kF1), "\x1bOP");
  console.feed("\x1b[?1h");  // application cursor keys, as curses asks for
  EXPECT_EQ(console.key_bytes(Key::kUp), "\x1bOA");
  console.feed("\xe2\x95\x94\xe2\x96");  // a split UTF-8 character: the rest follows
  console.feed("\x88");
  // The screen's text reads back in CP437 even when fed UTF-8: the double-line corner is C9h and
  // the full block, completed by the second feed, DBh.
  EXPECT_EQ(console.text_at(1, 1, 2), "\xc9\xdb");
  EXPECT_EQ(console.take_answers(), "");
  VtermScreen caller(ScreenMode::kCp437Caller);
  EXPECT_EQ(caller.key_bytes(Key::kBackspace), "\b");
}

TEST(DoorProcessTest, CallerOnAPtyTypesAndSees) {
  // The script puts its standard input and output on the pty but leaves standard error alone, so
  // "done" arrives apart from what the caller sees.
  DoorProcess child(Shell(
      "exec <>\"$QUIV_COM1\" >&0; printf '\\033[3;1H\\033[1;37;44mReady\\033[0m'; read x; "
      "printf ' got %s' \"$x\"; echo done >&2; exit 3"));
  ASSERT_TRUE(child.wait_caller_text("Ready")) << child.caller_screen().dump();
  EXPECT_EQ(child.caller_screen().cell(3, 1).fg, 15);
  child.send_caller("abc\n");
  // The two parts join up only because the line does not echo: an echoed "abc" would stand between
  // "Ready" and " got".
  EXPECT_TRUE(child.wait_caller_text("Ready got abc")) << child.caller_screen().dump();
  EXPECT_EQ(child.wait_exit(), 3);
  EXPECT_EQ(child.stderr_text(), "done\n");
  EXPECT_NE(child.caller_bytes().find("\x1b[3;1H\x1b[1;37;44mReady"), std::string::npos);
}

// The sleep runs in the background because a shell holds a trap back until its foreground command
// ends, while wait returns as soon as the signal comes. "ready" is printed after the trap is set
// and the line opened, so the hang-up must not come before it is seen.
TEST(DoorProcessTest, HangUpSendsSighupToTheLinesSession) {
  // The line becomes the child's controlling terminal: only the hang-up's
  // SIGHUP ends the wait.
  DoorProcess child(Shell("trap 'echo hangup >&2; exit 7' HUP; exec 3<>\"$QUIV_COM1\"; printf ready >&3; "
                          "sleep 30 & wait"));
  ASSERT_TRUE(child.wait_caller_text("ready"));
  child.hang_up();
  EXPECT_EQ(child.wait_exit(), 7);
  EXPECT_EQ(child.stderr_text(), "hangup\n");
  EXPECT_FALSE(child.running());
}

TEST(DoorProcessTest, StdioLineIsTheControllingTerminal) {
  // The bar after the device name marks its end: once it is on the screen, the whole name is there
  // to compare.
  DoorProcess child(Shell("printf 'tty:%s|' \"$(tty)\"; env | grep '^QUIV_' >&2; read x; printf 'got %s|' \"$x\"",
                          CallerLine::kStdio));
  ASSERT_TRUE(child.wait_caller_text("|"));
  EXPECT_TRUE(child.caller_screen().contains("tty:" + child.caller_device() + "|"))
      << child.caller_screen().dump();
  child.send_caller("x\n");
  EXPECT_TRUE(child.wait_caller_text("got x|"));
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_EQ(child.stderr_text(), "QUIV_CONSOLE=none\n");  // no QUIV_COM<n>: every port is stdio
}

TEST(DoorProcessTest, SocketLine) {
  // QUIV_COM1 holds "fd:" and a descriptor number here; the script strips the prefix and redirects
  // to the number.
  DoorProcess child(Shell("n=${QUIV_COM1#fd:}; printf hello >&$n; read x <&$n; echo \"got $x\" >&2; "
                          "read y <&$n; echo \"eof $?\" >&2",
                          CallerLine::kSocket));
  ASSERT_TRUE(child.wait_caller_text("hello"));
  child.send_caller("world\n");
  // The first read must have finished before the hang-up, so that the second one meets end of file
  // and returns 1.
  ASSERT_TRUE(child.wait_until([&] { return child.stderr_text() == "got world\n"; }));
  child.hang_up();
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_EQ(child.stderr_text(), "got world\neof 1\n");
}

TEST(DoorProcessTest, ConsoleOnASecondPty) {
  // Raw mode is set before the text is printed, so once the test sees the text, a key reaches dd
  // without a newline and without echo.
  DoorOptions options = Shell(
      "exec 4<>\"$QUIV_CONSOLE\"; stty raw -echo <&4; printf '\\342\\226\\210 %s \\033[1;37;44mX' \"$TERM\" >&4; "
      "dd bs=1 count=3 <&4 2>/dev/null | od -An -tx1 >&2");
  options.console = ConsoleKind::kPty;
  DoorProcess child(options);
  ASSERT_TRUE(child.wait_console_text("\xdb xterm-256color X")) << child.console_screen().dump();
  // The block is column 1, the 14 letters of xterm-256color fill 3 to 16, and X follows a space at
  // column 18.
  EXPECT_EQ(child.console_screen().cell(1, 18).fg, 15);
  child.send_console_key(Key::kUp);
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_EQ(child.stderr_text(), " 1b 5b 41\n");
}

TEST(DoorProcessTest, TimeoutsKillTheChild) {
  DoorProcess child(Shell("sleep 30"));
  // The script would sleep for 30 seconds; after 50 ms the wait gives up, returns -1 and leaves no
  // child running.
  EXPECT_EQ(child.wait_exit(50), -1);
  EXPECT_FALSE(child.running());

  const quiv_test::RunResult result =
      quiv_test::run_door({"-c", "sleep 30"}, {}, {}, 50, {}, "/bin/sh");
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.exit_code, -1);
}

TEST(RunDoorTest, PipesEnvironmentAndExitCode) {
  setenv("QUIV_DRIVE_Q", "/from/the/test", 1);  // the test's own settings never reach the child
  // cat ends only at end of file, so the child's input has to be closed after "typed" or the run
  // would time out. Sorting fixes the order of the variables; QUIV_CONSOLE=none is there though
  // the test passes only QUIV_DRIVE_C.
  const quiv_test::RunResult result = quiv_test::run_door(
      {"-c", "cat; env | grep '^QUIV_' | sort >&2; pwd >&2; exit 5"}, {{"QUIV_DRIVE_C", "/c"}}, "/tmp",
      quiv_test::kDefaultTimeoutMs, "typed", "/bin/sh");
  unsetenv("QUIV_DRIVE_Q");
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.stdout_text, "typed");
  EXPECT_EQ(result.stderr_text, "QUIV_CONSOLE=none\nQUIV_DRIVE_C=/c\n/tmp\n");
}

TEST(DirSnapshotTest, NamesEveryChangeButTheAllowedOnes) {
  quiv_test::TempDir root("snapshot");
  quiv_test::write_file_bytes(root / "a/kept.txt", "same");
  quiv_test::write_file_bytes(root / "a/changed.txt", "before");
  quiv_test::write_file_bytes(root / "gone.txt", "x");
  quiv_test::write_file_bytes(root / "log.txt", "1");
  const quiv_test::DirSnapshot before = quiv_test::snapshot_directory(root.path());
  // Both contents are six bytes long, so the size alone cannot show this change.
  quiv_test::write_file_bytes(root / "a/changed.txt", "after!");  // same size would do too
  std::filesystem::remove(root / "gone.txt");
  quiv_test::write_file_bytes(root / "a/new/added.txt", "new");
  quiv_test::write_file_bytes(root / "log.txt", "12");
  // log.txt changed too but is on the allowed list, and a/kept.txt is not named because it stayed
  // the same. Changes and removals come before additions, and a new directory gets a line of its
  // own besides the file in it.
  EXPECT_EQ(quiv_test::describe_changes(before, quiv_test::snapshot_directory(root.path()), {"log.txt"}),
            "changed: a/changed.txt (file of 6 bytes, now file of 6 bytes)\n"
            "removed: gone.txt\n"
            "added: a/new (directory)\n"
            "added: a/new/added.txt (file of 3 bytes)\n");
}

}  // namespace
