// A description with ANSI colours and a CP437 box, on a UTF-8 xterm with
// colours and on a vt100 under LANG=C: colours shown or left out, never the
// sequence itself; the box whole, in ASCII where the locale is not UTF-8.
#include <gtest/gtest.h>

#include "tests/support/door_process.h"
#include "tests/support/small_packet.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_terminal.h"
#include "tests/support/vterm_screen.h"

namespace {

TEST(TextDisplay, ColoursAndBoxesOnEveryTerminal) {
  quiv_test::TempDir dir{"quivread-text"};
  quiv_test::ExpectedPacket packet = quiv_test::SmallPacket();
  packet.entries[0].lines = {"\x1b[1;31mRed title\x1b[0m plain", "  \xC9\xCD\xCD\xBB", "  \xBA  \xBA", "  \xC8\xCD\xCD\xBC"};
  const quiv_test::PacketFiles files = quiv_test::LayOutPacket(packet);
  quiv_test::write_file_bytes(dir / "pkt" / "AREAS.DAT", files.areas_dat);
  quiv_test::write_file_bytes(dir / "pkt" / "FILES.DAT", files.files_dat);
  quiv_test::write_file_bytes(dir / "pkt" / "DESC.DAT", files.desc_dat);
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::vector<std::string> box;  // rows 8 to 10 as CP437
    bool colours;
  };
  const Case cases[] = {
      {"xterm, UTF-8", {}, {" \xC9\xCD\xCD\xBB", " \xBA  \xBA", " \xC8\xCD\xCD\xBC"}, true},
      {"vt100 under LANG=C", {{"TERM", "vt100"}, {"LC_ALL", "C"}, {"LANG", "C"}}, {" +==+", " |  |", " +==+"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quiv_test::DoorOptions options;
    options.program = quiv_test::ReaderBinary();
    options.args = {(dir / "pkt").string()};
    options.env = c.env;
    options.env["XDG_STATE_HOME"] = (dir / "state").string();
    quiv_test::Utf8Terminal terminal(options, 24, 80);
    ASSERT_TRUE(terminal.wait_for("?:help")) << terminal.screen().dump();
    EXPECT_EQ(terminal.screen().contains("The locale is not UTF-8: the packet's text is shown in ASCII."),
              !c.colours);
    terminal.type("\r\r");
    ASSERT_TRUE(terminal.wait_for(" 61234 bytes, 2024-03-05")) << terminal.screen().dump();
    EXPECT_EQ(terminal.row(7), " Red title plain") << terminal.screen().dump();
    const quiv_test::Cell red = terminal.screen().cell(7, 2);
    EXPECT_EQ(red.ansi_fg, c.colours ? 1 : -1);
    EXPECT_TRUE(red.bold);  // vt100 has bold, no colours
    EXPECT_EQ(terminal.screen().cell(7, 12).ansi_fg, -1);  // " plain" after the reset
    for (int i = 0; i < 3; ++i) EXPECT_EQ(terminal.row(8 + i), c.box[i]) << terminal.screen().dump();
    terminal.type("Q");
    EXPECT_EQ(terminal.process().wait_exit(), 0);
  }
}

}  // namespace
