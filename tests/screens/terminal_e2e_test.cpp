// The screens of the built door as the caller's terminal and the sysop's
// console show them, with keys from both sides, over every kind of line.

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "machine/dos/cp437.h"
#include "tests/support/door_process.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

using quiv_test::CallerLine;
using quiv_test::ConsoleKind;
using quiv_test::DoorProcess;
using quiv_test::Key;
using quiv_test::VtermScreen;

constexpr std::string_view kMenuText = "]uit QUIV Door";
constexpr std::string_view kHelpPrompt = "Press ENTER to go back...";
constexpr std::string_view kSelectionTitle = " Select the areas to include in the Packet: ";
constexpr const char* kLogEvent = " Changed his areas selection";

std::string Cp437(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t code_point = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) {
      code_point = code_point << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += static_cast<char>(machine::UnicodeToCp437(code_point).value_or('?'));
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// A piece of screen text with its position and its PrintAt colours.
struct Piece {
  int row, column;
  std::string text;  // CP437
  int bold, foreground, background;
};

std::vector<Piece> MenuPieces() {
  std::vector<Piece> p = {
      {4, 15, "Q", 1, 34, 44},
      {4, 16, "U", 1, 35, 44},
      {4, 17, "IV", 1, 37, 44},
      {4, 19, Cp437(" - Quick Unattended Index Viewer ■ Version 2.10 "), 1, 37, 44},
      {4, 67, Cp437("▄"), 1, 37, 40},
      {5, 17, std::string(51, '\xDF'), 1, 37, 40},
      {9, 26, Cp437("┌≡─────────────────────────≡┐"), 1, 37, 44},
      {15, 26, Cp437("└≡─────────────────────────≡┘"), 1, 37, 44},
  };
  const char* lines[] = {"D]ownload files packet   │", "U]pload a tag-file       │",
                         "C]onfiguration packet    │", "H]elp                    │",
                         "Q]uit QUIV Door          │"};
  for (int k = 0; k < 5; ++k) {
    const std::string line = Cp437(lines[k]);
    p.push_back({10 + k, 26, Cp437("│ ["), 1, 37, 44});
    p.push_back({10 + k, 29, line.substr(0, 1), 1, 33, 44});
    p.push_back({10 + k, 30, line.substr(1), 1, 37, 44});
  }
  return p;
}

// The sysop's colours: the door's own palette, where bold blue behind is
// light blue (9) and yellow is 14 even without bold.
int LocalColour(int code, int bold, bool background) {
  static const int normal[8] = {0, 4, 2, 14, 1, 5, 3, 7};
  static const int bright_fg[8] = {8, 12, 10, 14, 9, 13, 11, 15};
  static const int bright_bg[8] = {0, 12, 10, 14, 9, 13, 11, 15};
  const int k = code % 10;
  if (bold == 0) return normal[k];
  return background ? bright_bg[k] : bright_fg[k];
}

// Compares rows 1..23 character by character, and every piece's cells
// colour by colour: the caller's colours as a PC ANSI terminal shows the
// sequences, the console's as the door's palette.
void ExpectPieces(const VtermScreen& screen, const std::vector<Piece>& pieces, bool console) {
  std::vector<std::string> rows(24, std::string(80, ' '));
  for (const Piece& piece : pieces) rows[piece.row].replace(piece.column - 1, piece.text.size(), piece.text);
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(machine::Cp437ToUtf8(screen.row_text(row)), machine::Cp437ToUtf8(rows[row]))
        << "row " << row << "\n" << screen.dump();
  }
  for (const Piece& piece : pieces) {
    const int fg = console ? LocalColour(piece.foreground, piece.bold, false)
                           : quiv_test::PcColour(piece.foreground, piece.bold != 0);
    const int bg = console ? LocalColour(piece.background, piece.bold, true)
                           : quiv_test::PcColour(piece.background, false);
    for (std::size_t i = 0; i < piece.text.size(); ++i) {
      const quiv_test::Cell cell = screen.cell(piece.row, piece.column + static_cast<int>(i));
      ASSERT_EQ(cell.fg, fg) << "foreground at " << piece.row << "," << piece.column + i;
      ASSERT_EQ(cell.bg, bg) << "background at " << piece.row << "," << piece.column + i;
    }
  }
}

class TerminalE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { bbs = sample_bbs::WriteSampleBbs(root.path()); }

  std::unique_ptr<DoorProcess> Start(CallerLine line = CallerLine::kPty,
                                     ConsoleKind console = ConsoleKind::kPty) {
    quiv_test::DoorOptions options;
    options.args = bbs.door_args;
    options.env = bbs.environment;
    options.cwd = bbs.cwd;
    options.line = line;
    options.console = console;
    auto door = std::make_unique<DoorProcess>(options);
    EXPECT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
    return door;
  }

  std::string users_dat() const {
    const auto path = bbs.host("C:\\QUIV\\USERS.DAT");
    return std::filesystem::exists(path) ? quiv_test::read_file_bytes(path) : std::string();
  }
  std::string log() const {
    return std::filesystem::exists(bbs.log_file()) ? quiv_test::read_file_bytes(bbs.log_file())
                                                   : std::string();
  }

  quiv_test::TempDir root{"terminal"};
  sample_bbs::SampleBbs bbs;
};

// The highlight bar: black on light grey in the name column.
bool Highlighted(const VtermScreen& screen, int row) {
  const quiv_test::Cell cell = screen.cell(row, 21);
  return cell.fg == 0 && cell.bg == 7;
}

int HighlightedRow(const VtermScreen& screen) {
  for (int row = 5; row <= 21; ++row) {
    if (Highlighted(screen, row)) return row;
  }
  return 0;
}

// Each pass of the selection ends by drawing the bar: its position and
// colours, then the 40-character name. When the bytes so far end so, the
// door has drawn everything for the last key and waits for the next one.
bool BarDrawnLast(const std::string& bytes, int row) {
  const std::string bar = "\x1b[" + std::to_string(row) + ";21H\x1b[0;30;47m";
  return bytes.size() >= bar.size() + 40 &&
         bytes.compare(bytes.size() - 40 - bar.size(), bar.size(), bar) == 0;
}

TEST_F(TerminalE2eTest, MainMenuOnBothScreensCellByCell) {
  auto door = Start();
  ASSERT_TRUE(door->wait_console_text(kMenuText)) << door->console_screen().dump();
  ASSERT_TRUE(door->wait_console_text("[F9] for Help"));

  ExpectPieces(door->caller_screen(), MenuPieces(), false);
  ExpectPieces(door->console_screen(), MenuPieces(), true);
  EXPECT_EQ(door->caller_screen().cursor().row, 15);
  EXPECT_EQ(door->caller_screen().cursor().col, 26);

  // The status bar is the sysop's only: black on grey on the console, blank
  // for the caller.
  const VtermScreen& console = door->console_screen();
  const std::string caller_line = bbs.options.caller_name + " of " + bbs.options.location + " at ";
  EXPECT_EQ(console.text_at(24, 1, static_cast<int>(caller_line.size())), caller_line);
  EXPECT_EQ(console.text_at(24, 68, 13), "[F9] for Help");
  EXPECT_EQ(console.text_at(25, 1, 17), "Security: 100    ");
  EXPECT_EQ(console.text_at(25, 72, 9), "[NODE  1]");
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(console.cell(25, column).bg, 7) << column;
    EXPECT_EQ(console.cell(24, column).fg, 0) << column;
  }
  EXPECT_EQ(door->caller_screen().row_text(24), std::string(80, ' '));
  EXPECT_EQ(door->caller_screen().row_text(25), std::string(80, ' '));

  // A redraw sends exactly the PrintAt strings, from the screen clear on.
  door->clear_caller_bytes();
  door->send_caller("x");
  ASSERT_TRUE(door->wait_until([&] {
    return door->caller_bytes().ends_with("\x1b[15;26H\x1b[0;30;40m");
  }));
  EXPECT_TRUE(door->caller_bytes().starts_with(
      "\x1b[0;37;40m\x1b[2J\x1b[4;15H\x1b[1;34;44mQ\x1b[4;16H\x1b[1;35;44mU\x1b[4;17H\x1b[1;37;44mI"));
  door->send_caller("q");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(TerminalE2eTest, KeysFromBothSides) {
  auto door = Start();
  VtermScreen& caller = door->caller_screen();

  door->send_console("h");  // the sysop's lower case counts
  ASSERT_TRUE(door->wait_caller_text(kHelpPrompt)) << caller.dump();
  ASSERT_TRUE(door->wait_console_text(kHelpPrompt)) << door->console_screen().dump();
  EXPECT_TRUE(caller.contains("_ The QUIV System has two parts, this door program, and an offline"));
  door->send_caller("\x1b");  // a lone ESC is a key
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << caller.dump();

  door->send_caller("c");
  ASSERT_TRUE(door->wait_until([&] { return BarDrawnLast(door->caller_bytes(), 5); }))
      << caller.dump();

  struct Step {
    const char* label;
    bool console;
    std::string bytes;  // empty: the key below
    Key key;
    int row;  // where the bar is afterwards
  } steps[] = {
      {"console cursor down", true, "", Key::kDown, 6},
      {"caller cursor down", false, "", Key::kDown, 7},
      {"caller digit 2", false, "2", Key::kEnter, 8},
      {"console digit 8", true, "8", Key::kEnter, 7},
      {"console cursor up", true, "", Key::kUp, 6},
      {"caller cursor up", false, "\x1b[A", Key::kEnter, 5},
      // Application cursor mode's keys count as the normal mode's, with no
      // stray letter after them.
      {"caller ESC O B", false, "\x1bOB", Key::kEnter, 6},
      {"caller ESC O A", false, "\x1bOA", Key::kEnter, 5},
      {"caller down after it", false, "\x1b[B", Key::kEnter, 6},
      {"caller lower-case b is no cursor key", false, "b", Key::kEnter, 6},
      {"caller Shift-B is no cursor key", false, "B", Key::kEnter, 6},
      {"caller End: the last of the 10 areas", false, "\x1b[F", Key::kEnter, 14},
      {"caller Insert is no key of this screen", false, "\x1b[2~", Key::kEnter, 14},
      {"caller Home", false, "\x1b[H", Key::kEnter, 5},
      {"caller PgDn: a page on, at most the last", false, "\x1b[6~", Key::kEnter, 14},
      {"caller PgUp", false, "\x1b[5~", Key::kEnter, 5},
      {"caller cursor down to where it was", false, "\x1b[B", Key::kEnter, 6},
      // A NUL byte is no key (the wait goes on), and above all no lost carrier.
      {"caller NUL", false, std::string(1, '\0') + "b", Key::kEnter, 6},
      {"console Ctrl-@", true, std::string(1, '\0'), Key::kEnter, 6},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    door->clear_caller_bytes();
    if (s.console) {
      if (s.bytes.empty()) door->send_console_key(s.key); else door->send_console(s.bytes);
    } else {
      if (s.bytes.empty()) door->send_caller_key(s.key); else door->send_caller(s.bytes);
    }
    // Every key, even one that changes nothing, ends with the bar drawn
    // again; so the next key is not typed ahead of this one.
    ASSERT_TRUE(door->wait_until([&] { return BarDrawnLast(door->caller_bytes(), s.row); }))
        << caller.dump();
    EXPECT_EQ(HighlightedRow(caller), s.row) << caller.dump();
  }

  // A cursor key split in two pieces on the line is still one key.
  door->send_caller("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  door->send_caller("[B");
  ASSERT_TRUE(door->wait_until([&] { return HighlightedRow(caller) == 7; })) << caller.dump();
  door->send_caller("\x1b[");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  door->send_caller("A");
  ASSERT_TRUE(door->wait_until([&] { return HighlightedRow(caller) == 6; })) << caller.dump();

  // The console's picture follows the caller's.
  ASSERT_TRUE(door->wait_until([&] {
    const quiv_test::Cell cell = door->console_screen().cell(6, 21);
    return cell.fg == 0 && cell.bg == 7;
  })) << door->console_screen().dump();

  door->send_console("q");  // the sysop's q leaves
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << caller.dump();
  door->send_caller("Q");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(TerminalE2eTest, FunctionKeysChangeOnlyTheStatusBar) {
  auto door = Start();
  VtermScreen& console = door->console_screen();
  // The whole menu first, the cursor at its prompt: the screen the keys must keep.
  ASSERT_TRUE(door->wait_until([&] {
    return console.contains("[F9] for Help") && console.contains(kMenuText) &&
           console.cursor().row == 15 && console.cursor().col == 26;
  })) << console.dump();
  std::vector<std::string> upper;
  for (int row = 1; row <= 23; ++row) upper.push_back(console.row_text(row));
  door->clear_caller_bytes();

  // The console's redraw may come in pieces: the whole second layout is awaited.
  door->send_console_key(Key::kF2);
  EXPECT_TRUE(door->wait_until([&] {
    return console.contains("Voice: ") && console.text_at(25, 1, 7) == "Data:  " &&
           console.text_at(24, 23, 11) == "Last call: " &&
           console.text_at(25, 23, 14) == "Times called: ";
  })) << console.dump();

  door->send_console_key(Key::kF10);
  EXPECT_TRUE(door->wait_until([&] {
    return console.row_text(24) == std::string(80, ' ') && console.cell(24, 1).bg == 0 &&
           console.row_text(25) == std::string(80, ' ');
  })) << console.dump();

  door->send_console_key(Key::kF1);
  EXPECT_TRUE(door->wait_until([&] {
    return console.contains("[F9] for Help") && console.cell(24, 1).bg == 7;
  })) << console.dump();

  for (int row = 1; row <= 23; ++row) EXPECT_EQ(console.row_text(row), upper[row - 1]) << row;
  // The cursor's way back may come in a later piece than the bar's text.
  door->wait_until([&] { return console.cursor().row == 15 && console.cursor().col == 26; });
  EXPECT_EQ(console.cursor().row, 15);
  EXPECT_EQ(console.cursor().col, 26);
  EXPECT_EQ(door->caller_bytes(), "");

  // The menu still waits for its key.
  door->send_caller("h");
  ASSERT_TRUE(door->wait_caller_text(kHelpPrompt)) << door->caller_screen().dump();
  door->send_caller("\r");
  ASSERT_TRUE(door->wait_caller_text(kMenuText));
  door->send_caller("q");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(TerminalE2eTest, HangingUpAtAnyScreenEndsTheDoorAndSavesNothing) {
  struct Case {
    const char* label;
    std::string keys;
    std::string_view shown;
  } cases[] = {
      {"main menu", "", kMenuText},
      {"help screen", "h", kHelpPrompt},
      {"area selection, after changes", "c-", kSelectionTitle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto door = Start();
    const std::string users_before = users_dat();
    const std::string log_before = log();
    if (!c.keys.empty()) {
      door->send_caller(c.keys.substr(0, 1));
      ASSERT_TRUE(door->wait_caller_text(c.shown)) << door->caller_screen().dump();
      if (c.keys.size() > 1) {
        door->send_caller(c.keys.substr(1));
        ASSERT_TRUE(door->wait_until([&] {
          return door->caller_screen().cell(5, 19).ch == ' ';
        })) << door->caller_screen().dump();
      }
    }
    door->hang_up();
    EXPECT_EQ(door->wait_exit(), 0);
    EXPECT_EQ(users_dat(), users_before);
    // Only the call's end is logged: no selection saved.
    const std::string after = log();
    ASSERT_EQ(after.substr(0, log_before.size()), log_before);
    const std::regex ended(
        "> \\d\\d:\\d\\d:\\d\\d  QUIV-Door: John Caller Lost carrier\r\n"
        "> \\d\\d:\\d\\d:\\d\\d  QUIV-Door: John Caller Left the door\r\n");
    EXPECT_TRUE(std::regex_match(after.substr(log_before.size()), ended)) << after;
  }
}

// The settings of a terminal, read through its device path.
termios SettingsOf(const std::string& device) {
  termios settings{};
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(fd, 0) << device;
  if (fd >= 0) {
    EXPECT_EQ(tcgetattr(fd, &settings), 0) << device;
    close(fd);
  }
  return settings;
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

// However the door ends, the caller's line and the sysop's console are the
// terminals they were before it started, and the exit code is 0.
TEST_F(TerminalE2eTest, EveryWayOutGivesBothTerminalsBack) {
  enum class End { kQuit, kSignal, kErrorExit, kStartupStop };
  struct Case {
    const char* label;
    End end;
    int signal_number;
  } cases[] = {
      {"Q at the main menu", End::kQuit, 0},
      {"SIGTERM", End::kSignal, SIGTERM},
      {"SIGHUP", End::kSignal, SIGHUP},
      {"SIGINT", End::kSignal, SIGINT},
      {"error exit: USERS.DAT cannot be written", End::kErrorExit, 0},
      {"start-up stop: no command line", End::kStartupStop, 0},
  };
  // Both terminals start as a new pty does.
  const quiv_test::Pty fresh;
  const termios cooked = SettingsOf(fresh.slave_path());
  ASSERT_NE(cooked.c_lflag & ICANON, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    quiv_test::DoorOptions options;
    options.args = c.end == End::kStartupStop ? std::vector<std::string>{} : bbs.door_args;
    options.env = bbs.environment;
    options.cwd = bbs.cwd;
    options.console = ConsoleKind::kPty;
    options.raw_caller_line = false;  // cooked, as a BBS may leave it
    DoorProcess door(options);
    if (c.end != End::kStartupStop) {
      ASSERT_TRUE(door.wait_caller_text(kMenuText)) << door.caller_screen().dump();
      EXPECT_EQ(SettingsOf(door.caller_device()).c_lflag & ICANON, 0u) << "raw while it runs";
    }
    switch (c.end) {
      case End::kQuit:
        door.send_caller("q");
        break;
      case End::kSignal:
        door.signal(c.signal_number);
        break;
      case End::kErrorExit: {
        const auto users = bbs.host("C:\\QUIV\\USERS.DAT");
        std::filesystem::remove(users);
        std::filesystem::create_directory(users);
        door.send_caller("c");
        ASSERT_TRUE(door.wait_caller_text(kSelectionTitle)) << door.caller_screen().dump();
        door.send_caller("Q");
        break;
      }
      case End::kStartupStop:
        break;
    }
    EXPECT_EQ(door.wait_exit(), 0) << door.stderr_text();
    EXPECT_TRUE(SameSettings(SettingsOf(door.caller_device()), cooked));
    EXPECT_TRUE(SameSettings(SettingsOf(door.console_device()), cooked));
    if (c.end == End::kErrorExit) {
      EXPECT_NE(door.console_bytes().find("ERROR - "), std::string::npos) << door.console_bytes();
    }
  }
}

// A BBS with `count` plain areas "Area 1" .. "Area n", each with an empty list.
class PagingTest : public ::testing::Test {
 protected:
  std::unique_ptr<DoorProcess> Start(int count) {
    sample_bbs::SampleOptions options;
    std::vector<sample_bbs::AreaSpec> areas;
    for (int n = 1; n <= count; ++n) {
      sample_bbs::AreaSpec area;
      area.name = "Area " + std::to_string(n);
      area.dos_path = "C:\\FILES\\A" + std::to_string(n);
      area.disk_dir = "FILES/A" + std::to_string(n);
      areas.push_back(area);
    }
    options.areas = areas;
    bbs = sample_bbs::WriteSampleBbs(root.path(), options);
    quiv_test::DoorOptions door_options;
    door_options.args = bbs.door_args;
    door_options.env = bbs.environment;
    door_options.cwd = bbs.cwd;
    auto door = std::make_unique<DoorProcess>(door_options);
    EXPECT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
    door->send_caller("c");
    EXPECT_TRUE(door->wait_caller_text(kSelectionTitle)) << door->caller_screen().dump();
    EXPECT_TRUE(door->wait_until([&] { return BarDrawnLast(door->caller_bytes(), 5); }));
    return door;
  }

  // One key, then the bar drawn again at `row`: the key has been taken.
  static void Press(DoorProcess& door, std::string_view key, int row) {
    door.clear_caller_bytes();
    door.send_caller(key);
    ASSERT_TRUE(door.wait_until([&] { return BarDrawnLast(door.caller_bytes(), row); }))
        << key << " -> row " << row << "\n" << door.caller_screen().dump();
  }

  std::string users_dat() const { return quiv_test::read_file_bytes(bbs.host("C:\\QUIV\\USERS.DAT")); }

  quiv_test::TempDir root{"paging"};
  sample_bbs::SampleBbs bbs;
};

TEST_F(PagingTest, EighteenAreasTurnToPageTwoAndBack) {
  auto door = Start(18);
  VtermScreen& caller = door->caller_screen();
  for (int row = 6; row <= 21; ++row) Press(*door, "\x1b[B", row);
  Press(*door, "\x1b[B", 5);
  ASSERT_TRUE(door->wait_until([&] { return caller.text_at(5, 21, 7) == "Area 18"; })) << caller.dump();
  for (int row = 6; row <= 21; ++row) {
    EXPECT_EQ(caller.text_at(row, 19, 42), std::string(42, ' ')) << row;
  }
  Press(*door, "\x1b[B", 5);  // nothing below the last area
  Press(*door, "\x1b[A", 21);
  ASSERT_TRUE(door->wait_until([&] { return caller.text_at(21, 21, 7) == "Area 17"; })) << caller.dump();
  EXPECT_EQ(HighlightedRow(caller), 21);
  door->hang_up();
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(PagingTest, PlusOnPageThreeMarksAllAndIsSaved) {
  auto door = Start(40);
  VtermScreen& caller = door->caller_screen();
  Press(*door, "-", 5);
  for (int k = 1; k <= 36; ++k) Press(*door, k % 2 ? "2" : "\x1b[B", 5 + k % 17);
  ASSERT_TRUE(door->wait_until([&] { return caller.text_at(5, 21, 7) == "Area 35"; })) << caller.dump();
  EXPECT_EQ(caller.cell(5, 19).ch, ' ');
  Press(*door, "+", 7);
  for (int row = 5; row <= 10; ++row) EXPECT_EQ(caller.cell(row, 19).ch, 0xFB) << row;
  EXPECT_EQ(caller.cell(11, 19).ch, ' ');  // beyond area 40
  EXPECT_EQ(HighlightedRow(caller), 7);
  door->send_caller("\x1b");
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << caller.dump();
  door->send_caller("q");
  EXPECT_EQ(door->wait_exit(), 0);
  const std::string users = users_dat();
  ASSERT_EQ(users.size(), 300u);
  EXPECT_EQ(users.substr(43, 5), std::string(5, '\xFF'));
}

// Clears every mark, marks area 9 alone and leaves with Q: the saved
// bitmap bytes at offsets 43 and 44. With 9 areas the bar stays on the last.
TEST_F(PagingTest, OnlyAreaNineMarkedSavesItsBitAlone) {
  struct Case {
    int areas;
    std::uint8_t byte_44;  // areas 9..16; bits beyond the area count stay set
  };
  for (const Case& c : {Case{16, 0x01}, Case{9, 0xFF}}) {
    SCOPED_TRACE(std::to_string(c.areas) + " areas");
    std::filesystem::remove(root.path() / "c" / "QUIV" / "USERS.DAT");  // a new record each time
    std::filesystem::remove(root.path() / "c" / "RA" / "RA1.LOG");
    auto door = Start(c.areas);
    Press(*door, "-", 5);
    for (int row = 6; row <= 13; ++row) Press(*door, "\x1b[B", row);
    Press(*door, " ", c.areas > 9 ? 14 : 13);
    door->send_caller("Q");
    ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
    door->send_caller("q");
    EXPECT_EQ(door->wait_exit(), 0);
    const std::string users = users_dat();
    ASSERT_EQ(users.size(), 300u);
    EXPECT_EQ(static_cast<std::uint8_t>(users[43]), 0x00);
    EXPECT_EQ(static_cast<std::uint8_t>(users[44]), c.byte_44);
    EXPECT_NE(quiv_test::read_file_bytes(bbs.log_file()).find(kLogEvent), std::string::npos);
  }
}

class EveryLineTest : public TerminalE2eTest,
                      public ::testing::WithParamInterface<CallerLine> {};

TEST_P(EveryLineTest, SelectionScenarioSavesAndLogs) {
  auto door = Start(GetParam(), ConsoleKind::kNone);
  VtermScreen& caller = door->caller_screen();
  door->send_caller("h");
  ASSERT_TRUE(door->wait_caller_text(kHelpPrompt)) << caller.dump();
  door->send_caller("x");
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << caller.dump();
  door->send_caller("c");
  ASSERT_TRUE(door->wait_caller_text(kSelectionTitle)) << caller.dump();
  ASSERT_TRUE(door->wait_until([&] { return BarDrawnLast(door->caller_bytes(), 5); })) << caller.dump();
  // All areas start selected (a new record): Down, then toggle area 2 off.
  EXPECT_EQ(caller.cell(5, 19).ch, 0xFB);
  door->send_caller("\x1b[B");
  ASSERT_TRUE(door->wait_until([&] { return HighlightedRow(caller) == 6; })) << caller.dump();
  door->send_caller(" ");
  ASSERT_TRUE(door->wait_until([&] {
    return caller.cell(6, 19).ch == ' ' && HighlightedRow(caller) == 7;
  })) << caller.dump();
  door->send_caller("Q");
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << caller.dump();
  door->send_caller("q");
  EXPECT_EQ(door->wait_exit(), 0);

  const std::string users = users_dat();
  ASSERT_EQ(users.size(), 300u);
  // Area 2 is bit 1 of the first bitmap byte; every other bit stays set.
  EXPECT_EQ(static_cast<std::uint8_t>(users[43]), 0xFD);
  EXPECT_EQ(static_cast<std::uint8_t>(users[44]), 0xFF);
  const std::string text = log();
  EXPECT_NE(text.find(bbs.options.caller_name + kLogEvent + "\r\n"), std::string::npos) << text;
}

TEST_P(EveryLineTest, HangingUpInTheSelectionEndsTheDoorAndSavesNothing) {
  auto door = Start(GetParam(), ConsoleKind::kNone);
  const std::string users_before = users_dat();
  door->send_caller("c");
  ASSERT_TRUE(door->wait_until([&] { return BarDrawnLast(door->caller_bytes(), 5); }))
      << door->caller_screen().dump();
  door->send_caller("-");
  ASSERT_TRUE(door->wait_until([&] { return door->caller_screen().cell(5, 19).ch == ' '; }))
      << door->caller_screen().dump();
  door->hang_up();
  EXPECT_EQ(door->wait_exit(), 0);
  EXPECT_EQ(users_dat(), users_before);
  EXPECT_EQ(log().find(kLogEvent), std::string::npos);
}

// A pasted answer, a laggy link or a scripted caller delivers several keys
// in one write; each of them counts, except where the menu throws the
// type-ahead away on purpose.
TEST_P(EveryLineTest, KeysSentInOneWriteAllCount) {
  auto door = Start(GetParam(), ConsoleKind::kNone);
  door->clear_caller_bytes();
  door->send_caller("xh");  // the redraw after "x" drops the "h"
  ASSERT_TRUE(door->wait_until([&] {
    return door->caller_bytes().ends_with("\x1b[15;26H\x1b[0;30;40m");
  })) << door->caller_screen().dump();
  door->send_caller("c");
  ASSERT_TRUE(door->wait_until([&] { return BarDrawnLast(door->caller_bytes(), 5); }))
      << door->caller_screen().dump();
  EXPECT_EQ(door->caller_bytes().find(kHelpPrompt), std::string::npos);

  // Both cursor modes and a digit, all in one write: three rows down.
  door->send_caller("\x1b[B\x1bOB2");
  ASSERT_TRUE(door->wait_until([&] { return BarDrawnLast(door->caller_bytes(), 8); }))
      << door->caller_screen().dump();
  door->send_caller("8\x1bOA");
  ASSERT_TRUE(door->wait_until([&] { return BarDrawnLast(door->caller_bytes(), 6); }))
      << door->caller_screen().dump();
  door->send_caller("Q");
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();

  // The days prompt proposes 14: two backspaces, 999 and Enter in one write.
  door->send_caller("d");
  ASSERT_TRUE(door->wait_caller_text(" Days to scan back:")) << door->caller_screen().dump();
  door->clear_caller_bytes();
  door->send_caller("\b\b999\r");
  ASSERT_TRUE(door->wait_caller_text("Prepare for ZMODEM Download", 30000)) << door->caller_screen().dump();
  const std::string& sent = door->caller_bytes();
  for (const char* digit : {"\x1b[8;34H\x1b[1;33;44m9", "\x1b[8;35H\x1b[1;33;44m9", "\x1b[8;36H\x1b[1;33;44m9"}) {
    EXPECT_NE(sent.find(digit), std::string::npos) << digit;
  }
  EXPECT_NE(sent.find("The packing procedure is now in progress"), std::string::npos);
  door->send_caller("\x1b");
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
  door->send_caller("q");
  EXPECT_EQ(door->wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, EveryLineTest,
                         ::testing::Values(CallerLine::kPty, CallerLine::kSocket, CallerLine::kStdio,
                                           CallerLine::kConnect),
                         [](const auto& info) {
                           switch (info.param) {
                             case CallerLine::kPty: return "pty";
                             case CallerLine::kSocket: return "socket";
                             case CallerLine::kStdio: return "stdio";
                             case CallerLine::kTcp: return "tcp";
                             case CallerLine::kConnect: return "connect";
                           }
                           return "line";
                         });

}  // namespace
