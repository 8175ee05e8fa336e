// The full-screen reader on a real pty, read through libvterm as a UTF-8
// terminal: open, move, search, filter, tag, write, quit, resize.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/door_process.h"
#include "tests/support/small_packet.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_terminal.h"

namespace {

using quiv_test::Key;

class ReaderOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override { quiv_test::WriteSmallPacket(packet); }

  void Open(int rows = 24, int cols = 80) {
    quiv_test::DoorOptions options;
    options.program = quiv_test::ReaderBinary();
    options.args = {packet.string()};
    options.env = {{"XDG_STATE_HOME", (dir / "state").string()}};
    terminal.reset();
    terminal = std::make_unique<quiv_test::Utf8Terminal>(options, rows, cols);
    ASSERT_TRUE(WaitFor("?:help")) << screen().dump();
  }

  quiv_test::VtermScreen& screen() { return terminal->screen(); }
  bool WaitFor(std::string_view cp437) { return terminal->wait_for(cp437); }
  bool WaitForBar(int row) { return terminal->wait_for_reverse(row, 3); }
  bool BarOn(int row) { return screen().cell(row, 3).reverse; }
  std::string Row(int row) { return terminal->row(row); }
  void Press(Key key) { terminal->press(key); }
  void Type(std::string_view text) { terminal->type(text); }
  int WaitExit() { return terminal->process().wait_exit(); }

  quiv_test::TempDir dir{"quivread-screen"};
  std::filesystem::path packet = dir / "pkt";
  std::unique_ptr<quiv_test::Utf8Terminal> terminal;
};

TEST_F(ReaderOnATerminal, MoveSearchTagAndWrite) {
  Open();
  EXPECT_EQ(Row(1).rfind(" Star-Base-BBS | Areas", 0), 0u) << screen().dump();
  EXPECT_TRUE(Row(1).ends_with("1/3  Tags: 0")) << screen().dump();
  EXPECT_EQ(Row(2), "  Area  Chosen  Files  Tagged  Name");
  EXPECT_EQ(Row(3), "     1  yes         2          Utilities");
  EXPECT_EQ(Row(4), "     2              0          Empty");
  EXPECT_EQ(Row(24), " ?:help  Enter:open  /:find  n:next  d:date  t:tags  w:write  q:quit");
  EXPECT_TRUE(BarOn(3));

  Press(Key::kDown);
  Press(Key::kDown);
  ASSERT_TRUE(WaitForBar(5)) << screen().dump();
  Press(Key::kEnter);
  ASSERT_TRUE(WaitFor("| Area 3: Games")) << screen().dump();
  // One area: no area column.
  EXPECT_EQ(Row(2), "  Name            Size  Date        Description");
  EXPECT_EQ(Row(3), "  TETRIS.ZIP       900  2024-03-06  Falling blocks");
  EXPECT_EQ(Row(24), " ?:help  Enter:open  Space:tag  /:find  v:full  t:tags  w:write  q:back  Q:quit");
  Type(" ");
  ASSERT_TRUE(WaitFor("Tags: 1 (not written)")) << screen().dump();
  EXPECT_EQ(Row(3).rfind("* TETRIS.ZIP", 0), 0u) << screen().dump();

  Press(Key::kEscape);
  ASSERT_TRUE(WaitFor("| Areas")) << screen().dump();
  Type("/LiSt\r");
  ASSERT_TRUE(WaitFor("| Search \"LiSt\"")) << screen().dump();
  EXPECT_NE(Row(23).find("2 files hold \"LiSt\"."), std::string::npos) << screen().dump();
  EXPECT_EQ(Row(2), "   Area  Name            Size  Date        Description");
  EXPECT_EQ(Row(3).rfind("      1  LIST92.ZIP", 0), 0u);
  EXPECT_EQ(Row(4).rfind("      1  PKZ204G.EXE     2.0M  2023-01-09  PKZIP 2.04g", 0), 0u);
  EXPECT_EQ(Row(5), std::string(43, ' ') + "compresses, tests and lists \x84rchives");  // the line that matched
  Press(Key::kEnd);
  ASSERT_TRUE(WaitForBar(4));
  Press(Key::kEnter);  // the whole description
  ASSERT_TRUE(WaitFor(" 2097152 bytes, 2023-01-09")) << screen().dump();
  // The screen shown as CP437 again: the packet's own byte came through as Unicode.
  EXPECT_EQ(Row(7), " PKZIP 2.04g");
  EXPECT_EQ(Row(8), " compresses, tests and lists \x84rchives");  // the list's indent trimmed
  Type(" ");  // tagged from the description
  ASSERT_TRUE(WaitFor("Tags: 2 (not written)")) << screen().dump();
  Press(Key::kBackspace);
  ASSERT_TRUE(WaitFor("| Search")) << screen().dump();

  Type("w");
  ASSERT_TRUE(WaitFor("(2 files).")) << screen().dump();
  EXPECT_NE(Row(1).find("Tags: 2"), std::string::npos);
  EXPECT_EQ(Row(1).find("not written"), std::string::npos);
  Type("q");  // back to the areas, then out
  ASSERT_TRUE(WaitFor("| Areas")) << screen().dump();
  Type("q");
  EXPECT_EQ(WaitExit(), 0) << screen().dump();

  // The same files tagged on the command line give the same bytes.
  std::filesystem::create_directory(dir / "cli");
  const auto cli = quiv_test::run_door({"tag", packet.string(), "3:TETRIS.ZIP", "1:PKZ204G.EXE", "-o",
                                        (dir / "cli").string()},
                                       {}, {}, quiv_test::kDefaultTimeoutMs, {}, quiv_test::ReaderBinary());
  ASSERT_EQ(cli.exit_code, 0) << cli.stderr_text;
  EXPECT_EQ(quiv_test::read_file_bytes(packet / "QUIVStar.NEW"),
            quiv_test::read_file_bytes(dir / "cli" / "QUIVStar.NEW"));
}

TEST_F(ReaderOnATerminal, UnwrittenTagsAskFirstAndSurviveClosing) {
  Open();
  Press(Key::kEnter);
  ASSERT_TRUE(WaitFor("| Area 1: Utilities")) << screen().dump();
  Type(" ");
  ASSERT_TRUE(WaitFor("Tags: 1 (not written)"));
  Type("Q");  // quits from any depth
  ASSERT_TRUE(WaitFor("Tags not written to QUIVStar.NEW. Write them now?")) << screen().dump();
  Press(Key::kEscape);  // stays
  ASSERT_TRUE(WaitFor("?:help"));
  EXPECT_TRUE(terminal->process().running());
  Type("Q");
  ASSERT_TRUE(WaitFor("Write them now?"));
  Type("n");  // one key
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_FALSE(std::filesystem::exists(packet / "QUIVStar.NEW"));

  Open();  // the tag is back, still not in the tag file
  ASSERT_TRUE(WaitFor("Tags: 1 (not written)")) << screen().dump();
  Type("t");
  ASSERT_TRUE(WaitFor("| Tagged files")) << screen().dump();
  EXPECT_EQ(Row(3).rfind("*     1  LIST92.ZIP", 0), 0u) << screen().dump();
  Type("Q");
  ASSERT_TRUE(WaitFor("Write them now?"));
  Type("y");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(quiv_test::read_file_bytes(packet / "QUIVStar.NEW"),
            std::string("\x0ALIST92.ZIP\0\0\x01\x00", 15));
}

TEST_F(ReaderOnATerminal, TagsFromTheCommandLineShowOnTheScreen) {
  auto command = [&](std::vector<std::string> args) {
    const auto result = quiv_test::run_door(args, {{"XDG_STATE_HOME", (dir / "state").string()}}, {},
                                            quiv_test::kDefaultTimeoutMs, {}, quiv_test::ReaderBinary());
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
  };
  Open();
  Press(Key::kEnter);
  ASSERT_TRUE(WaitFor("| Area 1: Utilities")) << screen().dump();
  Type(" Q");
  ASSERT_TRUE(WaitFor("Write them now?")) << screen().dump();
  Type("n");
  EXPECT_EQ(WaitExit(), 0);

  command({"tag", packet.string(), "3:TETRIS.ZIP"});
  Open();
  ASSERT_TRUE(WaitFor("Tags: 2 (not written)")) << screen().dump();  // the file lacks LIST92.ZIP
  Type("t");
  ASSERT_TRUE(WaitFor("| Tagged files")) << screen().dump();
  EXPECT_EQ(Row(3).rfind("*     1  LIST92.ZIP", 0), 0u) << screen().dump();
  EXPECT_EQ(Row(4).rfind("*     3  TETRIS.ZIP", 0), 0u) << screen().dump();
  Type("Q");
  ASSERT_TRUE(WaitFor("Write them now?"));
  Type("n");
  EXPECT_EQ(WaitExit(), 0);

  command({"untag", packet.string(), "1:LIST92.ZIP"});
  Open();
  EXPECT_TRUE(Row(1).ends_with("Tags: 1 900 ~0:01")) << screen().dump();  // and the file holds them
  // Back where the last run left: in area 1, on its first file.
  EXPECT_NE(Row(1).find("| Area 1: Utilities"), std::string::npos) << screen().dump();
  Type("Q");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(ReaderOnATerminal, DateFilterAndNextHit) {
  Open();
  Type("d2024-03-06\r");
  ASSERT_TRUE(WaitFor("| All files since 2024-03-06")) << screen().dump();
  EXPECT_EQ(Row(3).rfind("      3  TETRIS.ZIP", 0), 0u);
  EXPECT_EQ(Row(4), "");
  Press(Key::kEscape);
  Type("d\r");  // empty: every date again
  ASSERT_TRUE(WaitFor("| Areas"));
  Type("/zi\xC3\x84\x7fp\r");  // a typed letter taken back with Backspace
  ASSERT_TRUE(WaitFor("| Search \"zip\"")) << screen().dump();
  Press(Key::kEscape);
  ASSERT_TRUE(WaitFor("| Areas"));
  // n: the next area that holds a hit, past the empty one.
  Type("n");
  ASSERT_TRUE(WaitForBar(5)) << screen().dump();
  Type("n");
  ASSERT_TRUE(WaitForBar(3)) << screen().dump();
  Type("N");  // and back
  ASSERT_TRUE(WaitForBar(5)) << screen().dump();
  Type("q");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(ReaderOnATerminal, TotalsPerAreaAndTheDownloadTimeAtTheCallersSpeed) {
  Open();
  Type("\r ");  // LIST92.ZIP, 61234 bytes: 19 s at 33.6 kbit/s
  ASSERT_TRUE(WaitFor("Tags: 1 (not written) 60K ~0:19")) << screen().dump();
  Press(Key::kEscape);
  ASSERT_TRUE(WaitFor("     1  yes         2       1  Utilities")) << screen().dump();
  Type("s2400\r");
  ASSERT_TRUE(WaitFor("Download times at 2.4kbit/s.")) << screen().dump();
  EXPECT_TRUE(Row(1).ends_with("Tags: 1 (not written) 60K ~4:16")) << screen().dump();
  Type("Q");
  ASSERT_TRUE(WaitFor("Write them now?"));
  Type("n");
  EXPECT_EQ(WaitExit(), 0);

  Open();  // the speed is kept
  Type("t");
  ASSERT_TRUE(WaitFor("1 file, 61234 bytes: about 4:16 at 2.4kbit/s (s sets the speed).")) << screen().dump();
  Type("Q");
  ASSERT_TRUE(WaitFor("Write them now?"));
  Type("n");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(ReaderOnATerminal, SearchShowsTheMatchingLineAndReplacesTheLast) {
  Open();
  Type("/COMPRESSES\r");
  ASSERT_TRUE(WaitFor("1 file holds \"COMPRESSES\".")) << screen().dump();
  // The hit's row as in a list, and under it the line that holds the text
  // (its list's indent trimmed), the text marked.
  EXPECT_EQ(Row(3), "      1  PKZ204G.EXE     2.0M  2023-01-09  PKZIP 2.04g") << screen().dump();
  EXPECT_EQ(Row(4), std::string(43, ' ') + "compresses, tests and lists \x84rchives") << screen().dump();
  EXPECT_FALSE(screen().cell(4, 43).bold);
  EXPECT_TRUE(screen().cell(4, 44).bold && screen().cell(4, 53).bold);
  EXPECT_FALSE(screen().cell(4, 54).bold);

  // In an area, / searches that area; Tab in the prompt, every area.
  Press(Key::kEscape);
  ASSERT_TRUE(WaitFor("| Areas")) << screen().dump();
  Type("\r/");
  ASSERT_TRUE(WaitFor("Search area 1 (Tab: every area): ")) << screen().dump();
  Type("blocks\r");
  ASSERT_TRUE(WaitFor("| Search \"blocks\" in area 1")) << screen().dump();
  EXPECT_TRUE(WaitFor("0 files hold \"blocks\"."));
  Type("/\tblocks\r");  // from the hits of area 1: the same area, Tab: all
  ASSERT_TRUE(WaitFor("1 file holds \"blocks\".")) << screen().dump();
  EXPECT_EQ(Row(3).rfind("      3  TETRIS.ZIP", 0), 0u) << screen().dump();
  // The new search took the old one's place: one step back is the area.
  Press(Key::kEscape);
  ASSERT_TRUE(WaitFor("| Area 1: Utilities")) << screen().dump();
  Type("q");
  ASSERT_TRUE(WaitFor("| Areas")) << screen().dump();
  Type("q");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(ReaderOnATerminal, SortFilterEmptyAreasAndTheDateInEveryView) {
  Open();
  Type("e");
  ASSERT_TRUE(WaitFor("Areas without files hidden.")) << screen().dump();
  EXPECT_EQ(Row(4), "     3  yes         1          Games");
  Type("e");
  ASSERT_TRUE(WaitFor("     2              0          Empty")) << screen().dump();

  // The date filter in the areas' title and counts.
  Type("d2024-03-06\r");
  ASSERT_TRUE(WaitFor("| All files since 2024-03-06")) << screen().dump();
  Press(Key::kEscape);
  ASSERT_TRUE(WaitFor("| Areas since 2024-03-06")) << screen().dump();
  EXPECT_EQ(Row(3), "     1  yes         0          Utilities");
  EXPECT_EQ(Row(5), "     3  yes         1          Games");
  Type("d\r");
  ASSERT_TRUE(WaitFor("     1  yes         2          Utilities")) << screen().dump();

  Type("\r");
  ASSERT_TRUE(WaitFor("| Area 1: Utilities")) << screen().dump();
  struct Step {
    const char* message;
    const char* first;
  };
  for (const Step step : {Step{"Sorted by name.", "  LIST92.ZIP"}, Step{"Sorted newest first.", "  LIST92.ZIP"},
                          Step{"Sorted largest first.", "  PKZ204G.EXE"},
                          Step{"Sorted as the packet lists them.", "  LIST92.ZIP"}}) {
    Type("o");
    ASSERT_TRUE(WaitFor(step.message)) << screen().dump();
    EXPECT_EQ(Row(3).rfind(step.first, 0), 0u) << screen().dump();
  }
  Type("&Viewer\r");
  ASSERT_TRUE(WaitFor("1 row holds \"Viewer\".")) << screen().dump();
  EXPECT_NE(Row(1).find("| Area 1: Utilities holding \"Viewer\""), std::string::npos) << screen().dump();
  EXPECT_EQ(Row(3).rfind("  LIST92.ZIP", 0), 0u);
  EXPECT_EQ(Row(4), "");
  Type("Q");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(ReaderOnATerminal, AResizeRedrawsAtTheNewSize) {
  Open(24, 80);
  // A fresh terminal of the new size: the redraw alone must make the whole screen.
  terminal->resize(30, 100);
  ASSERT_TRUE(WaitFor("?:help")) << screen().dump();
  EXPECT_EQ(Row(30).rfind(" ?:help", 0), 0u) << screen().dump();
  EXPECT_EQ(Row(3), "     1  yes         2          Utilities");
  EXPECT_NE(Row(1).find("Tags: 0"), std::string::npos);
  EXPECT_TRUE(screen().cell(1, 100).reverse);  // the title bar spans the new width
  // A resize in the middle of a prompt: the whole screen again, the prompt
  // and what was typed kept.
  Type("/tet");
  ASSERT_TRUE(WaitFor("Search every area: tet")) << screen().dump();
  terminal->resize(24, 80);
  ASSERT_TRUE(WaitFor("Search every area: tet")) << screen().dump();
  EXPECT_EQ(Row(24).rfind(" ?:help", 0), 0u) << screen().dump();
  EXPECT_EQ(Row(3), "     1  yes         2          Utilities");
  Type("ris\r");
  ASSERT_TRUE(WaitFor("1 file holds \"tetris\".")) << screen().dump();
  Type("Q");
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
