// The caller's time from the drop file is kept at the prompts: a warning
// when two minutes are left, the call's end with a word to the caller and a
// log line when they are used up; a transfer runs to its end meanwhile, and
// TIME_LIMIT=no turns it all off. The clock runs 60 times faster
// (libfaketime), so a minute passes in a second.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "machine/dos/path.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/records.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using quiv_test::read_file_bytes;
using quiv_test::write_file_bytes;

constexpr std::string_view kMenuText = "]uit QUIV Door";
constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
constexpr int kFakeTimeoutMs = 30000;

struct LogLine {
  int seconds;  // of the day
  std::string event;
};

std::vector<LogLine> LogLines(const std::string& text, const std::string& caller) {
  const std::regex pattern("> (\\d\\d):(\\d\\d):(\\d\\d)  QUIV-Door: " + caller + "(.*)\r\n");
  std::vector<LogLine> lines;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    lines.push_back(
        {std::stoi((*it)[1]) * 3600 + std::stoi((*it)[2]) * 60 + std::stoi((*it)[3]), (*it)[4]});
  }
  return lines;
}

class CallTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's runtime refuses a preloaded library";
#endif
  }

  // The sample BBS with `minutes` left in EXITINFO.BBS and the QUIV.CFG lines added.
  void Write(int minutes, const std::vector<std::string>& config_lines) {
    fs::remove_all(root.path() / "bbs");
    bbs = sample_bbs::WriteSampleBbs(root.path() / "bbs", {});
    const fs::path exitinfo = bbs.host(bbs.node_dir_dos + "\\EXITINFO.BBS");
    std::string bytes = read_file_bytes(exitinfo);
    sample_bbs::PutU16(bytes, sample_bbs::exit_info::kTimeLimit,
                       static_cast<std::uint16_t>(minutes));
    write_file_bytes(exitinfo, bytes);
    std::vector<std::string> lines = sample_bbs::QuivCfgLines(bbs.config);
    lines.insert(lines.end(), config_lines.begin(), config_lines.end());
    write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::TextLines(lines));
  }

  quiv_test::DoorOptions Options(const std::string& idle_minutes = "0") const {
    quiv_test::DoorOptions options;
    options.args = bbs.door_args;
    options.env = bbs.environment;
    options.env["LD_PRELOAD"] = kFakeTime;
    options.env["FAKETIME"] = "@2026-06-01 12:00:00 x60";
    options.env["QUIV_IDLE_MINUTES"] = idle_minutes;
    options.cwd = bbs.cwd;
    return options;
  }

  std::vector<LogLine> Log() const {
    return LogLines(fs::exists(bbs.log_file()) ? read_file_bytes(bbs.log_file()) : "",
                    bbs.options.caller_name);
  }

  quiv_test::TempDir root{"call-time"};
  sample_bbs::SampleBbs bbs;
};

TEST_F(CallTimeTest, TheCallEndsWhenItsMinutesAreUsedUp) {
  Write(3, {});
  quiv_test::DoorProcess door(Options());
  ASSERT_TRUE(door.wait_caller_text(kMenuText)) << door.caller_screen().dump();
  ASSERT_TRUE(door.wait_caller_text("Only 2 minutes left in this call.", kFakeTimeoutMs))
      << door.caller_screen().dump();
  EXPECT_TRUE(door.caller_screen().contains(kMenuText));  // a word below the menu, no new screen
  ASSERT_TRUE(door.wait_caller_text("Your time is up: the call ends now.", kFakeTimeoutMs))
      << door.caller_screen().dump();
  EXPECT_EQ(door.wait_exit(), 0);
  const auto lines = Log();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].event, " Entered the door");
  EXPECT_EQ(lines[1].event, " Time limit of 3 minutes used up, call ended");
  EXPECT_EQ(lines[2].event, " Left the door");
  EXPECT_GE(lines[1].seconds - lines[0].seconds, 180);
  EXPECT_LT(lines[1].seconds - lines[0].seconds, 180 + 120);
}

// The time runs out while the receiver runs: it ends by itself, the upload
// is judged, and the next prompt ends the call.
TEST_F(CallTimeTest, ATransferIsNotCutWhenTheTimeRunsOut) {
  const fs::path ran = root.path() / "ran.txt";
  Write(1, {});
  bbs.config.ul_com = "sleep 90; echo > " + machine::shell_quote(ran.string());
  write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::QuivCfg(bbs.config));
  quiv_test::DoorProcess door(Options());
  ASSERT_TRUE(door.wait_caller_text(kMenuText)) << door.caller_screen().dump();
  EXPECT_TRUE(door.wait_caller_text("Only 1 minute left in this call."))
      << door.caller_screen().dump();
  door.send_caller("U");
  ASSERT_TRUE(door.wait_caller_text("Please Upload: ")) << door.caller_screen().dump();
  door.send_caller("\r");
  ASSERT_TRUE(door.wait_caller_text("Was NOT received successfuly!", kFakeTimeoutMs))
      << door.caller_screen().dump();
  EXPECT_TRUE(fs::exists(ran)) << "the receiver was cut short";
  ASSERT_TRUE(door.wait_caller_text("Your time is up: the call ends now.", kFakeTimeoutMs))
      << door.caller_screen().dump();
  EXPECT_EQ(door.wait_exit(), 0);
  const auto lines = Log();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].event, " Time limit of 1 minute used up, call ended");
  EXPECT_EQ(lines.back().event, " Left the door");
}

// The download prompt goes back to the menu when the call ends: the menu is
// drawn once more, and still says why.
TEST_F(CallTimeTest, TheLastScreenSaysWhyTheCallEnded) {
  struct Case {
    const char* label;
    int minutes;
    const char* idle_minutes;
    const char* told;
  };
  const Case cases[] = {
      {"time used up", 3, "0", "Your time is up: the call ends now."},
      {"idle", 0, "2", "No key for 2 minutes: the call ends now."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Write(c.minutes, {});
    quiv_test::DoorProcess door(Options(c.idle_minutes));
    ASSERT_TRUE(door.wait_caller_text(kMenuText)) << door.caller_screen().dump();
    door.send_caller("D");
    ASSERT_TRUE(door.wait_caller_text("Days to scan back:")) << door.caller_screen().dump();
    door.send_caller("\r");
    ASSERT_TRUE(door.wait_caller_text("] to cancel.", kFakeTimeoutMs)) << door.caller_screen().dump();
    EXPECT_EQ(door.wait_exit(kFakeTimeoutMs), 0);
    EXPECT_TRUE(door.caller_screen().contains(kMenuText)) << door.caller_screen().dump();
    EXPECT_TRUE(door.caller_screen().contains(c.told)) << door.caller_screen().dump();
  }
}

// TIME_LIMIT=no: the minutes are shown on the status bar only; an idle
// caller still goes at the idle limit, and is told so.
TEST_F(CallTimeTest, TimeLimitNoKeepsNoTime) {
  Write(1, {"TIME_LIMIT=no"});
  quiv_test::DoorProcess door(Options("3"));
  ASSERT_TRUE(door.wait_caller_text(kMenuText)) << door.caller_screen().dump();
  ASSERT_TRUE(door.wait_caller_text("No key for 3 minutes: the call ends now.", kFakeTimeoutMs))
      << door.caller_screen().dump();
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_FALSE(door.caller_screen().contains("left in this call"));
  const auto lines = Log();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].event, " Idle for 3 minutes, call ended");
  EXPECT_EQ(lines[2].event, " Left the door");
}

}  // namespace
