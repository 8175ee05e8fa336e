// A caller with zmodem.js, a ZMODEM implementation none of us wrote, on a
// telnet client of its own (tests/support/zmodem_caller): the door on a
// telnet port as the installed README sets it up, the packet taken at D and
// compared byte for byte with what the door's sender sent, the tag file sent
// at U and the tagged files taken in one batch (SEND_TAGGED=yes). With BINARY agreed both ways, refused both ways (NVT's rules on the
// wire: CR NUL for CR), and agreed one way only, each way; with a packet full
// of CR and 0xFF bytes.
// zmodem.js escapes every control byte it sends, so its data hold no CR:
// the way in outside binary is the lrzsz callers' to show (transfer_e2e_test).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "machine/dos/path.h"
#include "records/tag_record.h"
#include "tests/e2e/noise_bytes.h"
#include "tests/e2e/telnet_door_server.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/records.h"
#include "tools/sample_bbs/sample_bbs.h"
#include "tools/sample_bbs/tag_list_reader.h"

namespace {

namespace fs = std::filesystem;
using quiv_test::read_file_bytes;
using quiv_test::write_file_bytes;

TEST(ZmodemJsCaller, AWholeCallWithBinaryAgreedOrRefused) {
#ifndef QUIV_ZMODEM_CALLER
  GTEST_SKIP() << "no node and npm when the build was configured: zmodem.js is not installed";
#else
  struct Case {
    const char* mode;  // the caller's second argument
    const char* agreed;
  };
  for (const Case& c : {Case{"binary", "to the caller: yes, from the caller: yes"},
                        Case{"nvt", "to the caller: no, from the caller: no"},
                        Case{"to-caller", "to the caller: yes, from the caller: no"},
                        Case{"from-caller", "to the caller: no, from the caller: yes"}}) {
    SCOPED_TRACE(c.mode);
    quiv_test::TempDir root{"zmodem-js"};
    sample_bbs::SampleBbs bbs = sample_bbs::WriteSampleBbs(root / "bbs");
    const fs::path noise = root / "NOISE.BIN";
    write_file_bytes(noise, quiv_test::Uncompressible(200000));
    bbs.config.comp_util = "7z a -tzip -mx0 -bso0 -bsp0 $1 $2 " + machine::shell_quote(noise.string());
    // What the door's sender sends, copied first: the packet's path, or the
    // tagged files as the positional parameters (the door fills in the
    // first "$2" only).
    const fs::path sent = root / "sent";
    fs::create_directories(sent);
    bbs.config.dl_com = "set -- $2; cp \"$@\" " + machine::shell_quote(sent.string()) + " && sz -q \"$@\"";
    bbs.config.ul_com = "rz -R -q";
    std::vector<std::string> config = sample_bbs::QuivCfgLines(bbs.config);
    config.push_back("SEND_TAGGED=yes");
    write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::TextLines(config));
    const quiv_test::TelnetDoorServer server = quiv_test::StartTelnetDoor(bbs, root.path());
    ASSERT_FALSE(server.port.empty()) << server.socat->stderr_text();

    const fs::path home = root / "home";
    std::string tags;
    for (const auto& [name, area] : {std::pair{"TCPIP.ZIP", 10}, {"ARJ250.EXE", 1}, {"LIST92.ZIP", 1}}) {
      const records::TagRecord tag = records::MakeTagRecord(name, area);
      tags.append(tag.begin(), tag.end());
    }
    write_file_bytes(home / "QUIVStar.NEW", tags);
    const auto call = quiv_test::run_door(
        {QUIV_ZMODEM_CALLER, server.port, c.mode, home.string(), (home / "QUIVStar.NEW").string()},
        {{"NODE_PATH", QUIV_ZMODEM_CALLER_MODULES}}, home, 150000, {}, QUIV_NODE);
    ASSERT_EQ(call.exit_code, 0) << call.stderr_text << call.stdout_text << read_file_bytes(bbs.log_file());
    EXPECT_NE(call.stdout_text.find(std::string("binary ") + c.agreed + "\n"),
              std::string::npos)
        << call.stdout_text;

    fs::path received;
    for (const auto& entry : fs::directory_iterator(home)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("QUIVStar.") && name.find(".NEW") == std::string::npos) received = entry.path();
    }
    ASSERT_FALSE(received.empty()) << "no packet came";
    const std::string packet = read_file_bytes(received);
    EXPECT_GT(std::count(packet.begin(), packet.end(), '\xff'), 100000);
    EXPECT_GT(std::count(packet.begin(), packet.end(), '\r'), 100);
    EXPECT_TRUE(packet == read_file_bytes(sent / received.filename())) << "the packet changed on the way";

    const std::string log = read_file_bytes(bbs.log_file());
    EXPECT_NE(log.find(" D/Led: " + std::to_string(packet.size()) + " bytes from 14 days"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" U/Led a TAG-File QUIVStar.NEW: 45bytes\r\n"), std::string::npos) << log;
    const auto offers = sample_bbs::ReadOffers(bbs);
    ASSERT_EQ(offers.size(), 3u);
    const auto areas = bbs.visible_areas();
    for (const sample_bbs::Offer& offer : offers) {
      const fs::path sent = bbs.host(areas[offer.area - 1]->dos_path + "\\" + offer.file_name);
      EXPECT_TRUE(fs::exists(home / offer.file_name) &&
                  read_file_bytes(home / offer.file_name) == read_file_bytes(sent))
          << offer.file_name << " did not come as it is";
    }
    EXPECT_NE(log.find(" D/Led 3 tagged files: "), std::string::npos) << log;
  }
#endif
}

}  // namespace
