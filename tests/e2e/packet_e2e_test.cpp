// Building the packet with the built door on the sample BBS: the caller
// presses D and answers the days prompt, the door scans, 7-Zip packs, and the
// packet in the door directory holds the three files byte for byte. The
// clock is pinned with libfaketime for the date cases. (Receiving it over
// ZMODEM is the download's own end-to-end test.)

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/expected_packet.h"
#include "tests/support/temp_dir.h"
#include "tests/support/work_dir.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using quiv_test::DoorProcess;

constexpr int kPackTimeoutMs = 60000;
constexpr std::string_view kMenuText = "]uit QUIV Door";
constexpr std::string_view kDaysPrompt = " Days to scan back:";
constexpr std::string_view kDownloadPrompt = "] to cancel.";
constexpr std::string_view kFailure = " The compression utility had a problem! notify the Sysop.";
constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

struct PinnedDay {
  sample_bbs::CivilDate date;
  const char* day_code;
};

class PacketE2eTest : public ::testing::Test {
 protected:
  void Start(const std::string& method, const std::optional<PinnedDay>& pinned,
             bool console = false, const std::optional<std::string>& comp_util = {}) {
    door.reset();
    fs::remove_all(root.path() / "bbs");
    sample_bbs::SampleOptions options;
    options.method = method;
    if (pinned) options.today = pinned->date;
    bbs = sample_bbs::WriteSampleBbs(root.path() / "bbs", options);
    if (comp_util) {
      sample_bbs::QuivConfig config = bbs.config;
      config.comp_util = *comp_util;
      quiv_test::write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::QuivCfg(config));
    }
    quiv_test::DoorOptions door_options;
    door_options.args = bbs.door_args;
    door_options.env = bbs.environment;
    if (pinned) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "@%04d-%02d-%02d 10:00:00", pinned->date.year,
                    pinned->date.month, pinned->date.day);
      door_options.env["LD_PRELOAD"] = kFakeTime;
      door_options.env["FAKETIME"] = stamp;
      door_options.env["NO_FAKE_STAT"] = "1";  // file dates stay the disk's
      // The address sanitizer's runtime wants to be first; libfaketime comes first here.
      door_options.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    }
    door_options.cwd = bbs.cwd;
    door_options.console = console ? quiv_test::ConsoleKind::kPty : quiv_test::ConsoleKind::kNone;
    door = std::make_unique<DoorProcess>(door_options);
    ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
  }

  // D, then the keys at the days prompt, which shows 14. The door keeps one
  // key of what has arrived and drops the rest, so each key waits for the
  // field to show it.
  void RequestPacket(const std::string& keys) {
    door->send_caller("D");
    ASSERT_TRUE(door->wait_caller_text(kDaysPrompt)) << door->caller_screen().dump();
    std::string field = "14";
    for (const char key : keys) {
      if (key == '\b') {
        field.pop_back();
      } else if (key >= '0' && key <= '9') {
        field.push_back(key);
      } else {
        door->send_caller(std::string(1, key));
        return;
      }
      door->send_caller(std::string(1, key));
      ASSERT_TRUE(door->wait_until([&] {
        std::string shown = door->caller_screen().text_at(8, 34, 3);
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        return shown == field;
      })) << door->caller_screen().dump();
    }
  }

  // After the packing: the download prompt (or, without a download, the menu).
  bool PackingDone() {
    return door->wait_until(
        [&] {
          auto& screen = door->caller_screen();
          return screen.contains(kDownloadPrompt) || screen.contains(kMenuText);
        },
        kPackTimeoutMs);
  }

  fs::path door_dir() const { return bbs.host("C:\\QUIV"); }

  quiv_test::TempDir root{"packet-e2e"};
  sample_bbs::SampleBbs bbs;
  std::unique_ptr<DoorProcess> door;
};

TEST_F(PacketE2eTest, PacketHoldsTheScanForEachMethodAndDate) {
  struct Case {
    const char* label;
    PinnedDay today;
    std::string keys;  // at the days prompt, which shows 14
    int days_back;
  };
  const Case cases[] = {
      {"the proposal accepted", {{2026, 3, 2}, "MO1"}, "\r", 14},
      {"0 on New Year's Day: December counts as newer", {{1997, 1, 1}, "WE1"}, "\b\b0\r", 0},
      {"999: every file", {{1997, 3, 1}, "SA1"}, "\b\b999\r", 999},
      {"3 days on 1 March 1997", {{1997, 3, 1}, "SA1"}, "\b\b3\r", 3},
  };
  for (const std::string method : {"FBBS", "FDB"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(method + ": " + c.label);
      Start(method, c.today);
      RequestPacket(c.keys);
      ASSERT_TRUE(PackingDone()) << door->caller_screen().dump();

      const std::string packet_name = std::string("QUIVStar.") + c.today.day_code;
      const auto work = quiv_test::FindCallWorkDirectory(door_dir());
      ASSERT_TRUE(work.has_value());
      const fs::path packet = *work / packet_name;
      ASSERT_TRUE(fs::exists(packet)) << packet;
      const fs::path unpacked = root.path() / "unpacked";
      fs::remove_all(unpacked);
      std::string output;
      ASSERT_TRUE(quiv_test::UnpackPacket(packet, unpacked, &output)) << output;
      const auto expected = quiv_test::ExpectedSamplePacketFiles(
          bbs,
          {.method = method, .days_back = c.days_back, .today = c.today.date, .unselected = {}});
      EXPECT_EQ(
          quiv_test::DescribePacketDifferences(expected, quiv_test::ReadPacketFiles(unpacked)), "");
      // The packet holds just the three files; the list file is gone.
      std::size_t entries = 0;
      for (const auto& entry : fs::directory_iterator(unpacked)) entries += entry.is_regular_file();
      EXPECT_EQ(entries, 3u);
      EXPECT_FALSE(fs::exists(*work / "quivcomp.tmp"));
      EXPECT_EQ(quiv_test::ReadPacketFiles(*work), quiv_test::ReadPacketFiles(unpacked));
    }
  }
}

TEST_F(PacketE2eTest, CompressionFailureOnBothScreensThenTheMenu) {
  struct Case {
    const char* label;
    const char* comp_util;
    const char* status;  // how the log line ends
  };
  const Case cases[] = {
      {"an archiver that fails", "false", "(exit status 1)"},
      {"an archiver that writes nothing", "true $1 $2", "(exit status 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Start("FBBS", std::nullopt, /*console=*/true, c.comp_util);

    RequestPacket("\r");
    ASSERT_TRUE(door->wait_caller_text(kFailure, kPackTimeoutMs)) << door->caller_screen().dump();
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(door->wait_console_text(kFailure)) << door->console_screen().dump();
    EXPECT_EQ(door->caller_screen().text_at(7, 1, kFailure.size()), kFailure);
    EXPECT_EQ(door->console_screen().text_at(7, 1, kFailure.size()), kFailure);
    // The caller's screen is not cleared: the request screen is still there.
    EXPECT_TRUE(door->caller_screen().contains(kDaysPrompt));
    EXPECT_FALSE(door->console_screen().contains(kDaysPrompt));

    ASSERT_TRUE(door->wait_caller_text(kMenuText, 15000)) << door->caller_screen().dump();
    EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(4500));
    door->send_caller("Q");
    EXPECT_EQ(door->wait_exit(), 0);
    const std::string log = quiv_test::read_file_bytes(bbs.log_file());
    // The packet's name ends in the weekday's code.
    const std::string logged =
        "QUIV-Door: " + bbs.options.caller_name + " Compression failed, no packet QUIVStar.";
    const std::size_t at = log.find(logged);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.substr(at + logged.size() + 3, log.find("\r\n", at) - at - logged.size() - 3),
              std::string(" ") + c.status)
        << log;
  }
}

TEST_F(PacketE2eTest, EscAtTheDaysPromptBuildsNothing) {
  Start("FBBS", std::nullopt);
  RequestPacket("\x1b");
  ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
  EXPECT_FALSE(fs::exists(door_dir() / "AREAS.DAT"));
  door->send_caller("Q");
  EXPECT_EQ(door->wait_exit(), 0);
}

}  // namespace
