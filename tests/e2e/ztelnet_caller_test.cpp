// A caller on Debian's ztelnet, as the installed README tells callers to
// call: the door on a telnet port (socat, one door per connection, the
// door speaking telnet itself with the example QUIV.CFG.telnet), the packet
// taken with Ctrl-@ and `rz` at the download prompt, the tag file sent with
// Ctrl-@ and `sz` at U. The BBS then lists the tagged file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/telnet_door_server.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_terminal.h"
#include "records/tag_record.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPackTimeoutMs = 60000;
constexpr const char* kMenuText = "]pload a tag-file";
// ztelnet's escape to its own prompt.
constexpr char kCtrlAt = '\0';

TEST(ZtelnetCaller, TakesThePacketAndSendsTheTagFileAsTheReadmeSays) {
  const std::string ztelnet = quiv_test::PathOf("ztelnet");
  if (ztelnet.empty()) GTEST_SKIP() << "ztelnet is not installed (Debian's zssh)";
  quiv_test::TempDir root{"ztelnet"};
  const auto bbs = sample_bbs::WriteSampleBbs(root / "bbs");
  fs::copy_file(fs::path(QUIV_SOURCE_DIR) / "package/examples/QUIV.CFG.telnet", bbs.cwd / "QUIV.CFG",
                fs::copy_options::overwrite_existing);

  const quiv_test::TelnetDoorServer server = quiv_test::StartTelnetDoor(bbs, root.path());
  ASSERT_FALSE(server.port.empty()) << server.socat->stderr_text();
  const std::string port_number = server.port;

  const fs::path home = root / "home";
  fs::create_directories(home);
  const records::TagRecord tag = records::MakeTagRecord("TCPIP.ZIP", 10);
  quiv_test::write_file_bytes(home / "QUIVStar.NEW", std::string(tag.begin(), tag.end()));
  quiv_test::DoorOptions caller;
  caller.program = ztelnet;
  caller.args = {"127.0.0.1", port_number};
  caller.cwd = home;
  quiv_test::Utf8Terminal terminal(caller, 25, 80);
  auto dump = [&] { return terminal.screen().dump(); };
  // What ztelnet shows from `from` on holds `text`.
  auto shows_after = [&](std::size_t from, std::string_view text) {
    return terminal.process().wait_until([&] {
      return terminal.process().caller_bytes().find(text, from) != std::string::npos;
    }, kPackTimeoutMs);
  };
  // Once the door's ZMODEM program has started, ztelnet's own prompt, and
  // the caller's program run from it.
  auto run_at_zssh_prompt = [&](std::size_t from, const std::string& command) {
    ASSERT_TRUE(shows_after(from, "**\x18" "B0")) << dump();
    const std::size_t before_escape = terminal.process().caller_bytes().size();
    terminal.type(std::string(1, kCtrlAt));
    ASSERT_TRUE(shows_after(before_escape, "zssh > ")) << dump();
    terminal.type(command + "\r");
  };

  ASSERT_TRUE(terminal.wait_for(kMenuText)) << dump();
  terminal.type("D");
  ASSERT_TRUE(terminal.wait_for("Days to scan back:")) << dump();
  terminal.type("\r");
  ASSERT_TRUE(terminal.wait_for("] to cancel.", kPackTimeoutMs)) << dump();
  std::size_t mark = terminal.process().caller_bytes().size();
  terminal.type("\r");
  run_at_zssh_prompt(mark, "rz");
  fs::path packet;
  ASSERT_TRUE(terminal.process().wait_until([&] {
    for (const auto& entry : fs::directory_iterator(home)) {
      if (entry.path().filename().string().starts_with("QUIVStar.") &&
          entry.path().extension() != ".NEW") {
        packet = entry.path();
      }
    }
    return !packet.empty();
  }, kPackTimeoutMs)) << dump();
  ASSERT_TRUE(terminal.wait_for(kMenuText, kPackTimeoutMs)) << dump();
  EXPECT_GT(fs::file_size(packet), 0u);
  EXPECT_NE(quiv_test::read_file_bytes(bbs.log_file()).find(" D/Led: "), std::string::npos);

  terminal.type("U");
  ASSERT_TRUE(terminal.wait_for("Please Upload: ")) << dump();
  mark = terminal.process().caller_bytes().size();
  terminal.type("\r");
  ASSERT_TRUE(terminal.wait_for("several times to cancel the Upload!")) << dump();
  run_at_zssh_prompt(mark, "sz QUIVStar.NEW");
  // ztelnet never passes on the sender's closing "OO", so the door's rz
  // gives up waiting for it only after its three 10-second tries.
  const fs::path tag_list = bbs.host("C:\\RA\\BBSTAGFL.1");
  ASSERT_TRUE(terminal.process().wait_until([&] { return fs::exists(tag_list); }, kPackTimeoutMs))
      << dump();
  ASSERT_TRUE(terminal.wait_for(kMenuText, kPackTimeoutMs)) << dump();
  EXPECT_EQ(fs::file_size(tag_list), 2u * 101);
  terminal.type("Q");
  EXPECT_TRUE(terminal.process().wait_until([&] {
    return quiv_test::read_file_bytes(bbs.log_file()).find(" Left the door") != std::string::npos;
  })) << quiv_test::read_file_bytes(bbs.log_file());
}

}  // namespace
