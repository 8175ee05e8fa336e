// The door under a Linux BBS, from the drop files two real ones wrote for one
// call (tests/data/linux-bbs-call*): DORINFO1.DEF and DOOR32.SYS written in
// the same second, no EXITINFO.BBS. In each of the BBSes' door modes the
// caller is the drop file's, never the sysop's defaults.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/expected_packet.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using quiv_test::CallerLine;

const fs::path kData = fs::path(QUIV_SOURCE_DIR) / "tests" / "data";
constexpr int kHandle = 7;
constexpr std::string_view kMenuText = "]uit QUIV Door";

struct Caller {
  std::string name;
  std::string level;
  std::string minutes;
};

class LinuxBbsTest : public ::testing::Test {
 protected:
  // The sample BBS's areas and QUIV.CFG, the node directory holding the
  // files of one real call (`door32_handle` replacing line 2 when given).
  void WriteBbs(const std::string& call, const std::string& door32_handle = "") {
    fs::remove_all(root.path() / "bbs");
    bbs = sample_bbs::WriteSampleBbs(root.path() / "bbs");
    node = bbs.host(bbs.node_dir_dos);
    fs::remove(node / "DORINFO1.DEF");
    fs::remove(node / "EXITINFO.BBS");
    const auto written = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : fs::directory_iterator(kData / call)) {
      if (entry.path().extension() == ".md") continue;
      std::string bytes = quiv_test::read_file_bytes(entry.path());
      const std::string name = entry.path().filename().string();
      if (!door32_handle.empty() && (name == "door32.sys")) {
        const std::size_t first = bytes.find("\r\n");
        const std::size_t second = bytes.find("\r\n", first + 2);
        bytes.replace(first + 2, second - first - 2, door32_handle);
      }
      quiv_test::write_file_bytes(node / name, bytes);
      fs::last_write_time(node / name, written);  // the same second, as the BBS wrote them
    }
    std::vector<std::string> lines = sample_bbs::QuivCfgLines(bbs.config);
    lines.push_back("BBS_NAME=Star Base");
    quiv_test::write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::TextLines(lines));
  }

  void Touch(const std::string& name) {
    fs::last_write_time(node / name, fs::last_write_time(node / name) + std::chrono::seconds(1));
  }

  std::string Log() const { return fs::exists(bbs.log_file()) ? quiv_test::read_file_bytes(bbs.log_file()) : ""; }

  // A call to the area selection and out: the caller's areas are those of
  // their level, the status bar shows their level and minutes, the log and
  // the user file name them.
  void ExpectCall(quiv_test::DoorOptions options, const Caller& caller) {
    options.args = bbs.door_args;
    options.cwd = bbs.cwd;
    for (const auto& [key, value] : bbs.environment) options.env.emplace(key, value);
    options.console = quiv_test::ConsoleKind::kPty;
    quiv_test::DoorProcess door(options);
    ASSERT_TRUE(door.wait_caller_text(kMenuText)) << door.caller_screen().dump() << door.stderr_text();
    ASSERT_TRUE(door.wait_console_text("Time: " + caller.minutes + " mins")) << door.console_screen().dump();
    EXPECT_TRUE(door.console_screen().contains("Security: " + caller.level + " "))
        << door.console_screen().dump();
    EXPECT_TRUE(door.console_screen().contains(caller.name + " of ")) << door.console_screen().dump();
    door.send_caller("c");
    ASSERT_TRUE(door.wait_caller_text("Games")) << door.caller_screen().dump();
    EXPECT_FALSE(door.caller_screen().contains("Sysop Only")) << "an area for level 200 only";
    door.send_caller("Q");
    ASSERT_TRUE(door.wait_caller_text(kMenuText)) << door.caller_screen().dump();
    door.send_caller("q");
    EXPECT_EQ(door.wait_exit(), 0) << door.stderr_text();
    EXPECT_NE(Log().find("QUIV-Door: " + caller.name + " Entered the door"), std::string::npos) << Log();
    const std::string users = quiv_test::read_file_bytes(bbs.host("C:\\QUIV\\USERS.DAT"));
    EXPECT_EQ(users.substr(0, caller.name.size() + 1), static_cast<char>(caller.name.size()) + caller.name);
  }

  quiv_test::TempDir root{"linux-bbs"};
  sample_bbs::SampleBbs bbs;
  fs::path node;
};

const Caller kAnna{"Anna Local", "10", "47"};

// The BBS hands the door its socket: DOOR32.SYS comm type 2.
TEST_F(LinuxBbsTest, SocketModeTakesTheHandedSocket) {
  WriteBbs("linux-bbs-call", std::to_string(kHandle));
  quiv_test::DoorOptions options;
  options.line = CallerLine::kSocket;
  options.socket_fd = kHandle;
  options.unset = {"QUIV_COM1"};
  options.env["QUIV_COM2"] = "";  // so that COM1 is not standard I/O by default
  ExpectCall(options, kAnna);
  EXPECT_NE(Log().find("DOOR32.SYS read: it is as new as DORINFO1.DEF, and preferred"), std::string::npos) << Log();
}

// The BBS runs the door on a pty of its own, DOOR32.SYS still naming its
// own socket: the sysop's QUIV_COM1 is the line, the file gives the caller.
TEST_F(LinuxBbsTest, StdioModeTakesTheLineTheSysopNames) {
  WriteBbs("linux-bbs-call");
  quiv_test::DoorOptions options;
  options.line = CallerLine::kStdio;
  options.env["QUIV_COM1"] = "stdio";
  ExpectCall(options, kAnna);
}

// A BBS that passes no socket (handle -1) but serves doors on a TCP port
// of its own: the door connects to it.
TEST_F(LinuxBbsTest, ADoorServerIsConnectedTo) {
  WriteBbs("linux-bbs-call-2");
  quiv_test::DoorOptions options;
  options.line = CallerLine::kConnect;
  ExpectCall(options, {"Anna Local", "30", "546"});
}

// The newer drop file is the one read; DORINFO1.DEF then gives the caller
// its lines 7 to 12 name.
TEST_F(LinuxBbsTest, TheNewerDropFileIsRead) {
  WriteBbs("linux-bbs-call-2");
  Touch("DORINFO1.DEF");
  quiv_test::DoorOptions options;
  ExpectCall(options, {"anna anna", "30", "546"});
  EXPECT_NE(Log().find("anna anna DORINFO1.DEF read: it is newer than DOOR32.SYS"), std::string::npos) << Log();
}

// A line that can carry no caller (the BBS's standard input is /dev/null)
// says so, on standard error and in the log, instead of ending silently.
TEST_F(LinuxBbsTest, AStandardInputOfDevNullSaysWhy) {
  WriteBbs("linux-bbs-call");
  Touch("dorinfo1.def");
  std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" </dev/null", quiv_test::DoorBinary()};
  args.insert(args.end(), bbs.door_args.begin(), bbs.door_args.end());
  const quiv_test::RunResult run =
      quiv_test::run_door(args, bbs.environment, bbs.cwd, quiv_test::kDefaultTimeoutMs, "", "/bin/sh");
  EXPECT_EQ(run.exit_code, 0);
  const std::string why =
      "the caller's line COM1 (DORINFO1.DEF), standard I/O as no QUIV_COMn is set: standard input is /dev/null, "
      "not a caller";
  EXPECT_NE(run.stderr_text.find("quivdoor: " + why), std::string::npos) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("ERROR - no caller's line on COM1!"), std::string::npos) << run.stderr_text;
  EXPECT_NE(Log().find("QUIV-Door: Anna Local Stopped at start-up: " + why), std::string::npos) << Log();
}

// The packet of a scripted automatic call in the BBS's stdio mode is the
// caller's: their name, the areas of their level only.
TEST_F(LinuxBbsTest, ThePacketIsTheCallers) {
  WriteBbs("linux-bbs-call");
  std::map<std::string, std::string> env = bbs.environment;
  env["QUIV_COM1"] = "stdio";
  const fs::path received = root.path() / "received";
  std::vector<std::string> args = {"call-auto", received.string(), "--timeout", "60", "--", quiv_test::DoorBinary()};
  args.insert(args.end(), bbs.door_args.begin(), bbs.door_args.end());
  args.push_back("/A");
  const auto call = quiv_test::run_door(args, env, bbs.cwd, 120000, {}, QUIV_SAMPLE_BINARY);
  ASSERT_EQ(call.exit_code, 0) << call.stdout_text << call.stderr_text;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(received)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u) << call.stdout_text;
  const fs::path unpacked = root.path() / "unpacked";
  ASSERT_TRUE(quiv_test::UnpackPacket(files.front(), unpacked));

  sample_bbs::SampleBbs as_called = bbs;
  as_called.options.caller_name = kAnna.name;
  as_called.options.security_level = 10;
  as_called.options.bbs_name = "Star Base";
  quiv_test::PacketScan scan;
  scan.today = bbs.today;
  EXPECT_EQ(quiv_test::DescribePacketDifferences(quiv_test::ExpectedSamplePacketFiles(as_called, scan),
                                                 quiv_test::ReadPacketFiles(unpacked)),
            "");
  EXPECT_LT(as_called.visible_areas().size(), bbs.areas.size()) << "the sysop's areas are left out";
}

// A local call started on a terminal, with no QUIV_CONSOLE, is the sysop's
// at that terminal; one with no terminal at all says why it ends.
TEST_F(LinuxBbsTest, ALocalCallTakesItsTerminal) {
  struct Case {
    const char* label;
    const char* call;  // the drop files, "" for the sample's DORINFO1.DEF
    const char* node;
  };
  for (const Case& c : {Case{"node 0", "", "0"}, Case{"DOOR32.SYS comm type 0", "linux-bbs-call", "1"}}) {
    SCOPED_TRACE(c.label);
    if (std::string(c.call).empty()) {
      bbs = sample_bbs::WriteSampleBbs(root.path() / "sample");
    } else {
      WriteBbs(c.call, "4");
      quiv_test::write_file_bytes(node / "door32.sys", "0" + quiv_test::read_file_bytes(node / "door32.sys").substr(1));
      fs::remove(node / "dorinfo1.def");
    }
    quiv_test::DoorOptions options;
    options.args = {bbs.node_dir_dos, c.node};
    options.cwd = bbs.cwd;
    options.env = bbs.environment;
    options.env["TERM"] = "xterm-256color";
    options.env["LC_ALL"] = "C.UTF-8";
    options.line = CallerLine::kStdio;
    options.utf8_caller = true;
    options.unset = {"QUIV_CONSOLE"};
    quiv_test::DoorProcess door(options);
    ASSERT_TRUE(door.wait_caller_text(kMenuText)) << door.caller_screen().dump() << door.stderr_text();
    ASSERT_TRUE(door.wait_caller_text("[F9] for Help")) << "the sysop's status bar" << door.caller_screen().dump();
    door.send_caller("q");
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(door.stderr_text(), "");
  }

  quiv_test::DoorOptions options;
  options.args = {bbs.node_dir_dos, "0"};
  options.cwd = bbs.cwd;
  options.env = bbs.environment;
  options.line = CallerLine::kSocket;  // standard input is /dev/null
  options.unset = {"QUIV_CONSOLE"};
  quiv_test::DoorProcess door(options);
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_NE(door.stderr_text().find("quivdoor: a local call without a keyboard (standard input is no terminal, "
                                    "and QUIV_CONSOLE is not set): it ends at its first prompt"),
            std::string::npos)
      << door.stderr_text();
}

}  // namespace
