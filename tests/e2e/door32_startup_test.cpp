// DOOR32.SYS at start-up with the built door: which line becomes the
// caller's, and the stops of a damaged set-up.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using quiv_test::write_file_bytes;

constexpr int kHandle = 7;

class Door32StartupTest : public ::testing::Test {
 protected:
  // The sample BBS with DOOR32.SYS in place of DORINFO1.DEF and EXITINFO.BBS.
  void WriteBbs(const std::string& comm_type, const std::string& handle, bool bbs_name = true) {
    fs::remove_all(root.path() / "bbs");
    bbs = sample_bbs::WriteSampleBbs(root.path() / "bbs");
    const fs::path node = bbs.host(bbs.node_dir_dos);
    fs::remove(node / "DORINFO1.DEF");
    fs::remove(node / "EXITINFO.BBS");
    write_file_bytes(node / "DOOR32.SYS",
                     sample_bbs::TextLines({comm_type, handle, "38400", "Any BBS", "1", "John Caller",
                                            "johnny", "100", "60", "1", "1"}));
    std::vector<std::string> lines = sample_bbs::QuivCfgLines(bbs.config);
    if (bbs_name) lines.push_back("BBS_NAME=Star Base BBS");
    write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::TextLines(lines));
  }

  quiv_test::TempDir root{"door32-startup"};
  sample_bbs::SampleBbs bbs;
};

TEST_F(Door32StartupTest, TheCallersLine) {
  struct Case {
    const char* label;
    const char* comm_type;
    const char* handle;
    quiv_test::CallerLine line;
    bool quiv_com1;  // QUIV_COM1 names the line the test talks on
  };
  const Case cases[] = {
      {"telnet: the socket of the handle", "2", "7", quiv_test::CallerLine::kSocket, false},
      {"serial: the descriptor of the handle", "1", "7", quiv_test::CallerLine::kSocket, false},
      {"serial: QUIV_COM1 wins over the handle", "1", "99", quiv_test::CallerLine::kPty, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBbs(c.comm_type, c.handle);
    quiv_test::DoorOptions options;
    options.args = bbs.door_args;
    options.env = bbs.environment;
    options.cwd = bbs.cwd;
    options.line = c.line;
    if (c.line == quiv_test::CallerLine::kSocket) options.socket_fd = kHandle;
    // No line at all on COM1 but what DOOR32.SYS gives; COM2 keeps the
    // machine from defaulting every port to standard I/O.
    if (!c.quiv_com1) {
      options.unset.push_back("QUIV_COM1");
      options.env["QUIV_COM2"] = "";
    }
    quiv_test::DoorProcess door(options);
    ASSERT_TRUE(door.wait_caller_text("]uit QUIV Door")) << door.caller_screen().dump() << door.stderr_text();
    door.send_caller("Q");
    EXPECT_EQ(door.wait_exit(), 0);
  }
}

// Each stop says why on standard error, and once the caller is known in the
// log too. The door's own descriptors (its wake pipe, say) never pass for
// the caller's: a handle must have been handed over, and be a socket.
TEST_F(Door32StartupTest, StopsOfADamagedSetUp) {
  struct Case {
    const char* label;
    const char* comm_type;
    const char* handle;
    bool bbs_name;
    const char* message;
    const char* cause;  // "" when nothing is logged
  };
  const Case cases[] = {
      {"no BBS_NAME=", "2", "7", false, "ERROR - DOOR32.SYS needs BBS_NAME= in QUIV.CFG!", ""},
      {"a handle that is no open descriptor", "2", "99", true,
       "ERROR - DOOR32.SYS - no caller's line at handle 99!", "descriptor 99 was not open when the door started"},
      {"the door's first own descriptor", "2", "3", true, "ERROR - DOOR32.SYS - no caller's line at handle 3!",
       "descriptor 3 was not open when the door started"},
      {"a handle that is no number", "2", "socket", true,
       "ERROR - DOOR32.SYS - no caller's line at handle socket!", "line 2 is no descriptor number"},
      {"no socket passed at all", "2", "-1", true, "ERROR - DOOR32.SYS - no caller's line at handle -1!",
       "QUIV_COM1=connect:HOST:PORT"},
      {"the BBS's own standard input", "2", "0", true, "ERROR - DOOR32.SYS - no caller's line at handle 0!",
       "descriptor 0 is the BBS's standard I/O (a pipe), not the caller's socket"},
      {"a serial handle on a pipe", "1", "1", true, "ERROR - DOOR32.SYS - no caller's line at handle 1!",
       "descriptor 1 is the BBS's standard I/O (a pipe)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBbs(c.comm_type, c.handle, c.bbs_name);
    std::map<std::string, std::string> env = bbs.environment;
    env["QUIV_COM2"] = "";  // COM1 has only the line DOOR32.SYS gives
    // Descriptors 3 to 9 closed, whatever the test runner leaves open: the
    // door's first descriptor of its own is 3 then.
    std::vector<std::string> args = {"-c", "exec 3<&- 4<&- 5<&- 6<&- 7<&- 8<&- 9<&-; exec \"$0\" \"$@\"",
                                      quiv_test::DoorBinary()};
    args.insert(args.end(), bbs.door_args.begin(), bbs.door_args.end());
    const quiv_test::RunResult run =
        quiv_test::run_door(args, env, bbs.cwd, quiv_test::kDefaultTimeoutMs, "", "/bin/sh");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.stderr_text.find(c.message), std::string::npos) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find(c.cause), std::string::npos) << run.stderr_text;
    if (std::string(c.cause).empty()) {
      EXPECT_FALSE(fs::exists(bbs.log_file())) << "nothing logged before the caller is known";
    } else {
      const std::string log = quiv_test::read_file_bytes(bbs.log_file());
      EXPECT_NE(log.find("QUIV-Door: John Caller Stopped at start-up: DOOR32.SYS: the caller's line at handle " +
                         std::string(c.handle) + ": "),
                std::string::npos)
          << log;
      EXPECT_NE(log.find(c.cause), std::string::npos) << log;
    }
  }
}

}  // namespace
