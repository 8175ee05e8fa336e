// What the door's commands may do, bounded, with lrzsz and 7-Zip on both
// ends: a door killed with SIGKILL leaves no transfer program on the
// caller's socket and its work directory goes at the next start; the
// archiver cannot write to the caller; SEND_TAGGED sends every file however
// long their names together; an upload receiver stops at UL_LIMIT_KB.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/caller_peer.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/work_dir.h"
#include "tools/sample_bbs/records.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using quiv_test::DoorProcess;
using quiv_test::read_file_bytes;
using quiv_test::write_file_bytes;

constexpr const char* kMenuText = "]pload a tag-file";
constexpr int kPackTimeoutMs = 60000;

std::string TagRecord(const std::string& name, std::uint16_t area) {
  std::string record(15, '\0');
  record[0] = static_cast<char>(name.size());
  record.replace(1, name.size(), name);
  record[13] = static_cast<char>(area & 0xFF);
  record[14] = static_cast<char>(area >> 8);
  return record;
}

std::optional<fs::path> FindIgnoringCase(const fs::path& dir, const std::string& name) {
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (lower(entry.path().filename().string()) == lower(name)) return entry.path();
  }
  return std::nullopt;
}

// True once the other end of the caller's line is closed by every process
// that held it (reads end of file), within `timeout_ms`.
bool LineClosesWithin(int fd, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
  return false;
}

class CommandBoundsTest : public ::testing::Test {
 protected:
  // The sample BBS under `root`/`under`, with the QUIV.CFG lines added.
  void Write(const fs::path& under = "bbs") {
    bbs_dir = root.path() / under;
    fs::remove_all(bbs_dir);
    bbs = sample_bbs::WriteSampleBbs(bbs_dir, {});
    std::vector<std::string> lines = sample_bbs::QuivCfgLines(bbs.config);
    lines.insert(lines.end(), extra_config.begin(), extra_config.end());
    write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::TextLines(lines));
    fs::create_directories(caller_dir());
  }
  void WriteConfig() {
    std::vector<std::string> lines = sample_bbs::QuivCfgLines(bbs.config);
    lines.insert(lines.end(), extra_config.begin(), extra_config.end());
    write_file_bytes(bbs.cwd / "QUIV.CFG", sample_bbs::TextLines(lines));
  }
  std::unique_ptr<DoorProcess> Start(quiv_test::CallerLine line = quiv_test::CallerLine::kPty,
                                     int socket_fd = -1) {
    quiv_test::DoorOptions options;
    options.args = bbs.door_args;
    options.env = bbs.environment;
    options.cwd = bbs.cwd;
    options.line = line;
    options.socket_fd = socket_fd;
    auto door = std::make_unique<DoorProcess>(options);
    EXPECT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
    return door;
  }
  fs::path caller_dir() const { return root.path() / "caller"; }
  fs::path door_dir() const { return bbs.host("C:\\QUIV"); }
  std::string log_text() const {
    return fs::exists(bbs.log_file()) ? read_file_bytes(bbs.log_file()) : "";
  }
  std::string peer_errors() const {
    return fs::exists(caller_dir() / "peer.err") ? read_file_bytes(caller_dir() / "peer.err") : "";
  }
  bool BackAtMenu(DoorProcess& door) {
    for (int attempt = 0; attempt < 30; ++attempt) {
      if (door.wait_caller_text(kMenuText, 1000)) return true;
      door.send_caller("X");
    }
    return false;
  }
  void Quit(DoorProcess& door) {
    ASSERT_TRUE(BackAtMenu(door)) << door.caller_screen().dump();
    door.send_caller("Q");
    EXPECT_EQ(door.wait_exit(), 0);
  }
  // U and Enter: the door's receiver runs.
  void StartUpload(DoorProcess& door) {
    door.send_caller("U");
    ASSERT_TRUE(door.wait_caller_text("Please Upload: ")) << door.caller_screen().dump();
    door.send_caller("\r");
    ASSERT_TRUE(door.wait_caller_text("several times to cancel the Upload!"));
  }
  std::uint16_t AreaPosition(const std::string& name) const {
    const auto areas = bbs.visible_areas();
    for (std::size_t k = 0; k < areas.size(); ++k) {
      if (areas[k]->name == name) return static_cast<std::uint16_t>(k + 1);
    }
    ADD_FAILURE() << name;
    return 0;
  }

  quiv_test::TempDir root{"bounds"};
  fs::path bbs_dir;
  std::vector<std::string> extra_config;
  sample_bbs::SampleBbs bbs;
};

// The door is killed while its receiver waits on the caller's socket: the
// receiver goes with it, whether it is the shell's last command or one of
// a list, and nothing holds the socket any more. The dead call's work
// directory stays, until the next start on the node takes it away.
TEST_F(CommandBoundsTest, ADoorKilledWithSigkillLeavesNothingRunning) {
  constexpr int kHandle = 5;
  for (const char* after : {"", "; true"}) {
    SCOPED_TRACE(*after ? "the receiver inside a list"
                        : "the receiver as the shell's last command");
    Write();
    bbs.config.ul_com += after;
    WriteConfig();
    auto door = Start(quiv_test::CallerLine::kTcp, kHandle);
    StartUpload(*door);
    // The receiver's first ZMODEM header: it holds the line now.
    ASSERT_TRUE(door->wait_until([&] {
      return door->caller_bytes().find(
                 "**\x18"
                 "B01") != std::string::npos;
    })) << door->stderr_text();
    ASSERT_TRUE(quiv_test::FindCallWorkDirectory(door_dir()).has_value());
    kill(door->pid(), SIGKILL);
    EXPECT_TRUE(LineClosesWithin(door->caller_fd(), 8000))
        << "a program of the door still holds the socket";
    EXPECT_EQ(door->wait_exit(), 128 + SIGKILL);
    EXPECT_EQ(quiv_test::CallWorkDirectories(door_dir()).size(), 1u);
    door.reset();

    auto next = Start(quiv_test::CallerLine::kTcp, kHandle);
    EXPECT_TRUE(quiv_test::CallWorkDirectories(door_dir()).empty());
    Quit(*next);
  }
}

// The archiver is no transfer: whatever it writes, on its standard output
// or to the caller's descriptor, reaches the caller on no kind of line.
TEST_F(CommandBoundsTest, TheArchiverCannotWriteToTheCaller) {
  constexpr int kHandle = 7;
  struct Case {
    const char* label;
    quiv_test::CallerLine line;
  };
  for (const Case& c : {Case{"standard I/O", quiv_test::CallerLine::kStdio},
                        Case{"a socket, fd:7", quiv_test::CallerLine::kTcp}}) {
    SCOPED_TRACE(c.label);
    Write();
    bbs.config.comp_util +=
        "; printf ARCHIVER-WAS-HERE; printf ARCHIVER-WAS-HERE >&7 2>/dev/null;"
        " printf ARCHIVER-WAS-HERE 2>/dev/null >/dev/tty; true";
    WriteConfig();
    auto door = Start(c.line, kHandle);
    door->send_caller("D");
    ASSERT_TRUE(door->wait_caller_text("Days to scan back:")) << door->caller_screen().dump();
    door->send_caller("\r");
    ASSERT_TRUE(door->wait_caller_text("] to cancel.", kPackTimeoutMs))
        << door->caller_screen().dump();
    EXPECT_EQ(door->caller_bytes().find("ARCHIVER-WAS-HERE"), std::string::npos);
    door->send_caller("\x1b");
    Quit(*door);
  }
}

// A thousand tagged files whose host paths together pass the 128 KiB that
// one command line may hold: they go to the caller's rz, every one, in one
// batch; and in several, one ZMODEM session after the other, where the
// host's argument room is small (a stack limit of 256 KiB leaves 128 KiB).
TEST_F(CommandBoundsTest, SendTaggedSendsEveryFileHoweverLongTheirPaths) {
  struct Case {
    const char* label;
    const char* stack_kb;  // nullptr: as the test runs
    int sessions;
  };
  for (const Case& c : {Case{"one batch", nullptr, 1}, Case{"a small argument room", "256", 3}}) {
    SCOPED_TRACE(c.label);
#if defined(__SANITIZE_ADDRESS__)
    if (c.stack_kb != nullptr) continue;  // the sanitizer's runtime wants more stack
#endif
    extra_config = {"SEND_TAGGED=yes"};
    Write(fs::path(std::string(240, 'd')) / "bbs");
    fs::remove_all(caller_dir());
    fs::create_directories(caller_dir());
    const std::uint16_t area = AreaPosition("General Utilities");
    const fs::path directory = bbs.host("C:\\FILES\\UTILS");
    std::string tags;
    std::size_t path_bytes = 0;
    for (int i = 0; i < 1000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "T%04d.TXT", i);
      write_file_bytes(directory / name, "file " + std::string(name) + "\n");
      tags += TagRecord(name, area);
      path_bytes += (directory / name).string().size() + 3;
    }
    ASSERT_GT(path_bytes, 2u * 128 * 1024);
    write_file_bytes(caller_dir() / "QUIVStar.NEW", tags);
    quiv_test::DoorOptions options;
    options.args = bbs.door_args;
    options.env = bbs.environment;
    options.cwd = bbs.cwd;
    if (c.stack_kb != nullptr) {
      options.program = "/bin/sh";
      options.args.insert(options.args.begin(),
                          {"-c", std::string("ulimit -s ") + c.stack_kb + " && exec \"$0\" \"$@\"",
                           quiv_test::DoorBinary()});
    }
    auto door = std::make_unique<DoorProcess>(options);
    ASSERT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
    StartUpload(*door);
    ASSERT_EQ(quiv_test::RunOnCallerLine(*door, {"sz", "-q", "QUIVStar.NEW"}, caller_dir()), 0)
        << peer_errors();
    ASSERT_TRUE(door->wait_caller_text("] to skip them.")) << door->caller_screen().dump();
    door->send_caller("\r");
    const fs::path received = caller_dir() / "received";
    fs::create_directories(received);
    for (int session = 0; session < c.sessions; ++session) {
      EXPECT_EQ(quiv_test::RunOnCallerLine(*door, {"rz", "-q", "-y"}, received), 0)
          << "session " << session << " caller: " << peer_errors()
          << "door: " << door->stderr_text();
    }
    int missing = 0;
    for (int i = 0; i < 1000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "T%04d.TXT", i);
      const auto file = FindIgnoringCase(received, name);
      if (!file || read_file_bytes(*file) != "file " + std::string(name) + "\n") ++missing;
    }
    EXPECT_EQ(missing, 0);
    Quit(*door);
    EXPECT_NE(log_text().find("John Caller D/Led 1000 tagged files: "), std::string::npos)
        << log_text();
  }
}

// The caller sends a good tag file and more than UL_LIMIT_KB besides: the
// receiver is stopped, the upload is not taken, and the caller and the log
// hear why.
TEST_F(CommandBoundsTest, AnUploadStopsAtItsLimit) {
  extra_config = {"UL_LIMIT_KB=64"};
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::size_t>> files;  // besides the tag file
  };
  const Case cases[] = {
      {"one file past the limit", {{"BIG.BIN", 300000}}},
      {"files that together pass it", {{"A.BIN", 40000}, {"B.BIN", 40000}, {"C.BIN", 40000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Write();
    write_file_bytes(caller_dir() / "QUIVStar.NEW", TagRecord("TCPIP.ZIP", 10));
    std::vector<std::string> argv = {"sz", "-q", "QUIVStar.NEW"};
    std::uint32_t seed = 1;
    for (const auto& [name, size] : c.files) {
      std::string bytes(size, '\0');
      for (char& b : bytes) b = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
      write_file_bytes(caller_dir() / name, bytes);
      argv.push_back(name);
    }
    auto door = Start();
    StartUpload(*door);
    // Near the limit the caller's sz reads the end of the line: once the door
    // has stopped its receiver it would wait in vain, and what the door says
    // next is the test's to read.
    const auto received_bytes = [&] {
      std::uintmax_t bytes = 0;
      if (const auto work = quiv_test::FindCallWorkDirectory(door_dir())) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(*work, error))
          bytes += entry.file_size(error);
      }
      return bytes;
    };
    quiv_test::RunOnCallerLine(*door, argv, caller_dir(),
                               [&] { return received_bytes() >= 48 * 1024; });
    EXPECT_TRUE(door->wait_until([&] {
      return door->caller_bytes().find("The upload was stopped at its limit of 64 KB.") !=
             std::string::npos;
    })) << door->caller_screen().dump();
    EXPECT_NE(log_text().find("John Caller Upload stopped at its limit of 64 KB\r\n"),
              std::string::npos)
        << log_text();
    EXPECT_EQ(log_text().find("U/Led"), std::string::npos) << log_text();
    EXPECT_FALSE(fs::exists(bbs.host("C:\\RA\\TAGS\\BBSTAGFL.1")));
    Quit(*door);
    fs::remove_all(caller_dir());
  }
}

}  // namespace
