/*
 * Follows a DOOR32.SYS drop file from its lines to the caller's state. The tests without a fixture
 * check the pure steps: parsing the lines, forming the line setting, choosing between the two drop
 * files and judging a handle. Those on Door32FileTest write real files into the node directory and
 * call FindDropFile or ReadDoor32 on the shared door state, so settings such as bbs_name must be
 * in place before the call. One test sends text through a real socket pair to show that the handle
 * has become the caller's line.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "door/drop_files.h"
#include "door/exits.h"
#include "term/serial_port.h"
#include "tests/door/door_fixture.h"
#include "tests/support/socket_pair.h"

namespace {

namespace fs = std::filesystem;
using door::Door32Caller;
using door::Door32FromLines;

// Builds the eleven lines in file order. By index, 0 is the comm type, 1 the handle, 2 the baud
// rate, 5 the real name, 6 the alias, 7 the security level, 8 the minutes left and 10 the node.
// Tests that change or drop a line depend on these positions.
std::vector<std::string> Door32(const std::string& type, const std::string& handle,
                                const std::string& real_name = "Ann Caller",
                                const std::string& node = "3") {
  return {type, handle, "115200", "Mystic 1.12 A48", "12", real_name, "annie", "100", "45", "1", node};
}

TEST(Door32, LinesToTheCaller) {
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    int comm_type;
    const char* handle;
    const char* security;
    const char* minutes;
    const char* node;
    const char* name;
  };
  // Numbers are read from their leading digits, so "5 min" gives 5, and "0065535" loses its zeros
  // to give 65535. The handle is the exception: it is kept as text, "07" or even "y", and judged
  // later when the line setting is formed. A level or a time without digits becomes "0", but a
  // node without digits becomes empty.
  const Case cases[] = {
      {"telnet", Door32("2", "7"), 2, "7", "100", "45", "3", "Ann Caller"},
      {"serial", Door32("1", "4"), 1, "4", "100", "45", "3", "Ann Caller"},
      {"local", Door32("0", "0"), 0, "0", "100", "45", "3", "Ann Caller"},
      {"an unknown type is a local call", Door32("3", "7"), 0, "7", "100", "45", "3", "Ann Caller"},
      {"blanks around everything", {" 2 ", " 7 ", "0", "x", "1", "  Ann  ", "a", " 20 ", "5 min", "1", " 2 "},
       2, "7", "20", "5", "2", "Ann"},
      {"no real name: the alias", Door32("2", "7", "  "), 2, "7", "100", "45", "3", "annie"},
      {"numbers that are none", {"x", "y", "z", "", "", "Bo", "", "high", "", "", "node"},
       0, "y", "0", "0", "", "Bo"},
      {"leading zeros", {"02", "07", "0", "", "", "Bo", "", "0065535", "007", "", "004"},
       2, "07", "65535", "7", "4", "Bo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Door32Caller caller = Door32FromLines(c.lines);
    EXPECT_EQ(caller.comm_type, c.comm_type);
    EXPECT_EQ(caller.handle, c.handle);
    // Of the rates used in the table only 115200 is a rate; "0", "x" and "z" are expected to give
    // "0".
    EXPECT_EQ(caller.baud_rate, c.lines[2] == "115200" ? "115200" : "0");
    EXPECT_EQ(caller.security_level, c.security);
    EXPECT_EQ(caller.time_limit, c.minutes);
    EXPECT_EQ(caller.node_number, c.node);
    EXPECT_EQ(caller.caller_name, c.name);
  }
}

TEST(Door32, LineSettings) {
  struct Case {
    const char* type;
    const char* handle;
    std::optional<std::string> setting;
    bool handle_is_number;
  };
  // Telnet adds its options to the descriptor, serial uses the bare number, and "007" is
  // normalised to 7. A local call has no setting although its handle is a valid number, so a
  // missing setting alone does not mean a bad handle; the separate flag tells the two apart. A
  // sign, trailing letters, an empty text or a number too large to be a descriptor all clear the
  // flag.
  const Case cases[] = {
      {"2", "7", "fd:7" + std::string(door::kDoor32TelnetOptions), true},
      {"1", "4", "fd:4", true},
      {"1", "007", "fd:7", true},
      {"0", "7", std::nullopt, true},
      {"2", "-1", std::nullopt, false},
      {"2", "", std::nullopt, false},
      {"2", "7x", std::nullopt, false},
      {"2", "99999999999", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.handle);
    // Starts as the opposite of the expected value, so the check below fails if the function
    // leaves the flag unset.
    bool number = !c.handle_is_number;
    EXPECT_EQ(door::Door32LineSetting(Door32FromLines(Door32(c.type, c.handle)), &number), c.setting);
    EXPECT_EQ(number, c.handle_is_number);
  }
}

// Adds to the door fixture a way to write the drop file into node 1's directory and a way to run
// ReadDoor32 and see how it ended.
class Door32FileTest : public door_test::DoorFilesTest {
 protected:
  void WriteDoor32(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    write("c/RA/NODE1/DOOR32.SYS", text);
  }
  // The stop's message, "" when there is none.
  std::string StopMessage() {
    // Only StartupStop is turned into text. Other errors pass through to the test, which is why
    // the cases with a short file use ErrorNumber instead.
    try {
      door::ReadDoor32(*state);
    } catch (const door::StartupStop& stop) {
      return stop.message;
    }
    return "";
  }
};

TEST(DropFileChoice, TheNewerElseDoor32) {
  using door::DropFile;
  struct Case {
    const char* label;
    std::optional<std::int64_t> dorinfo;
    std::optional<std::int64_t> door32;
    std::optional<DropFile> read;
    const char* reason;
  };
  const Case cases[] = {
      {"neither", std::nullopt, std::nullopt, std::nullopt, ""},
      {"DORINFO1.DEF alone", 100, std::nullopt, DropFile::kDorinfo, "DORINFO1.DEF read: there is no DOOR32.SYS"},
      {"DOOR32.SYS alone", std::nullopt, 100, DropFile::kDoor32, "DOOR32.SYS read: there is no DORINFO1.DEF"},
      {"DORINFO1.DEF newer", 101, 100, DropFile::kDorinfo, "DORINFO1.DEF read: it is newer than DOOR32.SYS"},
      {"DOOR32.SYS newer", 100, 101, DropFile::kDoor32, "DOOR32.SYS read: it is newer than DORINFO1.DEF"},
      {"the same second", 100, 100, DropFile::kDoor32,
       "DOOR32.SYS read: it is as new as DORINFO1.DEF, and preferred"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto choice = door::ChooseDropFile(c.dorinfo, c.door32);
    // Must end the test on a mismatch, since *c.read below needs a value whenever a choice was
    // made.
    ASSERT_EQ(choice.has_value(), c.read.has_value());
    if (!choice) continue;
    EXPECT_EQ(choice->file, *c.read);
    EXPECT_EQ(choice->reason, c.reason);
    EXPECT_EQ(choice->both_present, c.dorinfo && c.door32);
  }
}

TEST_F(Door32FileTest, WhichDropFileIsRead) {
  const auto read = [&] { return door::FindDropFile(*state).file; };
  // With neither file in the node directory the search does not return a choice but stops the
  // door.
  EXPECT_THROW(read(), door::StartupStop);
  WriteDoor32(Door32("2", "7"));
  EXPECT_EQ(read(), door::DropFile::kDoor32);
  write("c/RA/NODE1/dorinfo1.def", "Star Base BBS\r\n");
  const fs::path dorinfo = host("c/RA/NODE1/dorinfo1.def");
  const fs::path door32 = host("c/RA/NODE1/DOOR32.SYS");
  const auto now = fs::file_time_type::clock::now();
  // Both times are set from one value because two files written one after the other could fall
  // into different seconds. Each later step then moves one file ahead, so the choice flips from
  // DOOR32.SYS to DORINFO1.DEF and back.
  fs::last_write_time(dorinfo, now);
  fs::last_write_time(door32, now);
  EXPECT_EQ(read(), door::DropFile::kDoor32) << "as new as each other";
  fs::last_write_time(dorinfo, now + std::chrono::seconds(1));
  EXPECT_EQ(read(), door::DropFile::kDorinfo) << "the newer";
  fs::last_write_time(door32, now + std::chrono::seconds(2));
  EXPECT_EQ(read(), door::DropFile::kDoor32) << "the newer";
}

TEST_F(Door32FileTest, TelnetSocketBecomesTheCallersLine) {
  quiv_test::SocketPair socket;
  state->config.bbs_name = "Star Base, Inc.";
  // The handle is the real descriptor of the door's end of the pair, so ReadDoor32 finds an open
  // socket there.
  WriteDoor32(Door32("2", std::to_string(socket.door), "Ann Caller", "3"));
  EXPECT_EQ(StopMessage(), "");
  EXPECT_EQ(state->caller.caller_name, "Ann Caller");
  EXPECT_EQ(state->caller.security_level, "100");
  EXPECT_EQ(state->caller.time_limit, "45");
  EXPECT_EQ(state->caller.baud_rate, "115200");
  EXPECT_EQ(state->caller.node_number, "3");
  // Each blank, comma and full stop of the configured name becomes a dash, so ", " turns into two.
  // The name comes from the configuration, not from the fourth line of the drop file.
  EXPECT_EQ(state->caller.bbs_name, "Star-Base--Inc-");
  EXPECT_EQ(state->caller.location, "");
  ASSERT_EQ(state->caller.com_port, 1);

  // 0x3F8 is the usual base address of COM1, matching the com_port of 1 checked above.
  state->terminal.port_base = 0x3F8;
  term::SendRemote(state->terminal, "hello");
  state->machine.flush();
  // The door speaks telnet there: its offer of the options, then the text.
  std::string got;
  char chunk[256];
  // A stream socket may deliver the bytes in pieces, so reading goes on until the text ends in
  // "hello". An end of file or an error stops the test and shows what had arrived.
  while (got.size() < 5 || got.substr(got.size() - 5) != "hello") {
    const ssize_t n = ::read(socket.caller, chunk, sizeof chunk);
    ASSERT_GT(n, 0) << got;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  EXPECT_NE(got.find("\xFF\xFB\x01"), std::string::npos);  // IAC WILL ECHO
}

// A handle is the caller's line only if it was handed to the door, and of
// the kind its comm type needs.
TEST(Door32, HandleKinds) {
  struct Case {
    int fd;
    int comm_type;
    std::optional<mode_t> type;
    const char* problem;  // "" when the handle may be the line
  };
  // Comm type 2 needs a socket, while type 1 takes a character device or a socket. Descriptor 0
  // may be a socket, but 1 and 2 are refused here as standard I/O. An empty type stands for a
  // descriptor that was not open at the start.
  const Case cases[] = {
      {7, 2, S_IFSOCK, ""},
      {0, 2, S_IFSOCK, ""},  // inetd's socket on standard I/O
      {7, 1, S_IFCHR, ""},
      {7, 1, S_IFSOCK, ""},
      {7, 2, std::nullopt, "descriptor 7 was not open when the door started"},
      {7, 2, S_IFIFO, "descriptor 7 is a pipe, not a socket"},
      {7, 2, S_IFCHR, "descriptor 7 is a character device, not a socket"},
      {7, 1, S_IFREG, "descriptor 7 is a file, neither a terminal nor a socket"},
      {1, 1, S_IFCHR, "descriptor 1 is the BBS's standard I/O (a character device), not the caller's socket "
                       "(QUIV_COM1=stdio makes standard I/O the line)"},
      {2, 2, S_IFIFO, "descriptor 2 is the BBS's standard I/O (a pipe), not the caller's socket "
                     "(QUIV_COM1=stdio makes standard I/O the line)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fd) + " type " + std::to_string(c.comm_type));
    EXPECT_EQ(door::Door32HandleProblem(c.fd, c.comm_type, c.type).value_or(""), c.problem);
  }
}

TEST_F(Door32FileTest, ALevelTheFileDoesNotGiveIsTheLowest) {
  state->config.bbs_name = "Star Base";
  std::vector<std::string> lines = Door32("0", "0");
  lines[7] = "high";
  WriteDoor32(lines);
  EXPECT_EQ(StopMessage(), "");
  EXPECT_EQ(state->caller.security_level, "0");
  EXPECT_EQ(console->causes,
            "quivdoor: warning: DOOR32.SYS line 8 gives no security level (\"high\"): the caller gets the lowest, 0\n");
  // The same warning is also kept as a startup event, with a leading blank and without the
  // program's name in front.
  ASSERT_EQ(state->startup_events.size(), 1u);
  EXPECT_EQ(state->startup_events[0], " Warning: DOOR32.SYS line 8 gives no security level (\"high\"): the caller gets the lowest, 0");
}

TEST_F(Door32FileTest, LocalCalls) {
  state->config.bbs_name = "Star Base";
  struct Case {
    const char* label;
    const char* type;
    const char* command_line_node;
    const char* node;
  };
  // Two ways to a local call: comm type 0 in the file, or node 0 on the command line even though
  // the file says telnet. In both the node stays the one from the command line, not the 3 in the
  // file. Handle 7 is not needed for a line, so no port is set up and no stop follows.
  for (const Case& c : {Case{"comm type 0", "0", "1", "1"}, Case{"node 0 on the command line", "2", "0", "0"}}) {
    SCOPED_TRACE(c.label);
    state->caller.node_number = c.command_line_node;
    WriteDoor32(Door32(c.type, "7", "Ann Caller", "3"));
    EXPECT_EQ(StopMessage(), "");
    EXPECT_EQ(state->caller.com_port, 0);
    EXPECT_EQ(state->caller.node_number, c.node);
    EXPECT_EQ(state->machine.ports().uart_at(0x3F8), nullptr);
  }
}

TEST_F(Door32FileTest, DamagedFilesAndMissingSettings) {
  WriteDoor32(Door32("2", "7"));
  // bbs_name is still unset here, and that is the stop reported. It has to be set before the cases
  // below can reach the handle checks.
  EXPECT_EQ(StopMessage(), door::kBbsNameMissingMessage);

  state->config.bbs_name = "Star Base";
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    const char* message;
  };
  // The descriptor the door's next open gets: the drop file's own while it
  // is read, which must not become the caller's line.
  const int closed = dup(0);
  // Once closed, the number is free again, and POSIX gives the lowest free descriptor to the next
  // open.
  close(closed);
  const Case cases[] = {
      {"a handle that is no number", Door32("2", "seven"), "ERROR - DOOR32.SYS - no caller's line at handle seven!"},
      {"a handle that is no open descriptor", Door32("2", std::to_string(closed)),
       "ERROR - DOOR32.SYS - no caller's line at handle %!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteDoor32(c.lines);
    std::string message = c.message;
    // The descriptor's number is known only at run time, so "%" in the table holds its place in
    // the expected message.
    if (const auto at = message.find('%'); at != std::string::npos) message.replace(at, 1, std::to_string(closed));
    EXPECT_EQ(StopMessage(), message);
  }
  // Too short, as a short DORINFO1.DEF: a read past the end of the file.
  std::vector<std::string> short_file = Door32("2", "7");
  // Dropping the node line leaves ten lines where eleven are read. The empty file further down
  // ends in the same error.
  short_file.pop_back();
  WriteDoor32(short_file);
  EXPECT_EQ(ErrorNumber([&] { door::ReadDoor32(*state); }), 62);
  write("c/RA/NODE1/DOOR32.SYS", "");
  EXPECT_EQ(ErrorNumber([&] { door::ReadDoor32(*state); }), 62);
}

}  // namespace
