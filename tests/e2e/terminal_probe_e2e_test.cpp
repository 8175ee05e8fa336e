// The caller's terminal asked at start whether it is UTF-8, through libvterm
// in UTF-8 and in code page 437, and a terminal that never answers.

#include <gtest/gtest.h>

#include <string>

#include "machine/dos/cp437.h"
#include "machine/line/terminal_probe.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

constexpr std::string_view kMenuText = "]uit QUIV Door";

std::string AsUtf8(std::string_view cp437) {
  std::string text;
  for (const char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    text += byte < 0x80 ? std::string(1, c) : machine::Utf8Encode(machine::Cp437ToUnicode(byte));
  }
  return text;
}

class TerminalProbeTest : public ::testing::Test {
 protected:
  // The caller's bytes up to the menu and the sysop's status bar, over a
  // telnet socket with these line options.
  struct Call {
    std::string bytes;
    std::string bar;
    std::string log;
  };
  Call Run(const std::string& options, bool answering, bool utf8_terminal) {
    const sample_bbs::SampleBbs bbs = sample_bbs::WriteSampleBbs(root.path() / ("bbs" + std::to_string(++runs)));
    quiv_test::DoorOptions door_options;
    door_options.args = bbs.door_args;
    door_options.env = bbs.environment;
    door_options.cwd = bbs.cwd;
    door_options.line = quiv_test::CallerLine::kSocket;
    door_options.line_options = options;
    door_options.telnet_caller = true;
    door_options.answering_caller = answering;
    door_options.utf8_caller = utf8_terminal;
    door_options.console = quiv_test::ConsoleKind::kPty;
    quiv_test::DoorProcess door(door_options);
    Call call;
    EXPECT_TRUE(door.wait_caller_text(kMenuText)) << door.caller_screen().dump() << door.stderr_text();
    EXPECT_TRUE(door.wait_console_text(kMenuText)) << door.console_screen().dump();
    // Until the client agrees to binary a bare CR goes as CR NUL: when
    // that happens is the client's timing, not the door's screens.
    call.bytes = door.caller_bytes();
    for (std::size_t at; (at = call.bytes.find(std::string("\r\0", 2))) != std::string::npos;) call.bytes.erase(at + 1, 1);
    call.bar = door.console_screen().row_text(25);
    door.send_caller("q");
    EXPECT_EQ(door.wait_exit(), 0);
    call.log = quiv_test::read_file_bytes(bbs.log_file());
    return call;
  }

  quiv_test::TempDir root{"terminal-probe"};
  int runs = 0;
};

TEST_F(TerminalProbeTest, FoundOutBeforeTheFirstScreen) {
  // The screens of a caller who is never asked, as they have always been.
  const Call unasked = Run(",telnet,cp437", false, false);
  EXPECT_EQ(unasked.bytes.find("\x1b[6n"), std::string::npos);
  EXPECT_EQ(unasked.bar.find("Terminal:"), std::string::npos);

  struct Case {
    const char* label;
    bool answering;
    bool utf8_terminal;
    const char* found;
    const char* logged;
  };
  const Case cases[] = {
      {"a UTF-8 terminal", true, true, "UTF-8", "Terminal found to be UTF-8"},
      {"a code page 437 terminal", true, false, "CP437", "Terminal taken as code page 437"},
      {"a terminal that does not answer", false, false, "CP437", "Terminal taken as code page 437"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Call call = Run(",telnet", c.answering, c.utf8_terminal);
    // The probe, its erasure, then the screens: in UTF-8 for a UTF-8
    // terminal, else byte for byte those of a caller never asked.
    const std::string probe = std::string(machine::kProbeBytes) + std::string(machine::kProbeEraseBytes);
    ASSERT_EQ(call.bytes.substr(0, probe.size()), probe);
    const std::string screens = call.bytes.substr(probe.size());
    EXPECT_EQ(screens, c.utf8_terminal ? AsUtf8(unasked.bytes) : unasked.bytes);
    EXPECT_NE(call.bar.find(std::string("Terminal: ") + c.found), std::string::npos) << call.bar;
    EXPECT_NE(call.log.find(c.logged), std::string::npos) << call.log;
  }
}

}  // namespace
