/*
 * Runs the packet download against a simulated caller and sysop and checks what is left behind:
 * the sender's output, the log, USERS.DAT, the screen and the files on disk. A test sets up a
 * fresh world, queues its keys, then makes the one blocking call, so input must be in place
 * beforehand. The sender is a real shell command that leaves files in the work folder, which is
 * how a test knows whether it ran. Only a sender that succeeds may change the user record, while
 * the work files go in the outcomes checked for them.
 */
#include "transfer/download.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "door/work_directory.h"
#include "tests/support/temp_dir.h"
#include "tests/transfer/transfer_fixture.h"

namespace {

using quiv_test::read_file_bytes;
using quiv_test::write_file_bytes;
namespace fs = std::filesystem;

// Today's day number from the host clock: month x 32 + day + (year - 1980) x 365.
int TodayDayNumber() {
  // tm_mon counts from 0 and tm_year from 1900, hence the corrections. 2 March 1990 gives 3 * 32 +
  // 2 + 10 * 365 = 3748. It must match the formula behind the two bytes stored in the user record.
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return (tm.tm_mon + 1) * 32 + tm.tm_mday + (tm.tm_year + 1900 - 1980) * 365;
}

// A packet of 300 bytes and its work files in the call's work directory
// under a door directory whose host path needs quoting, and a USERS.DAT with
// another caller's record first.
class DownloadWorld : public transfer_test::DoorWorld {
 public:
  DownloadWorld() {
    fs::create_directories(door_dir());
    state->config.quiv_dir = "C:\\MY DOOR'S\\";
    // The door itself names the work directory. Mapping one file in it to the host and taking the
    // parent puts the test's files exactly where the download will look.
    work_dir = machine->dos().host_path(door::WorkDirectory(*state) + "AREAS.DAT").parent_path();
    for (const char* work : {"AREAS.DAT", "FILES.DAT", "DESC.DAT"}) {
      write_file_bytes(work_dir / work, "work");
    }
    write_file_bytes(work_dir / "QUIVStar.MO1", packet_bytes);
    // 300 is 0x012C, so byte 26 gets 0x2C and byte 27 gets 0x01. The log and the screen take their
    // "300" from here, so this must agree with the length of packet_bytes.
    state->find_data.bytes[26] = 300 & 0xFF;  // as the packing left it
    state->find_data.bytes[27] = 300 >> 8;
    // The sender copies the packet and notes its port argument.
    state->config.dl_com = "cat $2 > sent.bin; echo port $1 > port.txt";

    // Record numbers count from 1 and a record is 300 bytes, so number 2 starts at offset 300.
    // Memory and disk hold the same 'm' bytes at first, so a difference on disk afterwards comes
    // from the download.
    state->user.record.fill('m');
    state->user.record_number = 2;
    write_file_bytes(door_dir() / "USERS.DAT", other_record + std::string(300, 'm'));
  }

  fs::path door_dir() const { return host("c/MY DOOR'S"); }
  // The shell creates sent.bin as soon as the command runs, so this is true even for a sender that
  // then reports failure.
  bool sent() const { return fs::exists(host("work/sent.bin")); }
  std::string users() const { return read_file_bytes(door_dir() / "USERS.DAT"); }
  bool work_files_gone() const {
    return !fs::exists(work_dir / "AREAS.DAT") && !fs::exists(work_dir / "FILES.DAT") &&
           !fs::exists(work_dir / "DESC.DAT");
  }
  door::Flow download(const char* days = "7") {
    return transfer::DownloadPacket(*state, "QUIVStar.MO1", days);
  }

  const std::string packet_bytes = std::string(300, 'P');
  const std::string other_record = std::string(300, 'o');
  fs::path work_dir;
};

// Case matters for the caller: "Q" cancels but "q" sends like other keys. A lost carrier counts as
// a cancel here and still returns to the main menu.
TEST(DownloadPacket, KeysThatSendAndKeysThatCancel) {
  struct Case {
    const char* label;
    const char* caller_keys;  // nullptr: the carrier is gone
    const char* local_key;    // "" for none
    bool sends;
  };
  const Case cases[] = {
      {"Enter", "\r", "", true},
      {"space", " ", "", true},
      {"the caller's lower-case q", "q", "", true},
      {"the caller's Q", "Q", "", false},
      {"ESC", "\x1b", "", false},
      {"carrier lost", nullptr, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DownloadWorld w;
    if (c.caller_keys == nullptr) {
      w.line->drop_carrier();
    } else {
      w.line->push_input(c.caller_keys);
    }
    EXPECT_EQ(w.download(), door::Flow::kMainMenu);
    EXPECT_EQ(w.sent(), c.sends);
    const std::string log = w.log_text();
    if (c.sends) {
      EXPECT_EQ(read_file_bytes(w.host("work/sent.bin")), w.packet_bytes);
      EXPECT_EQ(read_file_bytes(w.host("work/port.txt")), "port 1\n");
      // The check must stop the test here, since substr(10) throws on a shorter log. The first ten
      // characters are left out of the comparison.
      ASSERT_GT(log.size(), 10u);
      EXPECT_EQ(log.substr(10), "  QUIV-Door: Ann Tagger D/Led: 300 bytes from 7 days\r\n");
      const std::string record = w.users().substr(300);
      // The day number sits low byte first at offsets 41 and 42 of the record. The casts keep
      // bytes above 127 from turning negative before they are combined.
      EXPECT_EQ(static_cast<std::uint8_t>(record[41]) | static_cast<std::uint8_t>(record[42]) << 8,
                TodayDayNumber());
    } else {
      EXPECT_EQ(log, "");
      EXPECT_EQ(w.users(), w.other_record + std::string(300, 'm'));
    }
    EXPECT_EQ(w.users().substr(0, 300), w.other_record);
    // For a caller on the line the packet goes whether it was sent or cancelled, and no copy
    // reaches the door directory.
    EXPECT_FALSE(fs::exists(w.work_dir / "QUIVStar.MO1"));
    EXPECT_FALSE(fs::exists(w.door_dir() / "QUIVStar.MO1"));
    EXPECT_TRUE(w.work_files_gone());
  }
}

// A sender that reports failure: the caller has not got these files, so
// their next "since last packet" must still offer them.
TEST(DownloadPacket, AFailedSenderIsNoDownload) {
  struct Case {
    const char* dl_com;
    const char* end;  // how the log says it ended
  };
  // Both commands copy the whole packet before they fail, so the exit state alone decides, not
  // what was transferred. In the second, "$$" is the shell's own process number: the shell kills
  // itself and leaves no exit status to report.
  for (const Case& c : {Case{"cat $2 > sent.bin; exit 1", " (exit status 1)"},
                        Case{"cat $2 > sent.bin; kill -9 $$", " (ended by a signal)"}}) {
    SCOPED_TRACE(c.dl_com);
    DownloadWorld w;
    w.state->config.dl_com = c.dl_com;
    w.line->push_input("\r");
    EXPECT_EQ(w.download(), door::Flow::kMainMenu);
    EXPECT_TRUE(w.sent());
    const std::string log = w.log_text();
    ASSERT_GT(log.size(), 10u);
    EXPECT_EQ(log.substr(10),
              std::string("  QUIV-Door: Ann Tagger D/L failed: 300 bytes from 7 days") + c.end + "\r\n");
    // The day number stays as it was, because moving it forward would hide the undelivered files
    // from the next packet.
    EXPECT_EQ(w.users(), w.other_record + std::string(300, 'm'));
    EXPECT_FALSE(fs::exists(w.door_dir() / "QUIVStar.MO1"));
    EXPECT_TRUE(w.work_files_gone());
  }
}

// In each row the key typed ahead would give the opposite result from the later one, so a
// type-ahead that slipped through would turn the outcome around.
TEST(DownloadPacket, TheSysopsKeysCountAfterTheTypeAheadIsGone) {
  struct Case {
    const char* label;
    const char* typed_ahead;
    const char* key;
    bool sends;
  };
  const Case cases[] = {
      {"q comes upper-cased and cancels", "\r", "q", false},
      {"Enter sends", "\x1b", "\r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DownloadWorld w;
    // Both numbers have to be 0: one belongs to the caller's data, the other to the terminal.
    w.state->caller.com_port = 0;  // a local call: only the keyboard is read
    w.state->terminal.port_base = 0;
    w.console->key(c.typed_ahead);
    w.console->nothing();  // the end of the type-ahead
    w.console->key(c.key);
    w.console->escape_when_done = true;
    w.download();
    EXPECT_EQ(w.sent(), c.sends);
    EXPECT_EQ(w.console->steps_left(), 0u);
  }
}

// Only the local keyboard is emptied before the prompt. If the ESC counted, or the caller's Enter
// were dropped as well, nothing would be sent.
TEST(DownloadPacket, TypeAheadFromTheCallerIsKept) {
  DownloadWorld w;
  w.console->key("\x1b");    // the sysop's, thrown away
  w.line->push_input("\r");  // the caller's, already in the UART
  w.download();
  EXPECT_TRUE(w.sent());
}

TEST(DownloadPacket, SavesTheWholeRecordHeldInMemory) {
  DownloadWorld w;
  w.state->user.record[200] = 'X';  // changed elsewhere during the call
  w.line->push_input("\r");
  w.download("14");
  const std::string record = w.users().substr(300);
  EXPECT_EQ(record[200], 'X');
  // Offsets 41 and 42 are left out because the day number goes there. The second slice covers 43
  // to 199, just short of the changed byte at 200.
  EXPECT_EQ(record.substr(0, 41), std::string(41, 'm'));
  EXPECT_EQ(record.substr(43, 157), std::string(157, 'm'));
  EXPECT_NE(w.log_text().find("D/Led: 300 bytes from 14 days\r\n"), std::string::npos);
}

TEST(DownloadPacket, ShowsNameAndSize) {
  DownloadWorld w;
  w.line->push_input("\x1b");
  w.download();
  const auto& screen = w.machine->screen();
  EXPECT_EQ(w.screen_text(2, 1, 19), "Packet information:");
  // 0x9F is background 9 and foreground 15. The labels "File name: " and "File size: " are 11
  // characters long, so their values start in column 12, where the colour changes. ENTER covers
  // columns 37 to 41, so 38 lies inside it.
  EXPECT_EQ(screen.attribute(2, 1), 0x9F);  // bold white on bright blue
  EXPECT_EQ(w.screen_text(4, 1, 23), "File name: QUIVStar.MO1");
  EXPECT_EQ(screen.attribute(4, 1), 0x07);
  EXPECT_EQ(screen.attribute(4, 12), 0x09);  // bold blue
  EXPECT_EQ(w.screen_text(5, 1, 14), "File size: 300");
  EXPECT_EQ(w.screen_text(7, 1, 56), "Prepare for ZMODEM Download, press [ENTER] when ready...");
  EXPECT_EQ(screen.attribute(7, 38), 0x0E);  // ENTER in yellow
  EXPECT_EQ(w.screen_text(8, 1, 22), "Press [ESC] to cancel.");
  EXPECT_EQ(w.screen_text(24, 1, 10), "Ann Tagger");
  const std::string& to_caller = w.line->output;
  // Searching backwards from position 0 can only match at the start, so this asks whether the
  // output begins with the colour reset and the screen clear.
  EXPECT_EQ(to_caller.rfind("\x1b[0;37;40m\x1b[2J", 0), 0u);
  EXPECT_NE(to_caller.find("\x1b[4;12H\x1b[1;34;40mQUIVStar.MO1\x1b[5;1H\x1b[0;37;40mFile size: "
                           "\x1b[5;12H\x1b[1;34;40m300"),
            std::string::npos);
}

// Nobody is at the other end to receive the file, so a local call moves the packet to the door
// directory instead of deleting it. The sender still runs, with port 0.
TEST(DownloadPacket, ALocalCallKeepsThePacket) {
  DownloadWorld w;
  w.state->caller.com_port = 0;
  w.state->terminal.port_base = 0;
  w.state->log_file_name.clear();
  w.console->nothing();
  w.console->key("\r");
  w.console->escape_when_done = true;
  w.download();
  EXPECT_EQ(read_file_bytes(w.host("work/port.txt")), "port 0\n");
  // Out of the work directory, which goes when the door ends.
  EXPECT_EQ(read_file_bytes(w.door_dir() / "QUIVStar.MO1"), w.packet_bytes);
  EXPECT_FALSE(fs::exists(w.work_dir / "QUIVStar.MO1"));
  EXPECT_TRUE(w.work_files_gone());
}

TEST(DownloadPacket, AutomaticModeEndsTheDoorEitherWay) {
  for (const char* key : {"\x1b", "\r"}) {
    DownloadWorld w;
    w.state->caller.automatic = true;
    w.line->push_input(key);
    // A manual call returns to the main menu in both cases. The key is printed as a number, 27 or
    // 13, because the character itself would garble the failure message.
    EXPECT_EQ(w.download(), door::Flow::kNormalExit) << int{key[0]};
    EXPECT_EQ(w.sent(), key[0] == '\r');
  }
}

}  // namespace
