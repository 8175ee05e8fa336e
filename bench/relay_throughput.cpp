// A 50 MB download through the relay of a telnet line against the same
// download on a plain socket, as on a line without options. Best of 5 each.
//
// - ZMODEM: lrzsz `sz` sends to `rz`. Plain: both on one socket pair.
//   Relayed: `sz` on the door's relay of a telnet line, `rz` behind the
//   caller's telnet layer (the same relay on the caller's end).
// - bytes only: `cat` instead of `sz`, the caller's side only reads: the
//   relay's own cost with nothing else to hide it (memory speed).
//
//   relay_throughput [--megabytes N] [--runs R]

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "machine/dos/path.h"
#include "machine/line/coded_line.h"
#include "machine/line/line.h"
#include "machine/process/command.h"
#include "machine/process/command_relay.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::size_t bytes_sent = 50u * 1000 * 1000;
int runs = 5;

// Compressed data looks random: 0xFF about once in 256 bytes.
std::size_t WritePacket(const fs::path& path) {
  std::mt19937_64 random(42);
  std::string bytes(bytes_sent, '\0');
  std::size_t iacs = 0;
  for (std::size_t i = 0; i < bytes_sent; i += 8) {
    const std::uint64_t word = random();
    for (std::size_t j = 0; j < 8 && i + j < bytes_sent; ++j) {
      bytes[i + j] = static_cast<char>(word >> (8 * j));
      if (bytes[i + j] == '\xff') ++iacs;
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return iacs;
}

// Reads `expected` bytes from the caller's end.
void Drain(int fd, std::size_t expected) {
  std::string buffer(256 * 1024, '\0');
  std::size_t got = 0;
  while (got < expected) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n <= 0) return;
    got += static_cast<std::size_t>(n);
  }
}

struct Sockets {
  Sockets() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::perror("socketpair");
    door = fds[0];
    caller = fds[1];
  }
  ~Sockets() {
    close(door);
    close(caller);
  }
  int door;
  int caller;
};

double Plain(const std::string& command) {
  Sockets sockets;
  const auto start = Clock::now();
  std::thread caller([&] { Drain(sockets.caller, bytes_sent); });
  {
    machine::CommandProcess sender(command, -1, sockets.door, false);
    while (!sender.reap()) {
      pollfd p{sender.exit_fd(), POLLIN, 0};
      poll(&p, 1, 100);
    }
  }
  caller.join();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Relayed(const std::string& command, std::size_t iacs) {
  Sockets sockets;
  auto line = machine::open_line("fd:" + std::to_string(sockets.door) + ",telnet");
  char greeting[64];
  [[maybe_unused]] const ssize_t ignored = read(sockets.caller, greeting, sizeof greeting);
  // The caller agrees to binary both ways (else every CR would go as CR NUL),
  // taken by the door's codec before the transfer starts.
  [[maybe_unused]] const ssize_t agreed = write(sockets.caller, "\xff\xfb\x00\xff\xfd\x00", 6);
  pollfd readable{sockets.door, POLLIN, 0};
  poll(&readable, 1, 1000);
  line->read_byte();
  const auto start = Clock::now();
  std::thread caller([&] { Drain(sockets.caller, bytes_sent + iacs); });
  machine::relay_command(command, dynamic_cast<machine::CodedLine&>(*line));
  caller.join();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// sz on the door's side, rz in `into` on the caller's side.
double ZmodemPlain(const fs::path& packet, const fs::path& into) {
  fs::remove_all(into);
  fs::create_directories(into);
  Sockets sockets;
  const auto start = Clock::now();
  {
    machine::CommandProcess receiver(
        "cd " + machine::shell_quote(into.string()) + " && exec rz -q -y", sockets.caller,
        sockets.caller, false);
    machine::CommandProcess sender("exec sz -q " + machine::shell_quote(packet.string()),
                                   sockets.door, sockets.door, false);
    for (machine::CommandProcess* p : {&sender, &receiver}) {
      while (!p->reap()) {
        pollfd wait{p->exit_fd(), POLLIN, 0};
        poll(&wait, 1, 100);
      }
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double ZmodemRelayed(const fs::path& packet, const fs::path& into) {
  fs::remove_all(into);
  fs::create_directories(into);
  Sockets sockets;
  auto door_line = machine::open_line("fd:" + std::to_string(sockets.door) + ",telnet");
  auto caller_line = machine::open_line("fd:" + std::to_string(sockets.caller) + ",telnet");
  const auto start = Clock::now();
  std::thread caller([&] {
    machine::relay_command("cd " + machine::shell_quote(into.string()) + " && exec rz -q -y",
                           dynamic_cast<machine::CodedLine&>(*caller_line));
  });
  machine::relay_command("exec sz -q " + machine::shell_quote(packet.string()),
                         dynamic_cast<machine::CodedLine&>(*door_line));
  caller.join();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A terminal line: sz on a pty's slave, the caller's rz on its master.
struct RawPty {
  RawPty() {
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    for (const int fd : {master, slave}) {
      termios t{};
      tcgetattr(fd, &t);
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
    }
  }
  ~RawPty() {
    close(master);
    close(slave);
  }
  int master = -1;
  int slave = -1;
  char name[256] = {};
};

void AwaitEnd(machine::CommandProcess& process) {
  while (!process.reap()) {
    pollfd wait{process.exit_fd(), POLLIN, 0};
    poll(&wait, 1, 100);
  }
}

// sz on the terminal itself, or relayed to it as the door does.
double ZmodemOnPty(const fs::path& packet, const fs::path& into, bool relayed) {
  fs::remove_all(into);
  fs::create_directories(into);
  RawPty pty;
  const std::string send = "exec sz -q " + machine::shell_quote(packet.string());
  const auto start = Clock::now();
  {
    machine::CommandProcess receiver(
        "cd " + machine::shell_quote(into.string()) + " && exec rz -q -y", pty.master, pty.master,
        false);
    if (relayed) {
      auto line = machine::open_line(pty.name);
      machine::relay_command(send, dynamic_cast<machine::CodedLine&>(*line));
    } else {
      machine::CommandProcess sender(send, pty.slave, pty.slave, false);
      AwaitEnd(sender);
    }
    AwaitEnd(receiver);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool Received(const fs::path& packet, const fs::path& into) {
  const fs::path copy = into / packet.filename();
  return fs::exists(copy) && fs::file_size(copy) == fs::file_size(packet);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--megabytes") bytes_sent = std::max<std::size_t>(1, std::strtoul(argv[i + 1], nullptr, 10)) * 1000 * 1000;
    else if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  const fs::path dir = fs::temp_directory_path() / ("quiv-relay-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path packet = dir / "packet.bin";
  const std::size_t iacs = WritePacket(packet);
  const std::string command = "cat " + machine::shell_quote(packet.string());
  const fs::path into = dir / "received";
  double zmodem_plain = 1e9;
  double zmodem_relayed = 1e9;
  double pty_plain = 1e9;
  double pty_relayed = 1e9;
  double plain = 1e9;
  double relayed = 1e9;
  bool whole = true;
  for (int run = 0; run < runs; ++run) {
    zmodem_plain = std::min(zmodem_plain, ZmodemPlain(packet, into));
    whole = whole && Received(packet, into);
    zmodem_relayed = std::min(zmodem_relayed, ZmodemRelayed(packet, into));
    whole = whole && Received(packet, into);
    // sz straight on a terminal is slow (half a minute for 50 MB here): once.
    if (run == 0) {
      pty_plain = ZmodemOnPty(packet, into, false);
      whole = whole && Received(packet, into);
    }
    pty_relayed = std::min(pty_relayed, ZmodemOnPty(packet, into, true));
    whole = whole && Received(packet, into);
    plain = std::min(plain, Plain(command));
    relayed = std::min(relayed, Relayed(command, iacs));
  }
  fs::remove_all(dir);
  if (!whole) {
    std::fprintf(stderr, "rz did not receive the whole packet\n");
    return 1;
  }
  const double megabytes = bytes_sent / 1e6;
  std::printf("%.0f MB, best of %d (%zu bytes 0xFF, doubled on the telnet line)\n", bytes_sent / 1e6, runs, iacs);
  std::printf(
      "ZMODEM sz -> rz: plain socket %.3f s (%.0f MB/s); relayed %.3f s (%.0f MB/s); the relay "
      "costs %+.1f%%\n",
      zmodem_plain, megabytes / zmodem_plain, zmodem_relayed, megabytes / zmodem_relayed,
      (zmodem_relayed / zmodem_plain - 1) * 100);
  std::printf(
      "ZMODEM sz -> rz on a pty: direct %.3f s (%.0f MB/s); relayed %.3f s (%.0f MB/s); the relay "
      "costs %+.1f%%\n",
      pty_plain, megabytes / pty_plain, pty_relayed, megabytes / pty_relayed,
      (pty_relayed / pty_plain - 1) * 100);
  std::printf(
      "bytes only, cat: plain socket %.3f s (%.0f MB/s); relayed %.3f s (%.0f MB/s); the relay "
      "costs %+.1f%%\n",
      plain, megabytes / plain, relayed, megabytes / relayed, (relayed / plain - 1) * 100);
  return 0;
}
