// The packet request screen and the packing procedure around the archiver,
// in process. The archiver is a small script that records what it was given.
#include "packet/pack_packet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "door/work_directory.h"
#include "packet/packet_request.h"
#include "term/serial_port.h"
#include "packet/scan_stop.h"
#include "tests/packet/packet_fixture.h"

namespace packet_test {
namespace {

// The archiver runs in the current directory, which is not where the list
// file is: the test runs in the sample's door directory, like the door.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const fs::path& directory) : saved_(fs::current_path()) {
    fs::current_path(directory);
  }
  ~CurrentDirectory() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

std::string TodaysCode() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const char* codes[] = {"SU1", "MO1", "TU1", "WE1", "TH1", "FR1", "SA1"};
  return codes[local.tm_wday];
}

int TodaysKey() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return quiv_test::DayKey(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

constexpr char kRecordingArchiver[] = R"(#!/bin/sh
for a in "$@"; do printf '[%s]\n' "$a"; done > args.txt
cp "${2#@}" list.txt
printf 'packet' > "$1"
)";

class PackPacketTest : public PacketFixture {
 protected:
  void SetUp() override {
    sample_bbs::SampleOptions options;
    options.bbs_name = "Star Base";
    WriteBbs(options);
    quiv_test::write_file_bytes(quiv_host() / "archiver.sh", kRecordingArchiver);
  }
  std::string packet_name() const { return "QUIVStar." + TodaysCode(); }
  // The call's work directory, made as the door makes it.
  fs::path work_host() {
    const std::string& dos = door::WorkDirectory(*state_);
    return machine_->dos().host_path(dos.substr(0, dos.size() - 1));
  }
};

TEST_F(PackPacketTest, ArchiverGetsQuotedHostPathsAndTheListFile) {
  // A door directory with a blank and a quote in its host path.
  const fs::path door_dir = bbs_.root / "c" / "DOOR it's";
  fs::create_directories(door_dir);
  state_->config.quiv_dir = "C:\\DOOR it's\\";
  state_->config.comp_util = "sh archiver.sh $1 $2";
  CurrentDirectory cwd(quiv_host());

  const std::optional<std::string> name = packet::PackPacket(*state_, "999");
  ASSERT_EQ(name, packet_name());
  // Everything of the packet is in the call's own directory under QUIV_DIR.
  const fs::path work = work_host();
  EXPECT_EQ(work.parent_path(), door_dir);
  EXPECT_EQ(quiv_test::read_file_bytes(quiv_host() / "args.txt"),
            "[" + (work / packet_name()).string() + "]\n[@" + (work / "quivcomp.tmp").string() +
                "]\n");
  EXPECT_EQ(quiv_test::read_file_bytes(quiv_host() / "list.txt"),
            (work / "AREAS.DAT").string() + "\r\n" + (work / "FILES.DAT").string() + "\r\n" +
                (work / "DESC.DAT").string() + "\r\n");
  EXPECT_FALSE(fs::exists(work / "quivcomp.tmp"));
  EXPECT_FALSE(fs::exists(door_dir / "AREAS.DAT"));
  // The find data block describes the packet.
  EXPECT_EQ(state_->find_data.size(), 6u);
  EXPECT_EQ(state_->find_data.name(), "QUIVSTAR." + TodaysCode());  // as DOS reports it
  EXPECT_TRUE(fs::exists(work / "AREAS.DAT"));
  // Progress on the request screen, then the archiver's line below the message.
  EXPECT_EQ(screen_text(10, 19, 44), " The packing procedure is now in progress...");
  EXPECT_EQ(screen_text(14, 23, 35), "Zipping your packet, please wait...");
  EXPECT_EQ(machine_->screen().cursor_row(), 15);
  EXPECT_EQ(machine_->screen().cursor_column(), 1);
  // The status bar is gone before the archiver runs: grey on black blanks.
  EXPECT_EQ(machine_->screen().attribute(24, 1), 0x07);
  EXPECT_EQ(machine_->screen().attribute(25, 80), 0x07);
}

TEST_F(PackPacketTest, CompressionFailure) {
  struct Case {
    const char* label;
    std::string comp_util;
  };
  const Case cases[] = {
      {"an archiver that writes nothing", "true $1 $2"},
      {"a missing archiver", "no-such-archiver-here $1 $2"},
      {"an empty setting", ""},
  };
  CurrentDirectory cwd(quiv_host());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Last week's packet of the same name must not pass for this one.
    quiv_test::write_file_bytes(work_host() / packet_name(), "last week");
    state_->config.comp_util = c.comp_util;
    // The pause is the one look at the keyboard, the message already shown,
    // and a local key ends it.
    console_->overruns = 0;
    console_->check([&] {
      EXPECT_EQ(screen_text(7, 1, 58),
                " The compression utility had a problem! notify the Sysop. ");
    });
    console_->key("x");
    EXPECT_EQ(packet::PackPacket(*state_, "14"), std::nullopt);
    EXPECT_EQ(console_->steps_left(), 0u);
    EXPECT_EQ(console_->overruns, 0);
    EXPECT_FALSE(fs::exists(work_host() / packet_name()));
    EXPECT_EQ(screen_text(7, 1, 58), " The compression utility had a problem! notify the Sysop. ");
    EXPECT_EQ(machine_->screen().attribute(7, 2), 0x0F);
    // The local screen was cleared first: the progress lines are gone.
    EXPECT_EQ(screen_text(10, 1, 80), std::string(80, ' '));
    EXPECT_FALSE(fs::exists(work_host() / "quivcomp.tmp"));
  }
}

TEST_F(PackPacketTest, FilesOfOtherCallsAndPlantedLinksAreNeverUsed) {
  // What another node or a caller left in the shared directories: a list
  // file and packet files in QUIV_DIR and the current directory, and a link
  // where the door will write, pointing at a file that must stay as it is.
  for (const char* name : {"quivcomp.tmp", "AREAS.DAT", "FILES.DAT", "DESC.DAT"}) {
    quiv_test::write_file_bytes(quiv_host() / name, "other call");
  }
  state_->config.comp_util = "sh archiver.sh $1 $2";
  CurrentDirectory cwd(quiv_host());
  ASSERT_TRUE(packet::PackPacket(*state_, "0").has_value());
  for (const char* name : {"quivcomp.tmp", "AREAS.DAT", "FILES.DAT", "DESC.DAT"}) {
    EXPECT_EQ(quiv_test::read_file_bytes(quiv_host() / name), "other call") << name;
  }
  EXPECT_NE(quiv_test::read_file_bytes(quiv_host() / "list.txt")
                .find((work_host() / "AREAS.DAT").string() + "\r\n"),
            std::string::npos);

  quiv_test::write_file_bytes(quiv_host() / "victim", "keep");
  fs::create_symlink(quiv_host() / "victim", work_host() / "quivcomp.tmp");
  EXPECT_THROW(packet::PackPacket(*state_, "0"), machine::DosFailure);
  EXPECT_EQ(quiv_test::read_file_bytes(quiv_host() / "victim"), "keep");
}

// A caller who hangs up while the packet is built gets no archiver run and
// no message: the door's way out follows.
TEST_F(PackPacketTest, HangUpDuringTheScanRunsNoArchiver) {
  state_->config.comp_util = "sh archiver.sh $1 $2";
  CurrentDirectory cwd(quiv_host());
  for (const std::string method : {"FBBS", "FDB"}) {
    SCOPED_TRACE(method);
    state_->config.method = method;
    console_->overruns = 0;
    std::raise(SIGHUP);
    EXPECT_EQ(packet::PackPacket(*state_, "999"), std::nullopt);
    EXPECT_TRUE(term::CallerHasGone(state_->terminal));
    EXPECT_FALSE(fs::exists(quiv_host() / "args.txt"));
    EXPECT_FALSE(fs::exists(quiv_host() / "quivcomp.tmp"));
    EXPECT_FALSE(fs::exists(quiv_host() / packet_name()));
    EXPECT_EQ(screen_text(14, 23, 35), std::string(35, ' '));  // no "Zipping ..."
    EXPECT_EQ(console_->overruns, 0);                          // no pause for a key
  }
}

class RequestPacketTest : public PacketFixture {
 protected:
  void SetUp() override { WriteBbs({}); }
  void SetLastPacket(int day_key) {
    state_->user.record[door::DoorUser::kLastPacketOffset] = static_cast<std::uint8_t>(day_key);
    state_->user.record[door::DoorUser::kLastPacketOffset + 1] =
        static_cast<std::uint8_t>(day_key >> 8);
  }
};

TEST_F(RequestPacketTest, ScreenAndProposal) {
  console_->key("\r");
  const packet::PacketRequest request = packet::RequestPacket(*state_);
  EXPECT_EQ(request.outcome, packet::PacketRequest::Outcome::kDays);
  EXPECT_EQ(request.days_text, "14");  // the first packet

  EXPECT_EQ(screen_text(5, 19, 46), "QUIV is going to bundle a HOT packet for you!\xDC");
  EXPECT_EQ(screen_text(6, 20, 45), std::string(45, '\xDF'));
  EXPECT_EQ(screen_text(8, 14, 55), " Days to scan back: 14  [999 will bundle ALL the files]");
  struct Cell {
    int row, column;
    std::uint8_t attribute;
  };
  // A bold blue background is light blue (9).
  const Cell cells[] = {{5, 19, 0x9E}, {5, 23, 0x9D}, {5, 64, 0x0F}, {6, 20, 0x0F},
                        {8, 14, 0x0F}, {8, 36, 0x9E}, {8, 38, 0x07}};
  for (const Cell& c : cells) {
    EXPECT_EQ(machine_->screen().attribute(c.row, c.column), c.attribute)
        << c.row << "," << c.column;
  }
  EXPECT_EQ(machine_->screen().attribute(24, 1), 0x70);  // the main status bar
}

TEST_F(RequestPacketTest, Answers) {
  struct Case {
    const char* label;
    int last_packet;  // day key offset from today, or 0 for none
    std::string keys;
    packet::PacketRequest::Outcome outcome;
    std::string days_text;
  };
  using Outcome = packet::PacketRequest::Outcome;
  const Case cases[] = {
      {"a week ago, accepted", 7, "\r", Outcome::kDays, "7"},
      {"edited", 7, "\b9\r", Outcome::kDays, "9"},
      {"appended to", 7, "05\r", Outcome::kDays, "705"},
      {"ESC", 7, "12\x1b", Outcome::kCancelled, ""},
      {"an emptied field", 7, "\b\r", Outcome::kCancelled, ""},
      {"999", 0, "\b\b999\r", Outcome::kDays, "999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetLastPacket(c.last_packet == 0 ? 0 : TodaysKey() - c.last_packet);
    console_->keys(c.keys);
    const packet::PacketRequest request = packet::RequestPacket(*state_);
    EXPECT_EQ(request.outcome, c.outcome);
    EXPECT_EQ(request.days_text, c.days_text);
    EXPECT_EQ(console_->steps_left(), 0u);
  }
}

}  // namespace
}  // namespace packet_test
