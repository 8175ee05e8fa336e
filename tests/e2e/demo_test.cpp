// The demo's scripted call with no terminal anywhere: `sample_bbs call-auto`
// runs the built door in automatic mode on a sample BBS and receives the
// packet with real rz; the packet is the one the scan must give, and
// `sample_bbs packet` lists its areas.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/expected_packet.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCallTimeoutMs = 120000;  // the tool bounds each of its own waits by 60 s

TEST(DemoTest, ScriptedAutomaticCallReceivesTheWholePacket) {
  quiv_test::TempDir root{"demo"};
  const auto bbs = sample_bbs::WriteSampleBbs(root / "bbs");
  const fs::path received = root / "received";
  std::vector<std::string> args = {"call-auto", received.string(), "--timeout", "60", "--",
                                   quiv_test::DoorBinary()};
  args.insert(args.end(), bbs.door_args.begin(), bbs.door_args.end());
  args.push_back("/A");
  const auto call = quiv_test::run_door(args, bbs.environment, bbs.cwd, kCallTimeoutMs, {}, QUIV_SAMPLE_BINARY);
  ASSERT_EQ(call.exit_code, 0) << call.stdout_text << call.stderr_text;

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(received)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u) << call.stdout_text;
  const fs::path packet = files.front();
  EXPECT_NE(call.stdout_text.find("received " + packet.string()), std::string::npos) << call.stdout_text;

  const fs::path unpacked = root / "unpacked";
  std::string output;
  ASSERT_TRUE(quiv_test::UnpackPacket(packet, unpacked, &output)) << output;
  quiv_test::PacketScan scan;
  scan.today = bbs.today;
  EXPECT_EQ(quiv_test::DescribePacketDifferences(quiv_test::ExpectedSamplePacketFiles(bbs, scan),
                                                 quiv_test::ReadPacketFiles(unpacked)),
            "");

  const auto listing = quiv_test::run_door({"packet", packet.string()}, {}, {}, kCallTimeoutMs, {},
                                           QUIV_SAMPLE_BINARY);
  ASSERT_EQ(listing.exit_code, 0) << listing.stderr_text;
  EXPECT_NE(listing.stdout_text.find("Packet for John Caller from Star-Base-BBS\n"), std::string::npos)
      << listing.stdout_text;
  const auto areas = bbs.visible_areas();
  for (std::size_t k = 0; k < areas.size(); ++k) {
    const std::string position = std::to_string(k + 1);
    const std::string row = std::string(3 - position.size(), ' ') + position + " [x] " + areas[k]->name;
    EXPECT_NE(listing.stdout_text.find("\n" + row + " "), std::string::npos) << row << "\n" << listing.stdout_text;
  }
  EXPECT_NE(listing.stdout_text.find("ARJ archiver version 2.50\n"), std::string::npos) << listing.stdout_text;
}

}  // namespace
