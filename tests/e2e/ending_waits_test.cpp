// Waits for a key that end: an idle caller is logged off after the machine's
// idle limit, and a local call with no keyboard ends at once instead of
// waiting for a key that nothing can give.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMenuText = "]uit QUIV Door";
constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// "> HH:MM:SS" of a log line -> seconds of the day.
int SecondsOfDay(const std::smatch& match) {
  return std::stoi(match[1]) * 3600 + std::stoi(match[2]) * 60 + std::stoi(match[3]);
}

class EndingWaitsTest : public ::testing::Test {
 protected:
  void SetUp() override { bbs = sample_bbs::WriteSampleBbs(root.path(), options); }

  std::string log() const {
    return fs::exists(bbs.log_file()) ? quiv_test::read_file_bytes(bbs.log_file()) : std::string();
  }

  quiv_test::TempDir root{"waits"};
  sample_bbs::SampleOptions options;
  sample_bbs::SampleBbs bbs;
};

// The clock runs 600 times faster (libfaketime), so ten minutes pass in one
// second, and the log's times show how long the door really waited.
TEST_F(EndingWaitsTest, AnIdleCallerIsLoggedOffWithALogLine) {
  if (!fs::exists(kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's runtime refuses a preloaded library";
#endif
  struct Case {
    const char* label;
    std::optional<std::string> setting;
    std::string keys;  // to the prompt that waits
    std::string_view shown;
    int minutes;
    const char* logged;
  } cases[] = {
      {"the default at the menu", std::nullopt, "", kMenuText, 10, " Idle for 10 minutes, call ended"},
      {"two minutes at the days prompt", "2", "d", " Days to scan back:", 2,
       " Idle for 2 minutes, call ended"},
      {"one minute in the area selection", "1", "c", " Select the areas", 1,
       " Idle for 1 minute, call ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(bbs.log_file());
    quiv_test::DoorOptions door_options;
    door_options.args = bbs.door_args;
    door_options.env = bbs.environment;
    door_options.env["LD_PRELOAD"] = kFakeTime;
    door_options.env["FAKETIME"] = "@2026-06-01 12:00:00 x600";
    if (c.setting) door_options.env["QUIV_IDLE_MINUTES"] = *c.setting;
    door_options.cwd = bbs.cwd;
    quiv_test::DoorProcess door(door_options);
    ASSERT_TRUE(door.wait_caller_text(kMenuText)) << door.caller_screen().dump();
    if (!c.keys.empty()) door.send_caller(c.keys);
    ASSERT_TRUE(door.wait_caller_text(c.shown)) << door.caller_screen().dump();
    EXPECT_EQ(door.wait_exit(), 0);
    const std::string told = "No key for " + std::to_string(c.minutes) +
                             (c.minutes == 1 ? " minute" : " minutes") + ": the call ends now.";
    EXPECT_TRUE(door.caller_screen().contains(told)) << door.caller_screen().dump();

    const std::string text = log();
    const std::regex line_pattern("> (\\d\\d):(\\d\\d):(\\d\\d)  QUIV-Door: " + bbs.options.caller_name + "(.*)\r\n");
    std::vector<std::pair<int, std::string>> lines;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line_pattern); it != std::sregex_iterator(); ++it) {
      lines.emplace_back(SecondsOfDay(*it), (*it)[4]);
    }
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(lines[0].second, " Entered the door");
    EXPECT_EQ(lines[1].second, c.logged);
    EXPECT_EQ(lines[2].second, " Left the door");
    const int waited = lines[1].first - lines[0].first;
    EXPECT_GE(waited, c.minutes * 60) << text;
    EXPECT_LT(waited, c.minutes * 60 + 600) << text;  // a second of real time to spare
  }
}

TEST_F(EndingWaitsTest, ABadIdleSettingStopsTheDoorWithAMessage) {
  std::map<std::string, std::string> env = bbs.environment;
  env["QUIV_IDLE_MINUTES"] = "ten";
  const quiv_test::RunResult result = quiv_test::run_door(bbs.door_args, env, bbs.cwd);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.stderr_text.find("QUIV_IDLE_MINUTES=ten: not a whole number of minutes"), std::string::npos)
      << result.stderr_text;
  EXPECT_EQ(log(), "");
}

// No console (QUIV_CONSOLE=none) and no caller on a line: the door shows its
// menu and ends, rather than waiting for ever.
TEST_F(EndingWaitsTest, ALocalCallWithoutKeyboardEnds) {
  struct Case {
    const char* label;
    int com_port;
    bool long_first_line;
  } cases[] = {
      {"COM0 in the drop file", 0, false},
      {"a 1 MB first line in the drop file", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    options.com_port = c.com_port;
    bbs = sample_bbs::WriteSampleBbs(root.path(), options);
    if (c.long_first_line) {
      const fs::path dorinfo = bbs.host(bbs.node_dir_dos + "\\DORINFO1.DEF");
      quiv_test::write_file_bytes(dorinfo, std::string(1 << 20, 'B') + quiv_test::read_file_bytes(dorinfo));
    }
    fs::remove(bbs.log_file());
    const quiv_test::RunResult result = quiv_test::run_door(bbs.door_args, bbs.environment, bbs.cwd);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stdout_text, "");  // a local call: nothing went to the line
    EXPECT_NE(log().find(" Entered the door\r\n"), std::string::npos) << log();
  }
}

}  // namespace
