// The packet download and the tag file upload of the built door on the sample
// BBS, with the caller's real ZMODEM programs on the other end of the line:
// lrzsz `rz` receives the packet and `sz` sends the tag file while the door
// runs its own `sz` / `rz` on the line.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/cp437.h"
#include "machine/dos/path.h"
#include "machine/dos/short_name.h"
#include "tests/e2e/caller_peer.h"
#include "tests/e2e/noise_bytes.h"
#include "tests/support/door_process.h"
#include "tests/support/expected_packet.h"
#include "tests/support/temp_dir.h"
#include "tests/support/work_dir.h"
#include "tools/sample_bbs/records.h"
#include "tools/sample_bbs/sample_bbs.h"
#include "tools/sample_bbs/tag_list_reader.h"

namespace {

namespace fs = std::filesystem;
using quiv_test::DoorProcess;
using quiv_test::read_file_bytes;
using quiv_test::write_file_bytes;

constexpr int kPackTimeoutMs = 60000;  // scan and 7-Zip
constexpr const char* kMenuText = "]pload a tag-file";

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The file of that name in a directory, ignoring case (what rz made of it).
std::optional<fs::path> FindIgnoringCase(const fs::path& dir, const std::string& name) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (SameIgnoringCase(entry.path().filename().string(), name)) return entry.path();
  }
  return std::nullopt;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A tag record as the offline reader writes it.
std::string TagRecord(const std::string& name, std::uint16_t area) {
  std::string record(15, '\0');
  record[0] = static_cast<char>(name.size());
  record.replace(1, std::min<std::size_t>(name.size(), 12), name.substr(0, 12));
  record[13] = static_cast<char>(area & 0xFF);
  record[14] = static_cast<char>(area >> 8);
  return record;
}

// A file entry of the received packet's FILES.DAT.
struct PacketEntry {
  std::string name;
  int area = 0;
};
std::vector<PacketEntry> PacketEntries(const std::string& files_dat) {
  std::vector<PacketEntry> entries;
  for (std::size_t at = 0; at + 29 <= files_dat.size(); at += 29) {
    entries.push_back(
        {std::string(files_dat.c_str() + at), sample_bbs::GetU16(files_dat, at + 27)});
  }
  return entries;
}

// The DOS find data of a file: attribute, packed time and date (local).
struct DosStamp {
  std::uint8_t attribute = 0x20;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};
DosStamp StampOf(const fs::path& file) {
  struct stat st {};
  stat(file.c_str(), &st);
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  DosStamp stamp;
  if ((st.st_mode & S_IWUSR) == 0) stamp.attribute |= 0x01;
  stamp.time = static_cast<std::uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  stamp.date = static_cast<std::uint16_t>((tm.tm_year + 1900 - 1980) << 9 | (tm.tm_mon + 1) << 5 |
                                          tm.tm_mday);
  return stamp;
}

class TransferE2eTest : public ::testing::Test {
 protected:
  void Start(const std::string& method, bool automatic = false,
             quiv_test::CallerLine line = quiv_test::CallerLine::kPty) {
    sample_bbs::SampleOptions options;
    options.method = method;
    bbs = sample_bbs::WriteSampleBbs(root.path() / "bbs", options);
    if (!extra_config.empty()) {
      std::vector<std::string> lines = sample_bbs::QuivCfgLines(bbs.config);
      lines.insert(lines.end(), extra_config.begin(), extra_config.end());
      write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::TextLines(lines));
    }
    fs::create_directories(caller_dir());
    if (before_door) before_door();
    quiv_test::DoorOptions door_options;
    door_options.args = bbs.door_args;
    if (automatic) door_options.args.push_back("/A");
    door_options.env = bbs.environment;
    door_options.cwd = bbs.cwd;
    door_options.line = line;
    if (adjust_door) adjust_door(door_options);
    door = std::make_unique<DoorProcess>(door_options);
    if (!automatic) {
      ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
    }
  }

  fs::path caller_dir() const { return root.path() / "caller"; }
  fs::path door_dir() const { return bbs.host("C:\\QUIV"); }
  std::string log_text() const {
    return fs::exists(bbs.log_file()) ? read_file_bytes(bbs.log_file()) : "";
  }
  std::string peer_errors() const {
    return fs::exists(caller_dir() / "peer.err") ? read_file_bytes(caller_dir() / "peer.err") : "";
  }
  // The caller's last packet date in USERS.DAT (record 1: the only caller).
  int last_packet_date() const {
    return sample_bbs::GetU16(read_file_bytes(door_dir() / "USERS.DAT"), 41);
  }
  // The running call's work directory (a path that does not exist when
  // there is none).
  fs::path work_dir() const {
    return quiv_test::FindCallWorkDirectory(door_dir()).value_or(door_dir() / "no-work-dir");
  }
  bool work_files_gone() const {
    for (const fs::path& dir : {door_dir(), work_dir()}) {
      if (!fs::exists(dir)) continue;
      for (const char* name : {"AREAS.DAT", "FILES.DAT", "DESC.DAT"}) {
        if (FindIgnoringCase(dir, name)) return false;
      }
    }
    return true;
  }

  // D, the proposed days accepted: the door packs and shows the download
  // prompt. Returns the packet name and size text it shows.
  std::pair<std::string, std::string> ReachDownloadPrompt(bool from_menu = true) {
    if (from_menu) door->send_caller("D");
    EXPECT_TRUE(door->wait_caller_text("Days to scan back:")) << door->caller_screen().dump();
    door->send_caller("\r");
    EXPECT_TRUE(door->wait_caller_text("] to cancel.", kPackTimeoutMs))
        << door->caller_screen().dump();
    auto& screen = door->caller_screen();
    return {Trimmed(screen.text_at(4, 12, 20)), Trimmed(screen.text_at(5, 12, 20))};
  }

  // Enter at the prompt, then the caller's rz takes the packet.
  fs::path ReceivePacket(const std::string& packet_name,
                         const std::function<bool()>& hang_up_when = {}) {
    door->send_caller("\r");
    EXPECT_EQ(quiv_test::RunOnCallerLine(*door, {"rz", "-q", "-y"}, caller_dir(), hang_up_when), 0)
        << "caller: " << peer_errors() << "door: " << door->stderr_text();
    const auto received = FindIgnoringCase(caller_dir(), packet_name);
    EXPECT_TRUE(received.has_value()) << packet_name << " not received; " << peer_errors();
    return received.value_or(caller_dir() / packet_name);
  }

  // U, Enter, and the caller's sz sends the files of the caller's directory
  // named (none: the caller cancels with CTRL-X). Returns the name the door asked for.
  std::string SendTagFile(const std::vector<std::string>& files) {
    door->send_caller("U");
    EXPECT_TRUE(door->wait_caller_text("Please Upload: ")) << door->caller_screen().dump();
    const std::string name = Trimmed(door->caller_screen().text_at(2, 16, 20));
    door->send_caller("\r");
    EXPECT_TRUE(door->wait_caller_text("several times to cancel the Upload!"));
    if (files.empty()) {
      door->send_caller(std::string(10, '\x18'));
    } else {
      std::vector<std::string> argv = {"sz", "-q"};
      argv.insert(argv.end(), files.begin(), files.end());
      EXPECT_EQ(quiv_test::RunOnCallerLine(*door, argv, caller_dir()), 0) << peer_errors();
    }
    return name;
  }

  // Back at the main menu. The caller's ZMODEM program may have read the
  // start of what the door drew after the transfer; a key the menu does not
  // know redraws it.
  bool BackAtMenu() {
    for (int attempt = 0; attempt < 30; ++attempt) {
      if (door->wait_caller_text(kMenuText, 1000)) return true;
      door->send_caller("X");
    }
    return false;
  }

  // A ZMODEM program's last frames can still trickle in after the menu is
  // back on a loaded machine; the door drops what follows them closely, so
  // the caller presses Q again, as a caller would.
  void Quit() {
    ASSERT_TRUE(BackAtMenu()) << door->caller_screen().dump();
    for (int attempt = 0; attempt < 5 && door->running(); ++attempt) {
      door->send_caller("Q");
      door->wait_until([&] { return !door->running(); }, 2000);
    }
    EXPECT_EQ(door->wait_exit(), 0);
  }

  quiv_test::TempDir root{"transfer-e2e"};
  std::vector<std::string> extra_config;  // QUIV.CFG lines after the sample's
  sample_bbs::SampleBbs bbs;
  std::unique_ptr<DoorProcess> door;
  std::function<void()> before_door;  // the BBS written, the door not yet started
  std::function<void(quiv_test::DoorOptions&)> adjust_door;  // the door's line and caller
  // `quiv_com1`: QUIV_COM1, or with `connect` the options after the connect: line.
  void WholeCallOnADoor32Socket(const std::string& quiv_com1, bool utf8_caller, bool connect);
};

// The caller's line kinds and the methods, each with the other.
struct LineCase {
  const char* label;
  const char* method;
  quiv_test::CallerLine line;
};
const LineCase kLineCases[] = {
    {"FBBS on a terminal line", "FBBS", quiv_test::CallerLine::kPty},
    {"FDB on a terminal line", "FDB", quiv_test::CallerLine::kPty},
    {"FBBS on standard I/O", "FBBS", quiv_test::CallerLine::kStdio},
    {"FDB on a socket", "FDB", quiv_test::CallerLine::kSocket},
};

TEST_F(TransferE2eTest, DownloadThroughZmodem) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.label);
    const std::string method = c.method;
    Start(method, false, c.line);
    const auto [packet_name, size_text] = ReachDownloadPrompt();
    const fs::path received = ReceivePacket(packet_name);
    ASSERT_TRUE(BackAtMenu()) << door->caller_screen().dump();

    EXPECT_EQ(size_text, std::to_string(fs::file_size(received)));
    const fs::path unpacked = caller_dir() / "unpacked";
    std::string output;
    ASSERT_TRUE(quiv_test::UnpackPacket(received, unpacked, &output)) << output;
    quiv_test::PacketScan scan;
    scan.method = method;
    scan.days_back = 14;
    scan.today = bbs.today;
    const auto expected = quiv_test::ExpectedSamplePacketFiles(bbs, scan);
    EXPECT_EQ(quiv_test::DescribePacketDifferences(expected, quiv_test::ReadPacketFiles(unpacked)),
              "");

    EXPECT_EQ(last_packet_date(),
              quiv_test::DayKey(bbs.today.year, bbs.today.month, bbs.today.day));
    EXPECT_NE(
        log_text().find("  QUIV-Door: John Caller D/Led: " + size_text + " bytes from 14 days\r\n"),
        std::string::npos)
        << log_text();
    EXPECT_FALSE(FindIgnoringCase(door_dir(), packet_name).has_value());
    EXPECT_TRUE(work_files_gone());
    Quit();
    fs::remove_all(root.path() / "bbs");
    fs::remove_all(caller_dir());
  }
}

// On a terminal line sz's last bytes reach the caller's rz whatever sz does
// to its terminal as it exits, and rz is done before the menu comes: the
// menu is there without a key, and nothing rz sends afterwards is a key.
TEST_F(TransferE2eTest, AfterADownloadOnATerminalTheMenuComesOnce) {
  for (const auto line : {quiv_test::CallerLine::kPty, quiv_test::CallerLine::kStdio}) {
    SCOPED_TRACE(line == quiv_test::CallerLine::kPty ? "a terminal device" : "standard I/O");
    Start("FBBS", false, line);
    const auto [packet_name, size_text] = ReachDownloadPrompt();
    ReceivePacket(packet_name);
    ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
    door->clear_caller_bytes();
    EXPECT_FALSE(door->wait_until([&] { return !door->caller_bytes().empty(); }, 2000))
        << "drawn again: " << door->caller_bytes().size() << " bytes";
    EXPECT_NE(log_text().find(" D/Led: " + size_text + " bytes"), std::string::npos) << log_text();
    Quit();
    EXPECT_EQ(door->wait_exit(), 0);
    door.reset();
    fs::remove_all(root.path() / "bbs");
    fs::remove_all(caller_dir());
  }
}

TEST_F(TransferE2eTest, CancelAtTheDownloadPrompt) {
  struct Case {
    const char* label;
    bool hang_up;  // else ESC
  };
  for (const Case& c : {Case{"ESC", false}, Case{"carrier lost", true}}) {
    SCOPED_TRACE(c.label);
    Start("FBBS");
    const auto [packet_name, size_text] = ReachDownloadPrompt();
    ASSERT_TRUE(FindIgnoringCase(work_dir(), packet_name).has_value());
    if (c.hang_up) {
      door->hang_up();
      EXPECT_EQ(door->wait_exit(), 0);
    } else {
      door->send_caller("\x1b");
      ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
      door->send_caller("Q");
      EXPECT_EQ(door->wait_exit(), 0);
    }
    EXPECT_EQ(log_text().find("D/Led"), std::string::npos) << log_text();
    EXPECT_EQ(last_packet_date(), 0);
    EXPECT_FALSE(FindIgnoringCase(door_dir(), packet_name).has_value());
    // Whichever way the call ended, its work directory went with it.
    EXPECT_TRUE(quiv_test::CallWorkDirectories(door_dir()).empty());
    EXPECT_TRUE(work_files_gone());
    door.reset();
    fs::remove_all(root.path() / "bbs");
  }
}

// The error exit, too, takes the call's work directory and the packet in it.
TEST_F(TransferE2eTest, AnErrorExitLeavesNoWorkFiles) {
  Start("FBBS");
  const auto [packet_name, size_text] = ReachDownloadPrompt();
  ASSERT_TRUE(FindIgnoringCase(work_dir(), packet_name).has_value());
  // USERS.DAT can no longer be written when the door stores the date.
  fs::remove(door_dir() / "USERS.DAT");
  fs::create_directory(door_dir() / "USERS.DAT");
  ReceivePacket(packet_name, [&] { return !door->running(); });
  EXPECT_EQ(door->wait_exit(), 0);
  EXPECT_NE(door->stderr_text().find("ERROR -  75 "), std::string::npos) << door->stderr_text();
  EXPECT_TRUE(quiv_test::CallWorkDirectories(door_dir()).empty());
}

TEST_F(TransferE2eTest, AutomaticModeRunsFromStartToExit) {
  Start("FBBS", /*automatic=*/true);
  const auto [packet_name, size_text] = ReachDownloadPrompt(/*from_menu=*/false);
  // The door ends after the download; then the caller hangs up. (The
  // door's sender may flush its last "OO" away before the caller's rz has
  // read it, and rz would wait for it half a minute.)
  const fs::path received = ReceivePacket(packet_name, [&] { return !door->running(); });
  EXPECT_EQ(door->wait_exit(), 0);
  EXPECT_EQ(std::to_string(fs::file_size(received)), size_text);
  EXPECT_NE(log_text().find("D/Led: " + size_text + " bytes from 14 days"), std::string::npos);
  EXPECT_FALSE(door->caller_screen().contains(kMenuText));
  EXPECT_TRUE(work_files_gone());
}

// A transfer broken off by the caller or by a hang-up is a failed download:
// no last packet date, its own log line, the clean-up all the same.
TEST_F(TransferE2eTest, ADownloadBrokenOffIsNoDownload) {
  struct Case {
    const char* label;
    bool hang_up;  // else the caller cancels with CTRL-X
  };
  for (const Case& c : {Case{"CTRL-X", false}, Case{"carrier lost", true}}) {
    SCOPED_TRACE(c.label);
    Start("FBBS");
    const auto [packet_name, size_text] = ReachDownloadPrompt();
    door->clear_caller_bytes();
    door->send_caller("\r");
    // The sender's first ZMODEM header: it has the line now.
    ASSERT_TRUE(door->wait_until([&] {
      return door->caller_bytes().find("**\x18"
                                       "B00") != std::string::npos;
    })) << door->stderr_text();
    if (c.hang_up) {
      door->hang_up();
    } else {
      door->send_caller(std::string(10, '\x18') + std::string(10, '\b'));
      ASSERT_TRUE(BackAtMenu()) << door->caller_screen().dump();
      door->send_caller("Q");
    }
    EXPECT_EQ(door->wait_exit(), 0);
    EXPECT_NE(log_text().find(" D/L failed: " + size_text + " bytes from 14 days"),
              std::string::npos)
        << log_text();
    EXPECT_EQ(log_text().find("D/Led"), std::string::npos) << log_text();
    EXPECT_EQ(last_packet_date(), 0);
    EXPECT_FALSE(FindIgnoringCase(door_dir(), packet_name).has_value());
    EXPECT_TRUE(work_files_gone());
    door.reset();
    fs::remove_all(root.path() / "bbs");
  }
}

// A sender that cannot even start on the line (a descriptor the shell does
// not have): the caller is told, the log gives the shell's status.
TEST_F(TransferE2eTest, ASenderThatFailsTellsTheCaller) {
  before_door = [&] {
    bbs.config.dl_com = "sz -q $2 <&7 >&7";
    write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::QuivCfg(bbs.config));
  };
  Start("FBBS");
  const auto [packet_name, size_text] = ReachDownloadPrompt();
  door->send_caller("\r");
  ASSERT_TRUE(door->wait_caller_text("The transfer failed.")) << door->caller_screen().dump();
  EXPECT_EQ(door->caller_screen().text_at(7, 1, 20), "The transfer failed.");
  EXPECT_TRUE(door->caller_screen().contains("The files stay new for your next packet."));
  ASSERT_TRUE(BackAtMenu()) << door->caller_screen().dump();
  EXPECT_NE(log_text().find(" D/L failed: " + size_text + " bytes from 14 days (exit status 2)\r\n"),
            std::string::npos)
      << log_text();
  EXPECT_EQ(last_packet_date(), 0);
  door->send_caller("Q");
  EXPECT_EQ(door->wait_exit(), 0);
}

// A tag file that does not come, or comes under another name: the caller
// sees the rejection, the log says why.
TEST_F(TransferE2eTest, RejectedUploadsAreLoggedWithTheirReason) {
  Start("FBBS");
  write_file_bytes(caller_dir() / "QUIVEvil.NEW", TagRecord("TCPIP.ZIP", 10));
  EXPECT_EQ(SendTagFile({"QUIVEvil.NEW"}), "QUIVStar.NEW");
  EXPECT_TRUE(door->wait_caller_text("Was NOT received successfuly!")) << door->caller_screen().dump();
  ASSERT_TRUE(BackAtMenu()) << door->caller_screen().dump();
  EXPECT_NE(log_text().find(
                " U/Led a tag file of the wrong name: QUIVEVIL.NEW (QUIVStar.NEW asked for)\r\n"),
            std::string::npos)
      << log_text();

  // (Find-first gives the name as DOS spells it.) The caller breaks the
  // receive off: the receiver's own status.
  SendTagFile({});
  EXPECT_TRUE(door->wait_caller_text("Was NOT received successfuly!")) << door->caller_screen().dump();
  ASSERT_TRUE(BackAtMenu()) << door->caller_screen().dump();
  EXPECT_NE(log_text().find(" U/L failed: QUIVStar.NEW (exit status "), std::string::npos)
      << log_text();
  EXPECT_FALSE(fs::exists(bbs.host("C:\\RA\\TAGS\\BBSTAGFL.1")));
  door->send_caller("Q");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(TransferE2eTest, UploadedTagFilesAreJudgedByLength) {
  struct Case {
    const char* label;
    std::optional<std::size_t> bytes;  // nullopt: the caller cancels, nothing arrives
    bool accepted;
    bool random = false;  // bytes of no reader, naming no DOS file
  };
  const Case cases[] = {{"three records", 45, true},
                        {"44 bytes", 44, false},
                        {"nothing", std::nullopt, false},
                        {"45 random bytes", 45, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Start("FBBS");
    std::vector<std::string> files;
    if (c.bytes) {
      files.push_back("QUIVStar.NEW");
      std::string bytes;
      for (const char* name : {"TCPIP.ZIP", "TCPIP.ARJ", "TCPIP.LZH"}) bytes += TagRecord(name, 10);
      if (c.random) {
        std::uint32_t seed = 7;
        for (char& b : bytes) b = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
        for (std::size_t at = 0; at < bytes.size(); at += 15) bytes[at] = '\x0c';
      }
      write_file_bytes(caller_dir() / files[0], bytes.substr(0, *c.bytes));
    }
    EXPECT_EQ(SendTagFile(files), "QUIVStar.NEW");
    if (c.accepted) {
      ASSERT_TRUE(BackAtMenu());
      EXPECT_EQ(read_file_bytes(bbs.host("C:\\RA\\TAGS\\BBSTAGFL.1")).size(), 4u * 101);
      EXPECT_NE(log_text().find("John Caller U/Led a TAG-File QUIVStar.NEW: 45bytes\r\n"),
                std::string::npos)
          << log_text();
      // Without SEND_TAGGED the door offers nothing itself.
      EXPECT_EQ(door->caller_bytes().find("tagged files"), std::string::npos);
    } else {
      EXPECT_TRUE(door->wait_caller_text("Was NOT received successfuly! Please try again..."))
          << door->caller_screen().dump();
      ASSERT_TRUE(BackAtMenu());
      EXPECT_FALSE(fs::exists(bbs.host("C:\\RA\\TAGS\\BBSTAGFL.1")));
      EXPECT_EQ(log_text().find("U/Led"), std::string::npos);
    }
    EXPECT_FALSE(FindIgnoringCase(bbs.cwd, "QUIVStar.NEW").has_value());
    door->send_caller("Q");
    EXPECT_EQ(door->wait_exit(), 0);
    door.reset();
    fs::remove_all(root.path() / "bbs");
    fs::remove_all(caller_dir());
  }
}

// The caller names the files rz writes: whatever else comes with the tag
// file stays off the BBS.
TEST_F(TransferE2eTest, OtherUploadedFilesDoNotLandOnTheBbs) {
  Start("FBBS");
  write_file_bytes(caller_dir() / "QUIVStar.NEW", TagRecord("TCPIP.ZIP", 10));
  write_file_bytes(caller_dir() / "EVIL.BAT", "echo owned");
  write_file_bytes(caller_dir() / "QUIVCOMP.TMP", "C:\\RA\\CONFIG.RA");
  write_file_bytes(caller_dir() / "QUIVEvil.NEW", TagRecord("TCPIP.ZIP", 10));
  const auto before = quiv_test::snapshot_directory(root.path() / "bbs");
  SendTagFile({"EVIL.BAT", "QUIVStar.NEW", "QUIVCOMP.TMP", "QUIVEvil.NEW"});
  ASSERT_TRUE(BackAtMenu()) << door->caller_screen().dump();
  // They landed in the call's own directory, and went with it.
  EXPECT_TRUE(fs::exists(work_dir() / "EVIL.BAT"));
  EXPECT_EQ(read_file_bytes(bbs.host("C:\\RA\\TAGS\\BBSTAGFL.1")).size(), 2u * 101);
  door->send_caller("Q");
  EXPECT_EQ(door->wait_exit(), 0);
  EXPECT_EQ(quiv_test::describe_changes(before, quiv_test::snapshot_directory(root.path() / "bbs"),
                                        {"c/RA/TAGS/BBSTAGFL.1", "c/RA/RA1.LOG"}),
            "");
}

// The whole call: the packet home, files tagged off line, the tag file back,
// and the BBS then offers exactly the tagged files the caller may download
// and that still exist.
TEST_F(TransferE2eTest, WholeCall) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.label);
    const std::string method = c.method;
    Start(method, false, c.line);
    const auto [packet_name, size_text] = ReachDownloadPrompt();
    const fs::path received = ReceivePacket(packet_name);
    ASSERT_TRUE(BackAtMenu()) << door->caller_screen().dump();
    const fs::path unpacked = caller_dir() / "unpacked";
    ASSERT_TRUE(quiv_test::UnpackPacket(received, unpacked));
    const auto entries = PacketEntries(quiv_test::ReadPacketFiles(unpacked).files_dat);

    // Tagged off line: files of several areas, one of an area whose download
    // level is above the caller's, one deleted from the BBS since, and a
    // name that tries to leave its area.
    const auto areas = bbs.visible_areas();
    std::vector<std::string> tag_records;
    std::vector<sample_bbs::Offer> offers;
    std::string taglist;
    for (const char* wanted :
         {"ARJ250.EXE", "PKZ110.EXE", "TETRIS.ZIP", "TELIX.ZIP", "NEWTOOL.ZIP", "TCPIP.ZIP"}) {
      const auto entry = std::find_if(entries.begin(), entries.end(), [&](const PacketEntry& e) {
        return SameIgnoringCase(e.name, wanted);
      });
      ASSERT_NE(entry, entries.end()) << wanted;
      const std::string record = TagRecord(entry->name, static_cast<std::uint16_t>(entry->area));
      tag_records.push_back(record);
      const sample_bbs::SampleArea& area = *areas[entry->area - 1];
      const fs::path on_disk = bbs.host(area.dos_path + "\\" + entry->name);
      if (std::string(wanted) == "NEWTOOL.ZIP") {
        fs::remove(on_disk);  // gone before the caller is back
        continue;
      }
      if (area.download_level > bbs.options.security_level) continue;
      const auto size = static_cast<std::uint32_t>(fs::file_size(on_disk));
      offers.push_back({entry->area, area.name, entry->name, size});
      const DosStamp stamp = StampOf(on_disk);
      std::string r(50, '\0');
      r.replace(0, 13, record.substr(0, 13));
      r[29] = static_cast<char>(stamp.attribute);
      r.replace(30, 2, record.substr(13, 2));
      r[33] = ' ';
      sample_bbs::PutU32(r, 34, size);
      sample_bbs::PutU16(r, 38, stamp.time);
      sample_bbs::PutU16(r, 40, stamp.date);
      taglist += r;
    }
    ASSERT_EQ(offers.size(), 4u);  // the fixture: two tagged files are not to be had
    tag_records.push_back(TagRecord("..\\SYSOP\\SECRET.ZIP", 1));
    std::string tag_bytes;
    for (const auto& r : tag_records) tag_bytes += r;
    write_file_bytes(caller_dir() / "QUIVStar.NEW", tag_bytes);

    EXPECT_EQ(SendTagFile({"QUIVStar.NEW"}), "QUIVStar.NEW");
    Quit();

    if (method == "FDB") {
      EXPECT_EQ(read_file_bytes(bbs.host(bbs.node_dir_dos + "\\TAGLIST.RA")), taglist);
    } else {
      std::string list = read_file_bytes(bbs.host("C:\\RA\\TAGS\\BBSTAGFL.1"));
      ASSERT_EQ(list.size(), 7u * 101);  // the header and every name but the path
      EXPECT_EQ(sample_bbs::ParseBbstagfl(list).caller_name, "John Caller");
      for (std::size_t i = 0; i < 6; ++i) {
        std::string expected(101, '\0');
        const std::size_t counted = 1 + static_cast<std::uint8_t>(tag_records[i][0]);
        expected.replace(0, counted, tag_records[i].substr(0, counted));
        EXPECT_EQ(list.substr(101 * (i + 1), 101), expected) << i;
      }
    }
    EXPECT_EQ(sample_bbs::ReadOffers(bbs), offers);
    EXPECT_NE(log_text().find("John Caller U/Led a TAG-File QUIVStar.NEW: " +
                              std::to_string(tag_bytes.size()) + "bytes\r\n"),
              std::string::npos)
        << log_text();
    EXPECT_FALSE(FindIgnoringCase(bbs.cwd, "QUIVStar.NEW").has_value());
    door.reset();
    fs::remove_all(root.path() / "bbs");
    fs::remove_all(caller_dir());
  }
}

// SEND_TAGGED=yes: after the tag file the door sends the tagged files the
// caller may download in one batch, through real rz on the caller's side.
TEST_F(TransferE2eTest, TaggedFilesSentInTheDoor) {
  struct Case {
    const char* label;
    quiv_test::CallerLine line;
    bool take;  // Enter, else ESC
  };
  const Case cases[] = {
      {"terminal line, Enter", quiv_test::CallerLine::kPty, true},
      {"socket, Enter", quiv_test::CallerLine::kSocket, true},
      {"terminal line, ESC", quiv_test::CallerLine::kPty, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    extra_config = {"SEND_TAGGED=yes"};
    Start("FBBS", false, c.line);
    const auto areas = bbs.visible_areas();
    const auto position = [&](const std::string& name) {
      for (std::size_t k = 0; k < areas.size(); ++k) {
        if (areas[k]->name == name) return static_cast<std::uint16_t>(k + 1);
      }
      ADD_FAILURE() << name;
      return std::uint16_t{0};
    };
    // Communications: download level 150, the caller's level 100.
    ASSERT_GT(areas[position("Communications") - 1]->download_level, bbs.options.security_level);
    write_file_bytes(caller_dir() / "QUIVStar.NEW",
                     TagRecord("LIST92.ZIP", position("General Utilities")) +
                         TagRecord("TELIX.ZIP", position("Communications")) +
                         TagRecord("FAQ.TXT", position("Text Files")));
    const fs::path list92 = bbs.host("C:\\FILES\\UTILS\\LIST92.ZIP");
    const fs::path faq = bbs.host("C:\\FILES\\TEXT\\FAQ.TXT");
    const auto total = fs::file_size(list92) + fs::file_size(faq);

    SendTagFile({"QUIVStar.NEW"});
    ASSERT_TRUE(door->wait_caller_text("] to skip them.")) << door->caller_screen().dump();
    auto& screen = door->caller_screen();
    EXPECT_EQ(Trimmed(screen.text_at(4, 1, 30)), "LIST92.ZIP    " + std::to_string(fs::file_size(list92)));
    EXPECT_EQ(Trimmed(screen.text_at(5, 1, 30)), "FAQ.TXT       " + std::to_string(fs::file_size(faq)));
    EXPECT_EQ(Trimmed(screen.text_at(7, 1, 40)), "Total: 2 files, " + std::to_string(total) + " bytes");
    // The tag list is written as ever, the file above the level included.
    EXPECT_EQ(read_file_bytes(bbs.host("C:\\RA\\TAGS\\BBSTAGFL.1")).size(), 4u * 101);

    if (c.take) {
      door->send_caller("\r");
      EXPECT_EQ(quiv_test::RunOnCallerLine(*door, {"rz", "-q", "-y"}, caller_dir()), 0)
          << "caller: " << peer_errors() << "door: " << door->stderr_text();
      for (const fs::path& sent : {list92, faq}) {
        const auto received = FindIgnoringCase(caller_dir(), sent.filename().string());
        ASSERT_TRUE(received.has_value()) << sent;
        EXPECT_EQ(read_file_bytes(*received), read_file_bytes(sent)) << sent;
      }
      EXPECT_FALSE(FindIgnoringCase(caller_dir(), "TELIX.ZIP").has_value());
    } else {
      door->send_caller("\x1b");
    }
    Quit();
    const std::string sent_line = "John Caller D/Led 2 tagged files: " + std::to_string(total) + " bytes\r\n";
    EXPECT_EQ(log_text().find(sent_line) != std::string::npos, c.take) << log_text();
    door.reset();
    fs::remove_all(root.path() / "bbs");
    fs::remove_all(caller_dir());
  }
}

// A file with a long name on the BBS's disk: a tag record of its short name
// (as the packet lists it) finds it, and SEND_TAGGED sends it under its real
// name.
TEST_F(TransferE2eTest, ALongNameTaggedByItsShortNameIsSentUnderItsRealName) {
  extra_config = {"SEND_TAGGED=yes"};
  Start("FBBS", false, quiv_test::CallerLine::kPty);
  const std::string real_name = "Long Name Tool v2.zip";
  const fs::path file = bbs.host("C:\\FILES\\UTILS") / real_name;
  write_file_bytes(file, "the long-named file's bytes");
  const std::string short_name = machine::dos_mangled_name(real_name);
  const auto areas = bbs.visible_areas();
  std::uint16_t utilities = 0;
  for (std::size_t k = 0; k < areas.size(); ++k) {
    if (areas[k]->name == "General Utilities") utilities = static_cast<std::uint16_t>(k + 1);
  }
  write_file_bytes(caller_dir() / "QUIVStar.NEW", TagRecord(short_name, utilities));

  SendTagFile({"QUIVStar.NEW"});
  ASSERT_TRUE(door->wait_caller_text("] to skip them.")) << door->caller_screen().dump();
  EXPECT_EQ(Trimmed(door->caller_screen().text_at(4, 1, 30)),
            short_name + "  " + std::to_string(fs::file_size(file)));
  door->send_caller("\r");
  EXPECT_EQ(quiv_test::RunOnCallerLine(*door, {"rz", "-q", "-y"}, caller_dir()), 0)
      << "caller: " << peer_errors() << "door: " << door->stderr_text();
  ASSERT_TRUE(fs::exists(caller_dir() / real_name)) << short_name;
  EXPECT_EQ(read_file_bytes(caller_dir() / real_name), read_file_bytes(file));
  Quit();
}

// A BBS that writes DOOR32.SYS instead of DORINFO1.DEF: the caller's line is
// the socket it names (comm type 2, handle 7, a TCP connection on
// 127.0.0.1), with the package's example QUIV.CFG for it as it is. The
// whole call runs over it. Where the door speaks telnet on such a socket,
// the caller is a telnet client that takes up no option; the line's options
// in QUIV_COM1=door32,... apply to that socket.
void TransferE2eTest::WholeCallOnADoor32Socket(const std::string& quiv_com1, bool utf8_caller, bool connect) {
  constexpr int kHandle = 7;
  adjust_door = [&](quiv_test::DoorOptions& options) {
    const fs::path node = bbs.host(bbs.node_dir_dos);
    fs::remove(node / "DORINFO1.DEF");
    fs::remove(node / "EXITINFO.BBS");
    write_file_bytes(node / "DOOR32.SYS",
                     sample_bbs::TextLines({"2", connect ? "-1" : std::to_string(kHandle), "38400", "Any BBS 1.0",
                                            "1", "John Caller", "johnny", "100", "60", "1", "1"}));
    fs::copy_file(fs::path(QUIV_SOURCE_DIR) / "package" / "examples" / "QUIV.CFG.door32", bbs.cwd / "QUIV.CFG",
                  fs::copy_options::overwrite_existing);
    options.line = connect ? quiv_test::CallerLine::kConnect : quiv_test::CallerLine::kTcp;
    options.socket_fd = kHandle;
    options.telnet_caller = !connect;
    options.utf8_caller = utf8_caller;
    if (connect) {
      options.line_options = quiv_com1;
    } else if (quiv_com1.empty()) {
      options.unset.push_back("QUIV_COM1");
    } else {
      options.env["QUIV_COM1"] = quiv_com1;
    }
  };
  Start("FBBS", false, quiv_test::CallerLine::kSocket);

  const auto [packet_name, size_text] = ReachDownloadPrompt();
  EXPECT_EQ(packet_name.substr(0, 9), "QUIVStar.");
  const fs::path received = ReceivePacket(packet_name);
  ASSERT_TRUE(BackAtMenu()) << door->caller_screen().dump();
  EXPECT_EQ(std::to_string(fs::file_size(received)), size_text);
  const fs::path unpacked = caller_dir() / "unpacked";
  ASSERT_TRUE(quiv_test::UnpackPacket(received, unpacked));
  quiv_test::PacketScan scan;
  scan.today = bbs.today;
  EXPECT_EQ(quiv_test::DescribePacketDifferences(quiv_test::ExpectedSamplePacketFiles(bbs, scan),
                                                 quiv_test::ReadPacketFiles(unpacked)),
            "");
  if (utf8_caller) {
    // The menu's frame as a UTF-8 terminal shows it: the glyphs, not their CP437 bytes.
    EXPECT_NE(door->caller_bytes().find(machine::Utf8Encode(machine::Cp437ToUnicode(0xC4))), std::string::npos);
  }

  write_file_bytes(caller_dir() / "QUIVStar.NEW", TagRecord("TCPIP.ZIP", 10));
  EXPECT_EQ(SendTagFile({"QUIVStar.NEW"}), "QUIVStar.NEW");
  Quit();
  EXPECT_EQ(read_file_bytes(bbs.host("C:\\RA\\BBSTAGFL.1")).size(), 2u * 101);
  for (const std::string& event : std::vector<std::string>{"Entered the door", "D/Led: " + size_text + " bytes from 14 days",
                                  "U/Led a TAG-File QUIVStar.NEW: 15bytes"}) {
    EXPECT_NE(log_text().find("  QUIV-Door: John Caller " + event + "\r\n"), std::string::npos)
        << event << "\n" << log_text();
  }
}

TEST_F(TransferE2eTest, WholeCallOnADoor32Socket) { WholeCallOnADoor32Socket("", false, false); }

TEST_F(TransferE2eTest, WholeCallOnADoor32SocketInUtf8) { WholeCallOnADoor32Socket("door32,utf8", true, false); }

// A BBS that passes no socket (handle -1) and serves its doors on a TCP
// port: the door connects to it, speaking plain bytes, and relays the
// transfers through that connection, which no command could reach itself.
TEST_F(TransferE2eTest, WholeCallThroughADoorServer) { WholeCallOnADoor32Socket(",cp437", false, true); }

}  // namespace

namespace {

using quiv_test::Uncompressible;

std::size_t CountOf(const std::string& bytes, char c) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), c));
}

class OptionsCall : public TransferE2eTest {
 protected:
  struct LineKind {
    const char* label;
    quiv_test::CallerLine line;
    const char* options;
    bool telnet;
    bool utf8;
    bool binary = true;  // the telnet client agrees to binary
  };
  void WholeCallOnALineWithOptions(const LineKind& kind);
};

void OptionsCall::WholeCallOnALineWithOptions(const LineKind& kind) {
  const fs::path sent_copy = root.path() / "sent.copy";
  before_door = [this, sent_copy] {
    const fs::path noise = root.path() / "NOISE.BIN";
    write_file_bytes(noise, Uncompressible(200000));
    bbs.config.comp_util =
        "7z a -tzip -mx0 -bso0 -bsp0 $1 $2 " + machine::shell_quote(noise.string());
    // A copy of what the door sends, for the comparison (one "$2" only).
    bbs.config.dl_com = "p=$2; cp \"$p\" " + machine::shell_quote(sent_copy.string()) + " && sh " +
                        machine::shell_quote((bbs.cwd / "line.sh").string()) + " $1 sz -q \"$p\"";
    write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::QuivCfg(bbs.config));
  };
  adjust_door = [kind](quiv_test::DoorOptions& options) {
    options.line_options = kind.options;
    options.telnet_caller = kind.telnet;
    options.utf8_caller = kind.utf8;
    options.telnet_binary = kind.binary;
  };
  Start("FBBS", false, kind.line);
  if (kind.telnet) {
    EXPECT_EQ(door->caller_telnet()->binary_both_ways(), kind.binary);
  }

  const auto [packet_name, size_text] = ReachDownloadPrompt();
  const fs::path received = ReceivePacket(packet_name);
  ASSERT_TRUE(BackAtMenu()) << door->caller_screen().dump();
  const std::string packet = read_file_bytes(received);
  EXPECT_GT(CountOf(packet, '\xff'), 100000u);
  EXPECT_TRUE(packet == read_file_bytes(sent_copy)) << "the packet changed on the way";
  EXPECT_EQ(std::to_string(packet.size()), size_text);
  EXPECT_NE(log_text().find(" D/Led: " + size_text + " bytes from 14 days"), std::string::npos)
      << log_text();

  const fs::path unpacked = caller_dir() / "unpacked";
  ASSERT_TRUE(quiv_test::UnpackPacket(received, unpacked));
  const auto entries = PacketEntries(quiv_test::ReadPacketFiles(unpacked).files_dat);
  const auto areas = bbs.visible_areas();
  std::string tag_bytes;
  std::vector<sample_bbs::Offer> offers;
  for (const PacketEntry& entry : entries) {
    const sample_bbs::SampleArea& area = *areas[entry.area - 1];
    if (area.download_level > bbs.options.security_level || offers.size() == 3) continue;
    const fs::path on_disk = bbs.host(area.dos_path + "\\" + entry.name);
    offers.push_back(
        {entry.area, area.name, entry.name, static_cast<std::uint32_t>(fs::file_size(on_disk))});
    tag_bytes += TagRecord(entry.name, static_cast<std::uint16_t>(entry.area));
  }
  ASSERT_EQ(offers.size(), 3u);
  write_file_bytes(caller_dir() / "QUIVStar.NEW", tag_bytes);
  EXPECT_EQ(SendTagFile({"QUIVStar.NEW"}), "QUIVStar.NEW");
  Quit();
  EXPECT_EQ(sample_bbs::ReadOffers(bbs), offers);
  EXPECT_NE(log_text().find("John Caller U/Led a TAG-File QUIVStar.NEW: 45bytes\r\n"),
            std::string::npos)
      << log_text();
}

// A caller on a line with options: telnet spoken by the door itself, given
// the TCP connection as fd:N,telnet or on its standard I/O as under socat's
// pty (stdio,telnet; the line is then the door's controlling terminal), and
// a UTF-8 terminal. The transfer programs run on the door's relay, binary;
// the caller's rz and sz sit behind the client's telnet layer.
TEST_F(OptionsCall, AWholeCallOnALineWithOptions) {
  const LineKind kinds[] = {
      {"fd:N,telnet on TCP", quiv_test::CallerLine::kTcp, ",telnet", true, false},
      {"stdio,telnet on a pty", quiv_test::CallerLine::kStdio, ",telnet", true, false},
      {"fd:N,telnet,utf8 on TCP", quiv_test::CallerLine::kTcp, ",telnet,utf8", true, true},
      {"stdio,utf8 on a pty", quiv_test::CallerLine::kStdio, ",utf8", false, true},
      // A client keeping NVT rules drops the NUL after each CR: the
      // transfer's bytes follow those rules too.
      {"fd:N,telnet on TCP, binary refused", quiv_test::CallerLine::kTcp, ",telnet", true, false,
       false},
  };
  for (const LineKind& kind : kinds) {
    SCOPED_TRACE(kind.label);
    WholeCallOnALineWithOptions(kind);
    door.reset();
    fs::remove_all(root.path() / "bbs");
    fs::remove_all(caller_dir());
  }
}

}  // namespace

namespace {

// The BBS signals only the door while a sender that shrugs off SIGHUP and
// SIGTERM runs: the door passes the hang-up on until nothing of the sender
// is left, and takes its normal way out, the download counted as failed.
TEST_F(TransferE2eTest, AHangUpSignalEndsASenderThatIgnoresIt) {
  const fs::path pid_file = root.path() / "sender.pid";
  before_door = [&] {
    bbs.config.dl_com = "trap '' HUP TERM; sleep 60 & echo $! > " +
                        machine::shell_quote(pid_file.string()) + "; wait; wait; echo $2 $1";
    write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::QuivCfg(bbs.config));
  };
  // The line starts cooked, as a BBS may leave it: the door must put it back.
  adjust_door = [](quiv_test::DoorOptions& options) { options.raw_caller_line = false; };
  Start("FBBS");
  const auto [packet_name, size_text] = ReachDownloadPrompt();
  door->send_caller("\r");
  ASSERT_TRUE(
      door->wait_until([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; }));
  const pid_t sender = std::stoi(read_file_bytes(pid_file));
  kill(door->pid(), SIGHUP);
  EXPECT_EQ(door->wait_exit(), 0) << door->stderr_text();
  EXPECT_TRUE(kill(sender, 0) != 0 && errno == ESRCH) << "the sender outlived the door";
  const int line = open(door->caller_device().c_str(), O_RDWR | O_NOCTTY);
  termios after{};
  ASSERT_EQ(tcgetattr(line, &after), 0);
  close(line);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO)) << "the line left raw";
  EXPECT_NE(log_text().find(" D/L failed: " + size_text + " bytes from 14 days"), std::string::npos)
      << log_text();
  EXPECT_EQ(last_packet_date(), 0);
  EXPECT_TRUE(work_files_gone());
}

}  // namespace

// The caller's side with the project's own reader: the packet home through
// rz, files of two areas tagged with `quivread tag` straight from the archive,
// the tag file back through sz, and the BBS's own listing of what it offers.
TEST_F(TransferE2eTest, RoundTripThroughTheReader) {
  for (const char* method : {"FBBS", "FDB"}) {
    SCOPED_TRACE(method);
    Start(method);
    const auto [packet_name, size_text] = ReachDownloadPrompt();
    const fs::path received = ReceivePacket(packet_name);
    ASSERT_TRUE(BackAtMenu()) << door->caller_screen().dump();

    // The area positions as the reader reports them.
    const auto listing = quiv_test::run_door({"files", received.string(), "--json"}, {}, caller_dir(),
                                             quiv_test::kDefaultTimeoutMs, {}, quiv_test::ReaderBinary());
    ASSERT_EQ(listing.exit_code, 0) << listing.stderr_text;
    std::vector<std::string> wanted;
    std::vector<sample_bbs::Offer> offers;
    const auto areas = bbs.visible_areas();
    std::string lowered = listing.stdout_text;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string typed : {"pkz110.exe", "tetris.zip"}) {
      // Typed in small letters: the tag file carries the packet's spelling.
      const auto at = lowered.find("\"name\":\"" + typed + "\"");
      ASSERT_NE(at, std::string::npos) << listing.stdout_text;
      const std::string name = listing.stdout_text.substr(at + 8, typed.size());
      const auto area_at = listing.stdout_text.rfind("\"area\":", at) + 7;
      const int area = std::stoi(listing.stdout_text.substr(area_at));
      wanted.push_back(std::to_string(area) + ":" + typed);
      const sample_bbs::SampleArea& sample_area = *areas[area - 1];
      offers.push_back({area, sample_area.name, name,
                        static_cast<std::uint32_t>(fs::file_size(bbs.host(sample_area.dos_path + "\\" + name)))});
    }
    ASSERT_NE(offers[0].area, offers[1].area);
    std::vector<std::string> args = {"tag", received.string()};
    args.insert(args.end(), wanted.begin(), wanted.end());
    const auto tagged = quiv_test::run_door(args, {}, caller_dir(), quiv_test::kDefaultTimeoutMs, {},
                                            quiv_test::ReaderBinary());
    ASSERT_EQ(tagged.exit_code, 0) << tagged.stderr_text;
    EXPECT_EQ(tagged.stdout_text, (caller_dir() / "QUIVStar.NEW").string() + "\n");

    EXPECT_EQ(SendTagFile({"QUIVStar.NEW"}), "QUIVStar.NEW");
    Quit();
    const auto offered = quiv_test::run_door({"offers", (root.path() / "bbs").string(), "--method", method},
                                             {}, {}, quiv_test::kDefaultTimeoutMs, {}, QUIV_SAMPLE_BINARY);
    ASSERT_EQ(offered.exit_code, 0) << offered.stderr_text;
    EXPECT_EQ(offered.stdout_text, sample_bbs::FormatOffers(offers));
    door.reset();
    fs::remove_all(root.path() / "bbs");
    fs::remove_all(caller_dir());
  }
}

// The caller's side with the reader's web page in headless Chromium: the
// packet home through rz, files of two areas found and tagged in the page
// with keys and a click, the page's tag file the same bytes as quivread's
// for those tags, back through sz, and exactly those files offered. With
// READER_PAGE=yes the packet carries the page, which opens the unpacked
// folder; without it, or with no page installed where the door looks, the
// packet holds only its three files.
TEST_F(TransferE2eTest, RoundTripThroughThePage) {
#ifndef QUIV_PAGE
  GTEST_SKIP() << "quivread.html is not built (no em++)";
#else
  struct Case {
    const char* label;
    bool reader_page;
    bool installed;
  };
  for (const Case& c : {Case{"no READER_PAGE", false, true}, Case{"READER_PAGE=yes", true, true},
                        Case{"READER_PAGE=yes, no page installed", true, false}}) {
    SCOPED_TRACE(c.label);
    const bool carried = c.reader_page && c.installed;
    extra_config =
        c.reader_page ? std::vector<std::string>{"READER_PAGE=yes"} : std::vector<std::string>{};
    const fs::path lone_door = root.path() / "lone" / "bin" / "quivdoor";
    adjust_door = [&](quiv_test::DoorOptions& options) {
      if (c.installed) return;
      fs::create_directories(lone_door.parent_path());
      fs::copy_file(quiv_test::DoorBinary(), lone_door, fs::copy_options::overwrite_existing);
      options.program = lone_door.string();
    };
    Start("FBBS");
    const auto [packet_name, size_text] = ReachDownloadPrompt();
    const fs::path received = ReceivePacket(packet_name);
    ASSERT_TRUE(BackAtMenu()) << door->caller_screen().dump();
    const fs::path unpacked = root.path() / "unpacked";
    ASSERT_TRUE(quiv_test::UnpackPacket(received, unpacked));
    std::vector<std::string> members;
    for (const auto& entry : fs::directory_iterator(unpacked))
      members.push_back(entry.path().filename().string());
    std::sort(members.begin(), members.end());
    std::vector<std::string> expected_members = {"AREAS.DAT", "DESC.DAT", "FILES.DAT"};
    if (carried) expected_members.push_back("QUIVREAD.HTM");
    ASSERT_EQ(members, expected_members);
    std::string page_file = QUIV_PAGE;
    fs::path opened = received;
    if (carried) {
      page_file = (unpacked / "QUIVREAD.HTM").string();
      EXPECT_EQ(read_file_bytes(page_file), read_file_bytes(QUIV_PAGE));
      opened = unpacked;
    }

    const fs::path page_dir = root.path() / "page";
    fs::create_directories(page_dir);
    const auto page = quiv_test::run_door(
        {QUIV_PAGE_TAGGER, opened.string(), page_dir.string(), "PKZ110.EXE", "TETRIS.ZIP"},
        {{"QUIV_PAGE", page_file}}, QUIV_PAGE_TESTS, 120000, {}, QUIV_SYSTEM_PYTHON);
    ASSERT_EQ(page.exit_code, 0) << page.stderr_text << page.stdout_text;
    std::vector<std::string> tags = {"tag", received.string()};
    for (std::size_t start = 0, end;
         (end = page.stdout_text.find('\n', start)) != std::string::npos; start = end + 1) {
      tags.push_back(page.stdout_text.substr(start, end - start));
    }
    ASSERT_EQ(tags.size(), 4u) << page.stdout_text;
    const fs::path reader_dir = root.path() / "reader";
    tags.insert(tags.end(), {"-o", reader_dir.string()});
    fs::create_directories(reader_dir);
    const auto tagged = quiv_test::run_door(tags, {}, caller_dir(), quiv_test::kDefaultTimeoutMs,
                                            {}, quiv_test::ReaderBinary());
    ASSERT_EQ(tagged.exit_code, 0) << tagged.stderr_text;
    const std::string tag_file = read_file_bytes(page_dir / "QUIVStar.NEW");
    EXPECT_EQ(tag_file, read_file_bytes(reader_dir / "QUIVStar.NEW"));
    write_file_bytes(caller_dir() / "QUIVStar.NEW", tag_file);

    EXPECT_EQ(SendTagFile({"QUIVStar.NEW"}), "QUIVStar.NEW");
    Quit();
    const bool said =
        door->stderr_text().find(
            "quivdoor: READER_PAGE=yes, but quivread.html is not installed (looked at " +
            (lone_door.parent_path() / "quivread.html").string()) != std::string::npos;
    EXPECT_EQ(said, c.reader_page && !c.installed) << door->stderr_text();
    std::vector<std::string> offered;
    for (const sample_bbs::Offer& offer : sample_bbs::ReadOffers(bbs)) {
      offered.push_back(std::to_string(offer.area) + ":" + offer.file_name);
    }
    EXPECT_EQ(offered, std::vector<std::string>(tags.begin() + 2, tags.begin() + 4));
    door.reset();
    for (const fs::path& dir : {root.path() / "bbs", caller_dir(), unpacked, page_dir, reader_dir,
                                root.path() / "lone"}) {
      fs::remove_all(dir);
    }
  }
#endif
}
