#include "machine/process/command_relay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "machine/dos/path.h"
#include "machine/line/hang_up.h"
#include "machine/line/line.h"
#include "machine/machine.h"
#include "tests/machine/dos_fixture.h"
#include "tests/support/socket_pair.h"

namespace quiv_test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::string_literals;
using machine::Machine;
namespace fs = std::filesystem;

// Every byte value many times over, 0xFF runs and CR NUL among them.
std::string AwkwardBytes(std::size_t size) {
  std::string bytes;
  bytes.reserve(size);
  for (std::size_t i = 0; bytes.size() < size; ++i) {
    bytes += static_cast<char>(i * 7 % 256);
    if (i % 97 == 0) bytes += "\xff\xff\xff\r\0\r\n"s;
  }
  bytes.resize(size);
  return bytes;
}

std::string Doubled(const std::string& bytes) {
  std::string wire;
  for (const char c : bytes) {
    wire += c;
    if (c == '\xff') wire += c;
  }
  return wire;
}

// The caller's telnet side in transfer: IAC IAC is one 0xFF; the door's
// opening negotiation (IAC and two bytes) is skipped.
std::string Undoubled(const std::string& wire) {
  std::string bytes;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (wire[i] == '\xff' && i + 1 < wire.size() && wire[i + 1] == '\xff') {
      bytes += '\xff';
      ++i;
    } else if (wire[i] == '\xff') {
      i += 2;
    } else {
      bytes += wire[i];
    }
  }
  return bytes;
}

// Sends `out` on the caller's socket while taking in what comes, until the
// door's side closes or `until` says enough.
template <typename Until>
std::string Exchange(int fd, const std::string& out, Until until) {
  std::string in;
  std::size_t sent = 0;
  char buffer[65536];
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline && !until(in)) {
    pollfd p{fd, static_cast<short>(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0};
    if (poll(&p, 1, 100) <= 0) continue;
    if (p.revents & POLLIN) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      in.append(buffer, static_cast<std::size_t>(n));
    }
    if ((p.revents & POLLOUT) && sent < out.size()) {
      const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
  }
  return in;
}

class CommandRelayTest : public ::testing::Test {
 protected:
  fs::path file(const char* name) const { return temp_ / name; }
  std::string quoted(const char* name) const { return machine::shell_quote(file(name).string()); }
  TempDir temp_{"quiv-relay"};
  SocketPair sockets_;
};

TEST_F(CommandRelayTest, BinaryBothWaysThroughTheTelnetLayer) {
  const std::string up = AwkwardBytes(300000);
  const std::string down = AwkwardBytes(500000);
  write_file_bytes(file("down.bin"), down);
  auto line = machine::open_line(sockets_.setting() + ",telnet,utf8");
  auto& coded = dynamic_cast<machine::CodedLine&>(*line);
  std::string received;
  std::thread caller([&] {
    // A no-op command amid the data is the telnet layer's, never the program's.
    const std::string wire = "\xff\xfb\x00\xff\xfd\x00"s + Doubled(up.substr(0, 1000)) + "\xff\xf1"s + Doubled(up.substr(1000));
    received = Exchange(sockets_.caller, wire,
                        [&](const std::string& in) { return Undoubled(in).size() >= down.size(); });
  });
  const machine::CommandResult result =
      machine::relay_command("head -c " + std::to_string(up.size()) + " > " + quoted("up.bin") +
                                 "; cat " + quoted("down.bin"),
                             coded);
  caller.join();
  EXPECT_TRUE(result.succeeded());
  EXPECT_TRUE(read_file_bytes(file("up.bin")) == up) << "the caller's bytes changed on the way";
  EXPECT_TRUE(Undoubled(received) == down) << "the program's bytes changed on the way";
  EXPECT_TRUE(line->carrier());
}

TEST_F(CommandRelayTest, AUtf8LineIsUntranslatedDuringATransfer) {
  const std::string bytes = AwkwardBytes(70000);
  write_file_bytes(file("down.bin"), bytes);
  auto line = machine::open_line(sockets_.setting() + ",utf8");
  std::string received;
  std::thread caller([&] {
    received = Exchange(sockets_.caller, "\xc3\xa9\xff"s,
                        [&](const std::string& in) { return in.size() >= bytes.size(); });
  });
  const machine::CommandResult result = machine::relay_command(
      "head -c 3 > " + quoted("up.bin") + "; cat " + quoted("down.bin") + "; exit 4",
      dynamic_cast<machine::CodedLine&>(*line));
  caller.join();
  EXPECT_EQ(result.exit_status, 4);
  EXPECT_FALSE(result.succeeded());
  EXPECT_EQ(read_file_bytes(file("up.bin")), "\xc3\xa9\xff"s);
  EXPECT_TRUE(received == bytes);
  line->write_all("\x82");
  EXPECT_EQ(Exchange(sockets_.caller, "", [](const std::string& in) { return in.size() >= 2; }),
            "é")
      << "translated again afterwards";
}

// A program that stops reading while the caller still sends: the rest goes
// nowhere, and neither the relay nor the door is taken down by it.
TEST_F(CommandRelayTest, AProgramThatStopsReadingEndsTheRelayCleanly) {
  auto line = machine::open_line(sockets_.setting() + ",telnet");
  const std::string flood(4 * 1024 * 1024, 'f');
  std::thread caller(
      [&] { Exchange(sockets_.caller, flood, [](const std::string&) { return false; }); });
  const machine::CommandResult result = machine::relay_command(
      "head -c 10 > " + quoted("got.bin"), dynamic_cast<machine::CodedLine&>(*line));
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(read_file_bytes(file("got.bin")), std::string(10, 'f'));
  EXPECT_TRUE(line->carrier());
  shutdown(sockets_.door, SHUT_RDWR);  // ends the caller's exchange
  caller.join();
}

// The caller gone in the middle, or the BBS's hang-up signal: the relay
// ends and so does the program, whatever it was doing.
TEST_F(CommandRelayTest, AHangUpEndsTheRelayAndTheProgram) {
  for (const bool signal : {false, true}) {
    SCOPED_TRACE(signal ? "SIGHUP" : "the caller closes");
    SocketPair sockets;
    fcntl(sockets.caller, F_SETFD, FD_CLOEXEC);  // the caller's end is no one else's
    machine::HangUpWatch watch;
    auto line = machine::open_line(sockets.setting() + ",telnet");
    std::thread caller([&] {
      Exchange(sockets.caller, "", [](const std::string& in) { return in.size() > 100000; });
      if (signal) {
        kill(getpid(), SIGHUP);
      } else {
        sockets.hang_up();
      }
    });
    const fs::path pid_file = file("pid");
    const machine::CommandResult result =
        machine::relay_command("echo $$ > " + quoted("pid") + "; exec cat /dev/zero",
                               dynamic_cast<machine::CodedLine&>(*line));
    caller.join();
    EXPECT_TRUE(result.hung_up);
    EXPECT_FALSE(line->carrier());
    const pid_t pid = std::stoi(read_file_bytes(pid_file));
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "the program outlived the relay";
  }
}

// A command that is no transfer (the archiver) reaches no descriptor of the
// caller's line, whatever the line is: standard I/O, or a socket the BBS
// handed over (as standard error too, as inetd does), with options or
// without. It runs all the same; its own standard output goes nowhere then.
TEST_F(CommandRelayTest, ACommandThatIsNoTransferNeverReachesTheCaller) {
  struct Case {
    const char* label;
    bool on_stdio;
    const char* options;
  };
  for (const Case& c : {Case{"stdio,telnet", true, ",telnet"}, Case{"stdio", true, ""},
                        Case{"fd:N", false, ""}, Case{"fd:N,telnet", false, ",telnet"}}) {
    SCOPED_TRACE(c.label);
    SocketPair sockets;
    const std::string out = file("stdout.txt").string();
    const std::string ran = file("ran.txt").string();
    fs::remove(ran);
    const int code = run_in_child([&] {
      const int door_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (dup2(c.on_stdio ? sockets.door : door_out, STDOUT_FILENO) < 0) return 90;
      if (c.on_stdio && dup2(sockets.door, STDIN_FILENO) < 0) return 91;
      if (c.on_stdio && dup2(sockets.door, STDERR_FILENO) < 0) return 93;
      Machine machine(machine::DriveTable{}, machine::make_null_console());
      machine.ports().attach(
          1, machine::open_line((c.on_stdio ? "stdio"s : sockets.setting()) + c.options));
      const std::string n = std::to_string(sockets.door);
      return machine.run_command("printf a; printf b >&2; printf c >&" + n +
                                 "; printf d >&0; echo > " + machine::shell_quote(ran))
                     .succeeded()
                 ? 0
                 : 92;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(fs::exists(ran));
    shutdown(sockets.door, SHUT_RDWR);
    const std::string wire = Exchange(sockets.caller, "", [](const std::string&) { return false; });
    EXPECT_EQ(wire.substr(std::min<std::size_t>(wire.size(), *c.options ? 12 : 0)), "");
    EXPECT_EQ(read_file_bytes(out), c.on_stdio ? ""s : "a"s);
  }
}

// A relayed transfer speaks through the relay only: where the BBS made the
// socket its standard error too, the program's error words do not go raw
// onto the telnet line.
TEST_F(CommandRelayTest, ARelayedTransferHasNoDescriptorOfTheLine) {
  SocketPair sockets;
  const int code = run_in_child([&] {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      if (dup2(sockets.door, fd) < 0) return 90;
    }
    Machine machine(machine::DriveTable{}, machine::make_null_console());
    machine.ports().attach(1, machine::open_line("stdio,telnet"));
    return machine.run_transfer("printf ok; printf RAW >&2; printf RAW 2>/dev/null >&" +
                                    std::to_string(sockets.door) + "; true",
                                1)
                   .succeeded()
               ? 0
               : 92;
  });
  EXPECT_EQ(code, 0);
  shutdown(sockets.door, SHUT_RDWR);
  const std::string wire = Exchange(sockets.caller, "", [](const std::string&) { return false; });
  ASSERT_GE(wire.size(), 12u) << "the greeting";
  EXPECT_EQ(wire.substr(12), "ok");
}

// After each transfer the line must be quiet for a moment: what the
// caller's transfer program sends meanwhile is not a key.
TEST_F(CommandRelayTest, WhatTheCallerSendsJustAfterATransferIsDropped) {
  for (const char* options : {"", ",telnet"}) {
    SCOPED_TRACE(options);
    SocketPair sockets;
    Machine machine(machine::DriveTable{}, machine::make_null_console());
    machine.ports().attach(1, machine::open_line(sockets.setting() + options));
    std::thread caller([&] {
      for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_EQ(write(sockets.caller, "OO", 2), 2);
      }
    });
    EXPECT_TRUE(machine.run_transfer("true", 1).succeeded());
    caller.join();
    auto& line = machine.ports().uart_at(0x3F8)->line();
    EXPECT_EQ(line.read_byte(), -1);
    ASSERT_EQ(write(sockets.caller, "k", 1), 1);
    pollfd p{line.input_fd(), POLLIN, 0};
    poll(&p, 1, 5000);
    EXPECT_EQ(line.read_byte(), 'k') << "a key after the quiet moment counts";
  }
}

// A caller that takes nothing while the program still sends (a full socket
// buffer) is gone after the stall limit, as for the door's own writes: the
// relay ends and so does the program.
TEST_F(CommandRelayTest, ACallerThatTakesNothingIsGoneAfterTheStallLimit) {
  auto line = machine::open_line(sockets_.setting() + ",telnet");
  const Clock::time_point start = Clock::now();
  const machine::CommandResult result = machine::relay_command(
      "exec cat /dev/zero", dynamic_cast<machine::CodedLine&>(*line));
  EXPECT_TRUE(result.hung_up);
  EXPECT_FALSE(line->carrier());
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(9)) << "not before the stall limit";
}

// A caller that keeps sending after a transfer, with or without a hang-up
// signal meanwhile: the quiet wait still ends, at its limit or at once.
TEST_F(CommandRelayTest, TheQuietWaitEndsWhateverTheCallerSends) {
  for (const bool signal : {false, true}) {
    SCOPED_TRACE(signal ? "SIGHUP meanwhile" : "a flood");
    SocketPair sockets;
    Machine machine(machine::DriveTable{}, machine::make_null_console());
    machine.ports().attach(1, machine::open_line(sockets.setting() + ",telnet"));
    std::atomic<bool> done{false};
    std::thread caller([&] {
      const std::string flood(4096, '*');
      const Clock::time_point start = Clock::now();
      bool signalled = false;
      while (!done) {
        if (send(sockets.caller, flood.data(), flood.size(), MSG_DONTWAIT) < 0)
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (signal && !signalled && Clock::now() - start > std::chrono::milliseconds(300)) {
          kill(getpid(), SIGHUP);
          signalled = true;
        }
      }
    });
    const Clock::time_point start = Clock::now();
    machine.run_transfer("true", 1);
    const auto took = Clock::now() - start;
    done = true;
    caller.join();
    EXPECT_EQ(machine.hung_up(), signal);
    if (signal) {
      EXPECT_LT(took, std::chrono::milliseconds(2500)) << "the hang-up ends it";
    }
  }
}

}  // namespace
}  // namespace quiv_test
