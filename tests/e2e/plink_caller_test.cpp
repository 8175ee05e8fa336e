// A caller on PuTTY's `plink -telnet`, its standard I/O on a pty whose far
// side is the caller's terminal (libvterm): the door on a telnet port as the
// installed README sets it up. plink negotiates as it does by default (it
// offers NAWS, TSPEED, TTYPE and NEW-ENVIRON of its own, and takes up the
// door's BINARY both ways) and sets its terminal raw itself. The menu and
// its colours, the keys as the terminal sends them, the area selection, a
// download and an upload with the caller's rz and sz behind plink (as a
// terminal program with ZMODEM runs them on its line), and the hang-up; in a
// CP437 terminal and in a UTF-8 one.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/dos/path.h"
#include "records/tag_record.h"
#include "tests/e2e/caller_peer.h"
#include "tests/e2e/noise_bytes.h"
#include "tests/e2e/telnet_door_server.h"
#include "tests/support/door_process.h"
#include "tests/support/expected_packet.h"
#include "tests/support/temp_dir.h"
#include "tests/support/work_dir.h"
#include "tools/sample_bbs/records.h"
#include "tools/sample_bbs/sample_bbs.h"
#include "tools/sample_bbs/tag_list_reader.h"

namespace {

namespace fs = std::filesystem;
using quiv_test::Key;
using quiv_test::read_file_bytes;
using quiv_test::write_file_bytes;

constexpr int kPackTimeoutMs = 60000;
constexpr const char* kMenuText = "]pload a tag-file";
constexpr const char* kSelectionTitle = " Select the areas to include in the Packet: ";
constexpr int kFirstAreaRow = 5;
constexpr int kAreaNameColumn = 21;
constexpr int kAreaPageRows = 17;

class PlinkCaller : public ::testing::Test {
 protected:
  // The door on its port and plink connected to it; `settings` are the
  // lines of PuTTY's default settings in the caller's home.
  void Start(const std::string& settings, bool utf8_terminal = false) {
    bbs = sample_bbs::WriteSampleBbs(root / "bbs");
    // The packet holds bytes a telnet line must double; the door's sender
    // keeps a copy of what it sends.
    write_file_bytes(root / "NOISE.BIN", quiv_test::Uncompressible(200000));
    bbs.config.comp_util = "7z a -tzip -mx0 -bso0 -bsp0 $1 $2 " +
                           machine::shell_quote((root / "NOISE.BIN").string());
    bbs.config.dl_com =
        "p=$2; cp \"$p\" " + machine::shell_quote(sent_copy().string()) + " && sz -q \"$p\"";
    bbs.config.ul_com = "rz -R -q";
    write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::QuivCfg(bbs.config));
    server = quiv_test::StartTelnetDoor(bbs, root.path(), true);
    ASSERT_FALSE(server.port.empty()) << server.socat->stderr_text();

    fs::create_directories(caller_dir());
    write_file_bytes(caller_dir() / ".putty/sessions/Default%20Settings", settings);
    quiv_test::DoorOptions options;
    options.program = plink;
    options.args = {"-telnet", "-P", server.port, "127.0.0.1"};
    options.cwd = caller_dir();
    options.env["HOME"] = caller_dir().string();  // no saved PuTTY settings of the user's
    options.line = quiv_test::CallerLine::kStdio;
    options.raw_caller_line = false;  // a terminal as it comes: plink sets it raw
    options.answering_caller = true;
    options.utf8_caller = utf8_terminal;
    caller = std::make_unique<quiv_test::DoorProcess>(options);
  }

  fs::path caller_dir() const { return root / "caller"; }
  fs::path sent_copy() const { return root / "sent.copy"; }
  std::string log_text() const {
    return fs::exists(bbs.log_file()) ? read_file_bytes(bbs.log_file()) : "";
  }
  std::string dump() { return caller->caller_screen().dump(); }
  bool shows(std::string_view text, int timeout_ms = quiv_test::kDefaultTimeoutMs) {
    return caller->wait_caller_text(text, timeout_ms);
  }
  // socat has ended, and the door has taken its way out.
  bool door_gone() {
    return server.socat->wait_exit() != -1 && server.socat->wait_until([&] {
      return log_text().find(" Left the door") != std::string::npos;
    });
  }
  // plink has told the door the caller's window size (NAWS).
  bool door_told_size(int rows, int cols) {
    const std::string naws = {'\xff', '\xfa', '\x1f', '\0', static_cast<char>(cols), '\0',
                              static_cast<char>(rows), '\xff', '\xf0'};
    return read_file_bytes(root / "from_caller").find(naws) != std::string::npos;
  }
  // The bar of the area selection stands on that row.
  bool bar_on(int row) {
    return caller->wait_until([&] {
      return caller->caller_screen().cell(row, kAreaNameColumn).bg == 7;
    });
  }

  // `sizes_told`: plink offered NAWS (it does unless passive), so the door
  // hears of each new window size.
  void WholeCall(bool sizes_told);

  quiv_test::TempDir root{"plink"};
  std::string plink = quiv_test::PathOf("plink");
  sample_bbs::SampleBbs bbs;
  quiv_test::TelnetDoorServer server;
  std::unique_ptr<quiv_test::DoorProcess> caller;
};

void PlinkCaller::WholeCall(bool sizes_told) {
  ASSERT_TRUE(shows(kMenuText)) << dump();
  const auto& menu = caller->caller_screen();
  EXPECT_EQ(menu.cell(10, 29).ch, 'D');
  EXPECT_EQ(menu.cell(10, 29).fg, quiv_test::PcColour(33, true));
  EXPECT_EQ(menu.cell(10, 29).bg, 1);
  EXPECT_EQ(menu.cell(10, 30).fg, quiv_test::PcColour(37, true));

  // Keys the menu has no use for lead nowhere: each draws the menu afresh
  // (which throws away what was typed ahead, so one key at a time).
  std::vector<std::string> keys;
  for (Key key : {Key::kLeft, Key::kRight, Key::kUp, Key::kDown, Key::kHome, Key::kEnd,
                  Key::kPageUp, Key::kPageDown, Key::kInsert, Key::kDelete, Key::kF1, Key::kF4,
                  Key::kF12}) {
    keys.push_back(caller->caller_screen().key_bytes(key));
  }
  // PuTTY's own: Home and End as ESC [1~ and ESC [4~, F1 in its ESC [n~ and
  // Linux console modes, Ctrl-Up.
  for (const char* putty : {"\x1b[1~", "\x1b[4~", "\x1b[11~", "\x1b[[A", "\x1bOA", "\x1b[1;5A"}) {
    keys.push_back(putty);
  }
  for (const std::string& key : keys) {
    const std::string shown = key.substr(1);
    caller->clear_caller_bytes();
    caller->send_caller(key);
    ASSERT_TRUE(caller->wait_until([&] {
      return caller->caller_bytes().find("uit QUIV Door") != std::string::npos;
    })) << shown << dump();
    for (const char* elsewhere : {"Days to scan back:", kSelectionTitle, "Press ENTER to go back..."}) {
      EXPECT_EQ(caller->caller_bytes().find(elsewhere), std::string::npos) << shown << " led to " << elsewhere;
    }
  }
  // The caller's window resized: plink tells the door (NAWS), which draws
  // nothing for it; passive, plink waits for a question the door never asks.
  caller->clear_caller_bytes();
  caller->set_caller_window_size(30, 100);
  if (sizes_told) EXPECT_TRUE(caller->wait_until([&] { return door_told_size(30, 100); }));
  caller->pump(300);
  EXPECT_EQ(caller->caller_bytes(), "");
  caller->send_caller("h");
  ASSERT_TRUE(shows("Press ENTER to go back...")) << dump();
  caller->send_caller_key(Key::kEnter);
  ASSERT_TRUE(shows(kMenuText)) << dump();

  // The area selection: End, Home, Down, PgDn, and q leaves.
  const int areas = static_cast<int>(bbs.visible_areas().size());
  ASSERT_GT(areas, 1);
  caller->send_caller("c");
  ASSERT_TRUE(shows(kSelectionTitle)) << dump();
  ASSERT_TRUE(bar_on(kFirstAreaRow)) << dump();
  const int last_row = kFirstAreaRow + std::min(areas, kAreaPageRows) - 1;
  caller->send_caller_key(Key::kEnd);
  EXPECT_TRUE(bar_on(last_row)) << dump();
  caller->send_caller_key(Key::kHome);
  EXPECT_TRUE(bar_on(kFirstAreaRow)) << dump();
  caller->send_caller_key(Key::kDown);
  EXPECT_TRUE(bar_on(kFirstAreaRow + 1)) << dump();
  caller->send_caller_key(Key::kPageDown);
  EXPECT_TRUE(bar_on(kFirstAreaRow + std::min(1 + kAreaPageRows, areas) - 1)) << dump();
  caller->send_caller("\x1b[1~");  // PuTTY's Home and End
  EXPECT_TRUE(bar_on(kFirstAreaRow)) << dump();
  caller->send_caller("\x1b[4~");
  EXPECT_TRUE(bar_on(last_row)) << dump();
  caller->send_caller("q");
  ASSERT_TRUE(shows(kMenuText)) << dump();

  // DEL, as PuTTY's terminal sends Backspace, takes back the proposed days.
  caller->send_caller("d");
  ASSERT_TRUE(shows("Days to scan back:")) << dump();
  caller->send_caller("\x7f\x7f" "7\r");
  ASSERT_TRUE(shows("] to cancel.", kPackTimeoutMs)) << dump();
  caller->send_caller("\r");
  caller->set_caller_window_size(27, 81);  // as the transfer begins
  EXPECT_EQ(quiv_test::RunOnCallerLine(*caller, {"rz", "-q", "-y"}, caller_dir()), 0)
      << read_file_bytes(caller_dir() / "peer.err");
  EXPECT_EQ(door_told_size(27, 81), sizes_told);
  ASSERT_TRUE(shows(kMenuText, kPackTimeoutMs)) << dump();
  fs::path received;
  for (const auto& entry : fs::directory_iterator(caller_dir())) {
    if (entry.path().filename().string().starts_with("QUIVStar.")) received = entry.path();
  }
  ASSERT_FALSE(received.empty());
  const std::string packet = read_file_bytes(received);
  EXPECT_GT(std::count(packet.begin(), packet.end(), '\xff'), 100000);
  EXPECT_TRUE(packet == read_file_bytes(sent_copy())) << "the packet changed on the way";
  const fs::path unpacked = caller_dir() / "unpacked";
  ASSERT_TRUE(quiv_test::UnpackPacket(received, unpacked));
  quiv_test::PacketScan scan;
  scan.days_back = 7;
  scan.today = bbs.today;
  EXPECT_EQ(quiv_test::DescribePacketDifferences(quiv_test::ExpectedSamplePacketFiles(bbs, scan),
                                                 quiv_test::ReadPacketFiles(unpacked)),
            "");
  EXPECT_NE(log_text().find(" D/Led: " + std::to_string(packet.size()) + " bytes from 7 days"),
            std::string::npos)
      << log_text();

  // The upload, with a file of 0xFF bytes before the tag file: what the
  // door's rz received is what the caller's sz sent.
  const std::string noise = quiv_test::Uncompressible(100000);
  write_file_bytes(caller_dir() / "NOISE.BIN", noise);
  const records::TagRecord tag = records::MakeTagRecord("TCPIP.ZIP", 10);
  write_file_bytes(caller_dir() / "QUIVStar.NEW", std::string(tag.begin(), tag.end()));
  caller->send_caller("u");
  ASSERT_TRUE(shows("Please Upload: ")) << dump();
  caller->send_caller("\r");
  ASSERT_TRUE(shows("several times to cancel the Upload!")) << dump();
  caller->set_caller_window_size(26, 90);
  EXPECT_EQ(quiv_test::RunOnCallerLine(*caller, {"sz", "-q", "NOISE.BIN", "QUIVStar.NEW"}, caller_dir()),
            0)
      << read_file_bytes(caller_dir() / "peer.err");
  EXPECT_EQ(door_told_size(26, 90), sizes_told);
  ASSERT_TRUE(shows(kMenuText, kPackTimeoutMs)) << dump();
  const auto work = quiv_test::FindCallWorkDirectory(bbs.host("C:\\QUIV"));
  ASSERT_TRUE(work.has_value());
  EXPECT_TRUE(fs::exists(*work / "NOISE.BIN") && read_file_bytes(*work / "NOISE.BIN") == noise)
      << "the upload changed on the way";
  EXPECT_NE(log_text().find("John Caller U/Led a TAG-File QUIVStar.NEW: 15bytes\r\n"),
            std::string::npos)
      << log_text();
  EXPECT_EQ(sample_bbs::ReadOffers(bbs).size(), 1u);

  // The caller's plink is killed: the door is gone, its call logged as lost.
  caller->signal(SIGKILL);
  EXPECT_NE(caller->wait_exit(), -1);
  EXPECT_TRUE(door_gone()) << log_text();
  EXPECT_NE(log_text().find(" Lost carrier"), std::string::npos) << log_text();
  EXPECT_FALSE(fs::exists(*work));
  // plink took up the door's binary both ways.
  const std::string from_caller = read_file_bytes(root / "from_caller");
  for (const char* agreed : {"\xff\xfd\x00", "\xff\xfb\x00"}) {
    EXPECT_NE(from_caller.find(std::string(agreed, 3)), std::string::npos);
  }
}

// PuTTY's telnet negotiation as it comes, and passive: then plink offers
// nothing until the door has begun. And plink in a UTF-8 terminal, as on
// most Linux desktops: the door finds out by its question and draws its
// frames as that terminal shows them.
TEST_F(PlinkCaller, AWholeCall) {
  if (plink.empty()) GTEST_SKIP() << "plink is not installed (Debian's putty-tools)";
  struct Case {
    const char* label;
    const char* settings;
    bool utf8_terminal;
  };
  for (const Case& c : {Case{"active negotiation", "", false},
                        Case{"passive negotiation", "PassiveTelnet=1\n", false},
                        Case{"a UTF-8 terminal", "", true}}) {
    SCOPED_TRACE(c.label);
    Start(c.settings, c.utf8_terminal);
    ASSERT_TRUE(shows(kMenuText)) << dump();
    EXPECT_EQ(caller->caller_screen().cell(9, 26).code_point, U'\u250C') << dump();
    EXPECT_NE(log_text().find(c.utf8_terminal ? " Terminal found to be UTF-8" : " Terminal taken as code page 437"),
              std::string::npos)
        << log_text();
    WholeCall(*c.settings == '\0');
    caller.reset();
    server.socat.reset();
    for (const char* left : {"bbs", "caller", "from_caller", "to_caller", "sent.copy"}) fs::remove_all(root / left);
  }
}

}  // namespace

namespace {

// plink killed while the door's sender waits for the caller's rz: the
// sender goes with the door, and the download counts as failed.
TEST_F(PlinkCaller, KilledInADownload) {
  if (plink.empty()) GTEST_SKIP() << "plink is not installed (Debian's putty-tools)";
  Start("");
  ASSERT_TRUE(shows(kMenuText)) << dump();
  caller->send_caller("d");
  ASSERT_TRUE(shows("Days to scan back:")) << dump();
  caller->send_caller("\r");
  ASSERT_TRUE(shows("] to cancel.", kPackTimeoutMs)) << dump();
  caller->send_caller("\r");
  ASSERT_TRUE(caller->wait_until([&] {
    return caller->caller_bytes().find("**\x18" "B00") != std::string::npos;
  })) << dump();
  caller->signal(SIGKILL);
  EXPECT_TRUE(door_gone()) << log_text();
  const std::string log = log_text();
  EXPECT_NE(log.find(" D/L failed: "), std::string::npos) << log;
  EXPECT_NE(log.find(" Lost carrier"), std::string::npos) << log;
  EXPECT_TRUE(quiv_test::CallWorkDirectories(bbs.host("C:\\QUIV")).empty());
}

}  // namespace
