// The full-screen reader's keys on a real pty through libvterm: a table of
// keys and what the screen must show after each, on several terminal types
// and locales and after a resize; the terminals the reader refuses.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/door_process.h"
#include "tests/support/small_packet.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_terminal.h"

namespace {

// Area 1 with 60 files F01.ZIP .. F60.ZIP, area 2 with one.
quiv_test::ExpectedPacket LongPacket() {
  quiv_test::ExpectedPacket packet;
  packet.caller_name = "John Caller";
  packet.bbs_name = "Star-Base-BBS";
  packet.areas = {{"Many", true, true}, {"Other", true, true}};
  for (int i = 1; i <= 60; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.ZIP", i);
    packet.entries.push_back({name, 1000u * i, (44 << 9) | (3 << 5) | 5, 1, {"File number"}});
  }
  packet.entries.push_back({"ONLY.TXT", 10, (44 << 9) | (3 << 5) | 5, 2, {"One"}});
  return packet;
}

struct Setting {
  const char* what;
  std::map<std::string, std::string> env;
  int rows = 24, cols = 80;  // after a resize from 80 x 24 when not that
};

struct Step {
  std::string keys;
  std::string shows;  // a text some row must show
};

std::string Position(int row, int of) {
  return " " + std::to_string(row) + "/" + std::to_string(of) + "  Tags: ";
}

void WritePacket(const std::filesystem::path& packet, const quiv_test::ExpectedPacket& expected) {
  const quiv_test::PacketFiles files = quiv_test::LayOutPacket(expected);
  quiv_test::write_file_bytes(packet / "AREAS.DAT", files.areas_dat);
  quiv_test::write_file_bytes(packet / "FILES.DAT", files.files_dat);
  quiv_test::write_file_bytes(packet / "DESC.DAT", files.desc_dat);
}

// The reader on `packet` at 80 x 24, then resized as `setting` asks.
std::unique_ptr<quiv_test::Utf8Terminal> OpenAs(const Setting& setting, const std::filesystem::path& packet,
                                                const std::filesystem::path& state) {
  quiv_test::DoorOptions options;
  options.program = quiv_test::ReaderBinary();
  options.args = {packet.string()};
  options.env = setting.env;
  options.env["XDG_STATE_HOME"] = state.string();
  auto terminal = std::make_unique<quiv_test::Utf8Terminal>(options, 24, 80);
  EXPECT_TRUE(terminal->wait_for("?:help")) << terminal->screen().dump();
  if (setting.rows != 24) {
    terminal->resize(setting.rows, setting.cols);
    EXPECT_TRUE(terminal->wait_for("?:help")) << terminal->screen().dump();
  }
  return terminal;
}

TEST(ReaderKeys, AsCallersHabitsHaveThemOnEveryTerminal) {
  quiv_test::TempDir dir{"quivread-keys"};
  const auto packet = dir / "pkt";
  WritePacket(packet, LongPacket());

  const Setting settings[] = {
      {"xterm, UTF-8", {}},
      {"vt100 (no PgDn in its entry)", {{"TERM", "vt100"}}},
      {"vt100 under LANG=C", {{"TERM", "vt100"}, {"LC_ALL", "C"}, {"LANG", "C"}}},
      {"xterm after a resize to 100 x 30", {}, 30, 100},
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.what);
    const auto opened = OpenAs(setting, packet, dir / setting.what);
    ASSERT_FALSE(HasFailure());
    quiv_test::Utf8Terminal& terminal = *opened;
    const int page = setting.rows - 4;
    const Step steps[] = {
        {"\r", "| Area 1: Many"},
        {"j", Position(2, 60)},
        {"k", Position(1, 60)},
        {"\x1b[6~", Position(1 + page, 60)},  // PgDn: a whole page
        {"\x06", Position(1 + 2 * page, 60)},  // Ctrl-F
        {"\x02", Position(1 + page, 60)},      // Ctrl-B
        {"b", Position(1, 60)},
        {"G", Position(60, 60)},
        {"g", Position(1, 60)},
        {"\x1b[F", Position(60, 60)},
        {"\x1b[H", Position(1, 60)},
        {"\x1bOB", Position(2, 60)},  // both cursor forms on every TERM
        {"\x1b[B", Position(3, 60)},
        {"\x1bOA", Position(2, 60)},
        {"\x1b[99~j", Position(3, 60)},  // an unknown sequence is no Esc
        {" ", Position(4, 60) + "1 (not written)"},  // Space tags and moves on
        {"\x1b[D", "| Areas"},
        {"\x1b[C", "| Area 1: Many"},
        {"h", "| Areas"},
        {"l", "| Area 1: Many"},
        {"q", "| Areas"},  // q goes back a level
        {"?", "Keys of this view:"},
        {"q", "| Areas"},
        {"\x1bOP", "Keys of this view:"},  // F1
        {"\x1b", "| Areas"},
        {"\x0c", "  Area  Chosen  Files  Tagged  Name"},  // Ctrl-L draws it all again
        {"Q", "Write them now? (y/n, Esc stays)"},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.keys);
      terminal.type(step.keys);
      ASSERT_TRUE(terminal.wait_for(step.shows)) << terminal.screen().dump();
      EXPECT_LE(terminal.row(setting.rows).size(), static_cast<std::size_t>(setting.cols));
    }
    terminal.type("n");
    EXPECT_EQ(terminal.process().wait_exit(), 0);
  }
}

// Area 1 with 30 files whose third description line holds "needle".
quiv_test::ExpectedPacket NeedlePacket() {
  quiv_test::ExpectedPacket packet;
  packet.caller_name = "John Caller";
  packet.bbs_name = "Star-Base-BBS";
  packet.areas = {{"Hay", true, true}};
  for (int i = 1; i <= 30; ++i) {
    char name[16], line[32];
    std::snprintf(name, sizeof name, "F%02d.ZIP", i);
    std::snprintf(line, sizeof line, "holds the needle %02d", i);
    packet.entries.push_back({name, 1000u * i, (44 << 9) | (3 << 5) | 5, 1, {"File number", "made in 1994", line}});
  }
  return packet;
}

// Rows of several screen lines: a search's matching line under each hit,
// and every description line under each row while v shows them whole. The
// pages, the position and the marked text must follow the lines.
TEST(ReaderKeys, HitsAndWholeDescriptionsTakeTheirLines) {
  quiv_test::TempDir dir{"quivread-lines"};
  const auto packet = dir / "pkt";
  WritePacket(packet, NeedlePacket());

  const Setting settings[] = {{"80 x 24", {}}, {"after a resize to 100 x 30", {}, 30, 100}};
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.what);
    const auto opened = OpenAs(setting, packet, dir / setting.what);
    ASSERT_FALSE(HasFailure());
    quiv_test::Utf8Terminal& terminal = *opened;
    const int page = setting.rows - 4;
    const int hits = page / 2, whole = page / 3;  // rows a page holds
    auto hit = [](int n) {
      char text[64];
      std::snprintf(text, sizeof text, "      1  F%02d.ZIP", n);
      return std::string(text);
    };
    auto under = [](std::size_t column, int n) {
      char text[32];
      std::snprintf(text, sizeof text, "holds the needle %02d", n);
      return std::string(column, ' ') + text;
    };
    const std::string made = std::string(43, ' ') + "made in 1994";
    struct Lines {
      std::string keys;
      std::string waits;  // a text some row must show
      int row;            // and the text this row must start with
      std::string starts;
      int bar_row = 0;    // the row under the bar, when checked
    };
    const Lines steps[] = {
        {"/needle\r", "30 files hold \"needle\".", 3, hit(1), 3},
        {"", Position(1, 30), 4, under(43, 1)},
        {"\x1b[6~", Position(1 + hits, 30), 3, hit(1 + hits), 3},  // a page of hits
        {"", Position(1 + hits, 30), 4, under(43, 1 + hits)},
        {"b", Position(1, 30), 3, hit(1), 3},
        {"G", Position(30, 30), 3, hit(31 - hits), 1 + 2 * hits},
        {"", Position(30, 30), 2 + 2 * hits, under(43, 30)},
        {"v", "Descriptions shown whole.", 3, hit(31 - whole), 3 * whole},
        {"", Position(30, 30), 4, made},
        {"", Position(30, 30), 5, under(43, 31 - whole)},
        {"g\x06", Position(1 + whole, 30), 3, hit(1 + whole), 3},  // a page of whole rows
        {"k", Position(whole, 30), 3, hit(whole), 3},
        {"v", "First description lines only.", 3, hit(whole), 3},
        {"", Position(whole, 30), 4, under(43, whole)},
        {"q\r", "| Area 1: Hay", 3, "  F01.ZIP", 3},  // a list without the search's lines
        {"", "| Area 1: Hay", 4, "  F02.ZIP"},
        {"v", "Descriptions shown whole.", 4, std::string(36, ' ') + "made in 1994"},
        {"", "| Area 1: Hay", 6, "  F02.ZIP"},
        {"\x1b[6~", Position(1 + whole, 30), 3, "  F" + std::string(1 + whole < 10 ? "0" : "") +
                                                     std::to_string(1 + whole) + ".ZIP", 3},
        {"", " v:full ", 3, "  F"},  // in the key bar
        {"?\x1b[6~", "  v                     every line of each description, or the first only", 1, " quivread | Help"},
        {"q", "| Area 1: Hay", 3, "  F"},
    };
    for (const Lines& step : steps) {
      SCOPED_TRACE(step.keys + " " + step.waits);
      terminal.type(step.keys);
      ASSERT_TRUE(terminal.wait_for(step.waits)) << terminal.screen().dump();
      EXPECT_EQ(terminal.row(step.row).rfind(step.starts, 0), 0u) << terminal.screen().dump();
      if (step.bar_row) {
        EXPECT_TRUE(terminal.wait_for_reverse(step.bar_row, 3)) << terminal.screen().dump();
      }
      EXPECT_LE(terminal.row(setting.rows).size(), static_cast<std::size_t>(setting.cols));
    }
    terminal.type("/needle 07\r");
    ASSERT_TRUE(terminal.wait_for("1 file holds \"needle 07\".")) << terminal.screen().dump();
    // Still whole: the match marked on its own line of the description.
    EXPECT_EQ(terminal.row(5), under(43, 7)) << terminal.screen().dump();
    const auto& screen = terminal.screen();
    EXPECT_FALSE(screen.cell(5, 53).bold);
    EXPECT_TRUE(screen.cell(5, 54).bold && screen.cell(5, 62).bold);
    EXPECT_FALSE(screen.cell(5, 63).bold);
    EXPECT_FALSE(screen.cell(4, 50).bold);
    terminal.type("Q");
    EXPECT_EQ(terminal.process().wait_exit(), 0);
  }
}

TEST(ReaderKeys, NoTerminalOrAnUnknownOneIsToldPlainly) {
  quiv_test::TempDir dir{"quivread-keys"};
  quiv_test::WriteSmallPacket(dir / "pkt");
  // Standard output a pipe.
  const auto piped = quiv_test::run_door({(dir / "pkt").string()}, {{"TERM", "xterm"}}, {},
                                         quiv_test::kDefaultTimeoutMs, {}, quiv_test::ReaderBinary());
  EXPECT_EQ(piped.exit_code, 1);
  EXPECT_EQ(piped.stdout_text, "");
  EXPECT_EQ(piped.stderr_text.rfind("quivread: the full-screen reader needs a terminal; for a pipe", 0), 0u)
      << piped.stderr_text;

  struct Case {
    const char* term;
    const char* says;
  };
  for (const Case c : {Case{"", "quivread: TERM is not set"},
                       Case{"no-such-terminal", "quivread: the terminal type \"no-such-terminal\" is unknown here"}}) {
    SCOPED_TRACE(c.term);
    quiv_test::DoorOptions options;
    options.program = quiv_test::ReaderBinary();
    options.args = {(dir / "pkt").string()};
    options.env = {{"TERM", c.term}};
    quiv_test::Utf8Terminal terminal(options, 24, 80);
    EXPECT_EQ(terminal.process().wait_exit(), 1);
    EXPECT_EQ(terminal.process().stderr_text().rfind(c.says, 0), 0u) << terminal.process().stderr_text();
  }
}

}  // namespace
