/*
 * Checks plain lines as open_line builds them from a setting: a terminal device, an inherited
 * descriptor, standard input and output, or an outgoing TCP connection. The tests play the caller
 * at the far end, a pty master or the peer socket, and compare what passes read_byte and write_all
 * with what is seen there. read_byte does not wait and answers -1 both for nothing yet and for a
 * hang-up, so carrier has to tell the two apart. For terminals, CookedPty keeps a second
 * descriptor on the slave, through which the settings before, during and after a line's life are
 * compared.
 */
#include "machine/line/line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/pty.h"
#include "tests/support/socket_pair.h"

namespace {

using machine::Line;
using machine::open_line;
using quiv_test::Pty;

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(10);

// Bytes waiting in the kernel for `fd`, once at least `count` have arrived.
int WaitForQueued(int fd, int count) {
  const auto deadline = Clock::now() + kDeadline;
  int queued = 0;
  while (Clock::now() < deadline) {
    if (ioctl(fd, FIONREAD, &queued) == 0 && queued >= count) return queued;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return queued;
}

// The next byte from the line, polling its descriptor until one comes.
int NextByte(Line& line) {
  const auto deadline = Clock::now() + kDeadline;
  while (Clock::now() < deadline) {
    // Read first, poll second: the line may still hold bytes from an earlier read, and for those
    // the descriptor would not signal.
    const int byte = line.read_byte();
    if (byte >= 0) return byte;
    pollfd p{line.input_fd(), POLLIN, 0};
    poll(&p, 1, 100);
  }
  return -1;
}

// Compared field by field, since a memcmp of the whole struct could trip over padding bytes.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A pty whose slave starts cooked at 9600 baud, as a BBS might leave a line.
struct CookedPty {
  CookedPty() : observer(pty.open_slave()) {
    termios settings{};
    tcgetattr(observer, &settings);
    // Turns on the very flags a raw line must clear, so a line that leaves the terminal alone is
    // noticed.
    settings.c_lflag |= ICANON | ECHO | ISIG;
    settings.c_oflag |= OPOST | ONLCR;
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    tcsetattr(observer, TCSANOW, &settings);
    // Read back instead of copied, because the terminal may keep settings other than those asked
    // for.
    tcgetattr(observer, &before);
  }
  ~CookedPty() { close(observer); }
  termios now() const {
    termios settings{};
    tcgetattr(observer, &settings);
    return settings;
  }
  // Must stand before observer: members are built in this order, and observer's initializer opens
  // the slave through pty.
  Pty pty;
  int observer;  // a second descriptor on the slave: sees the terminal's settings and queue
  termios before{};
};

using quiv_test::SocketPair;

TEST(TerminalLineTest, RawWithItsSpeedKeptAndRestoredAfterwards) {
  CookedPty line_pty;
  {
    auto line = open_line(line_pty.pty.slave_path());
    const termios raw = line_pty.now();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(cfgetospeed(&raw), B9600);
    EXPECT_EQ(cfgetispeed(&raw), B9600);
    line->restore();
    EXPECT_TRUE(SameSettings(line_pty.now(), line_pty.before));
    line->restore();
    EXPECT_TRUE(SameSettings(line_pty.now(), line_pty.before)) << "restore twice";
  }
  {
    auto line = open_line(line_pty.pty.slave_path());
    // Shows that this line went raw too; without it the check after the block would also pass if
    // nothing had been changed.
    EXPECT_FALSE(SameSettings(line_pty.now(), line_pty.before));
  }
  EXPECT_TRUE(SameSettings(line_pty.now(), line_pty.before)) << "restored by its end";
}

// What waits is taken in one read (a flood of keys costs no system call per
// key) and handed on a byte at a time; the line holds it meanwhile.
TEST(TerminalLineTest, ReadsWhatIsWaitingAndHandsItOnByteByByte) {
  CookedPty line_pty;
  auto line = open_line(line_pty.pty.slave_path());
  EXPECT_EQ(line->read_byte(), -1);
  line_pty.pty.write("xyz");
  // All three bytes must be queued first, or the line's read could take x alone and the count
  // below would vary.
  ASSERT_EQ(WaitForQueued(line_pty.observer, 3), 3);
  EXPECT_EQ(line->read_byte(), 'x');
  int queued = 0;
  ioctl(line_pty.observer, FIONREAD, &queued);
  // The observer looks at the same terminal queue, so zero means one read_byte took y and z along
  // with x.
  EXPECT_EQ(queued, 0);
  EXPECT_TRUE(line->holds_input());
  EXPECT_EQ(line->read_byte(), 'y');
  EXPECT_EQ(line->read_byte(), 'z');
  EXPECT_EQ(line->read_byte(), -1);
  EXPECT_TRUE(line->carrier());
}

TEST(TerminalLineTest, WritesEveryByteUnchangedEvenPastTheKernelBuffer) {
  CookedPty line_pty;
  auto line = open_line(line_pty.pty.slave_path());
  std::string sent;
  // 200000 bytes run through all 256 values some 781 times, so LF, CR and the control characters
  // that a cooked terminal could alter are in it.
  for (int i = 0; i < 200000; ++i) sent += static_cast<char>(i % 256);
  std::string received;
  // Someone has to empty the master meanwhile, or write_all would wait on a full buffer. Only this
  // thread touches received until the join.
  std::thread reader([&] {
    const auto deadline = Clock::now() + kDeadline;
    while (received.size() < sent.size() && Clock::now() < deadline) {
      received += line_pty.pty.read_available(100);
    }
  });
  line->write_all(sent);
  reader.join();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "bytes changed on the way (output processing?)";
}

TEST(TerminalLineTest, CarrierDropsWhenTheMasterCloses) {
  CookedPty line_pty;
  auto line = open_line(line_pty.pty.slave_path());
  EXPECT_TRUE(line->carrier());
  line_pty.pty.close_master();
  EXPECT_FALSE(line->carrier());
  EXPECT_EQ(line->read_byte(), -1);
  line->write_all("into the void");
  EXPECT_FALSE(line->carrier());
}

TEST(TerminalLineTest, ReadingTheHangUpDropsTheCarrierToo) {
  CookedPty line_pty;
  auto line = open_line(line_pty.pty.slave_path());
  line_pty.pty.close_master();
  EXPECT_EQ(line->read_byte(), -1);
  EXPECT_FALSE(line->carrier());
}

TEST(DescriptorLineTest, SocketBothWaysOneByteAtATime) {
  SocketPair sockets;
  auto line = open_line(sockets.setting());
  EXPECT_EQ(line->input_fd(), sockets.door);
  ASSERT_EQ(send(sockets.caller, "ab", 2, 0), 2);
  EXPECT_EQ(NextByte(*line), 'a');
  int queued = 0;
  ioctl(sockets.door, FIONREAD, &queued);
  // Unlike a terminal line, a socket line takes one byte per read and leaves b in the kernel,
  // where a poll still sees it.
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(NextByte(*line), 'b');

  line->write_all("hello");
  char buffer[16] = {};
  ASSERT_EQ(recv(sockets.caller, buffer, sizeof buffer, 0), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_TRUE(line->carrier());
}

// A TCP connection on 127.0.0.1: `door` accepted from a listener, `caller`
// the connecting end.
struct TcpConnection {
  TcpConnection() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left 0, so bind picks a free one and getsockname writes its number into address
    // for the connect below.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("listen on 127.0.0.1");
    }
    caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // One thread can do both ends: the kernel completes the connection into the listener's
    // backlog, and connect returns before accept is called.
    if (connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("connect to 127.0.0.1");
    }
    door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (door < 0) throw std::runtime_error("accept");
  }
  ~TcpConnection() {
    close(door);
    close(caller);
  }
  // A copy would close both descriptors a second time.
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  int door = -1;
  int caller = -1;
};

int SocketOption(int fd, int level, int option) {
  // Stays -1 when getsockopt fails, so the checks for more than zero fail too.
  int value = -1;
  socklen_t length = sizeof value;
  getsockopt(fd, level, option, &value, &length);
  return value;
}

// A caller whose link died without a word must be noticed: the door's end
// of a TCP line probes an idle connection and gives up on one that stays
// silent, within two minutes either way.
TEST(DescriptorLineTest, ATcpLineNoticesAHalfOpenConnection) {
  TcpConnection tcp;
  // Off to begin with, so finding it on afterwards is open_line's doing.
  ASSERT_EQ(SocketOption(tcp.door, SOL_SOCKET, SO_KEEPALIVE), 0);
  auto line = open_line("fd:" + std::to_string(tcp.door));
  EXPECT_EQ(SocketOption(tcp.door, SOL_SOCKET, SO_KEEPALIVE), 1);
  const int idle = SocketOption(tcp.door, IPPROTO_TCP, TCP_KEEPIDLE);
  const int interval = SocketOption(tcp.door, IPPROTO_TCP, TCP_KEEPINTVL);
  const int probes = SocketOption(tcp.door, IPPROTO_TCP, TCP_KEEPCNT);
  EXPECT_GT(idle, 0);
  EXPECT_GT(probes, 0);
  // A dead peer is given up after the idle time plus all probes, in seconds: 60 idle and 6 probes
  // 10 apart would just make 120.
  EXPECT_LE(idle + interval * probes, 120);
  // Keepalive covers an idle connection only; this timeout, in milliseconds, covers sent data that
  // is never acknowledged.
  const int unacknowledged_ms = SocketOption(tcp.door, IPPROTO_TCP, TCP_USER_TIMEOUT);
  EXPECT_GT(unacknowledged_ms, 0);
  EXPECT_LE(unacknowledged_ms, 120000);
  // The line works as before.
  ASSERT_EQ(send(tcp.caller, "k", 1, 0), 1);
  EXPECT_EQ(NextByte(*line), 'k');

  // A socket of another kind is left as it was.
  SocketPair local;
  auto local_line = open_line(local.setting());
  EXPECT_EQ(SocketOption(local.door, SOL_SOCKET, SO_KEEPALIVE), 0);
}

TEST(DescriptorLineTest, PeerClosingDropsTheCarrierAndLaterWritesAreDropped) {
  SocketPair sockets;
  auto line = open_line(sockets.setting());
  sockets.hang_up();
  EXPECT_FALSE(line->carrier());
  line->write_all("nobody listens");  // no SIGPIPE, no error
  EXPECT_FALSE(line->carrier());
}

TEST(DescriptorLineTest, BytesSentBeforeTheHangUpAreStillRead) {
  SocketPair sockets;
  auto line = open_line(sockets.setting());
  ASSERT_EQ(send(sockets.caller, "q", 1, 0), 1);
  sockets.hang_up();
  // The peer is gone, but the unread q keeps the carrier up; it drops once a read has reached the
  // end.
  EXPECT_TRUE(line->carrier());
  EXPECT_EQ(NextByte(*line), 'q');
  EXPECT_EQ(line->read_byte(), -1);
  EXPECT_FALSE(line->carrier());
}

TEST(DescriptorLineTest, AWriteToAPeerThatStopsReadingGivesUpInsteadOfHanging) {
  SocketPair sockets;
  auto line = open_line(sockets.setting());
  // With nobody reading, 4 MiB does not fit the socket's usual buffers, so write_all is still
  // waiting when the shutdown comes after 100 ms and has to return because of it.
  std::string big(4 * 1024 * 1024, 'x');
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    shutdown(sockets.caller, SHUT_RDWR);
  });
  line->write_all(big);
  closer.join();
  EXPECT_FALSE(line->carrier());
}

TEST(DescriptorLineTest, ATerminalDescriptorGoesRawToo) {
  CookedPty line_pty;
  const int fd = line_pty.pty.open_slave();
  {
    auto line = open_line("fd:" + std::to_string(fd));
    EXPECT_EQ(line_pty.now().c_lflag & ICANON, 0u);
  }
  EXPECT_TRUE(SameSettings(line_pty.now(), line_pty.before));
  EXPECT_NE(fcntl(fd, F_GETFD), -1) << "an inherited descriptor stays open";
  close(fd);
}

// Standard input and output swapped for the pty slave for the test's
// duration; gtest's own output waits until they are back.
TEST(StdioLineTest, TerminalOnStandardInputGoesRawAndComesBack) {
  CookedPty line_pty;
  const int saved_in = dup(STDIN_FILENO);
  const int saved_out = dup(STDOUT_FILENO);
  const int slave = line_pty.pty.open_slave();
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  close(slave);

  termios raw{};
  int byte = -1;
  {
    auto line = open_line("stdio");
    raw = line_pty.now();
    line_pty.pty.write("k");
    byte = NextByte(*line);
    // CookedPty switched ONLCR on, so a line that was not raw would send this LF as CR LF, three
    // bytes for two.
    line->write_all("\xc9\n");
  }
  // Taken after the line's end but before the descriptors are swapped back, so it shows what the
  // line itself restored.
  const termios after = line_pty.now();
  dup2(saved_in, STDIN_FILENO);
  dup2(saved_out, STDOUT_FILENO);
  close(saved_in);
  close(saved_out);

  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(cfgetospeed(&raw), B9600);
  EXPECT_EQ(byte, 'k');
  EXPECT_EQ(line_pty.pty.read_available(5000), "\xc9\n") << "raw output: no CR added";
  EXPECT_TRUE(SameSettings(after, line_pty.before));
}

TEST(OpenLineTest, UnusableSettingsAreRefusedWithTheSettingInTheMessage) {
  // Each setting fails for its own reason: fd:987654 is well formed but not open, /dev/null opens
  // but is no terminal, port 65536 is one past the highest, and names under .invalid never
  // resolve.
  const std::string settings[] = {"", "fd:", "fd:x", "fd:-1", "fd:3x", "fd:987654", "/no/such/tty",
                                  "/dev/null", "stdin", "door32", "connect:", "connect:localhost",
                                  "connect::23", "connect:127.0.0.1:0", "connect:127.0.0.1:65536",
                                  "connect:127.0.0.1:x", "connect:no-such-host.invalid:23"};
  for (const std::string& setting : settings) {
    try {
      open_line(setting);
      ADD_FAILURE() << "accepted \"" << setting << "\"";
    } catch (const std::invalid_argument& failure) {
      // The setting is looked for in quotes, so even the empty one must show up, as a pair of
      // quotes.
      EXPECT_NE(std::string(failure.what()).find("\"" + setting + "\""), std::string::npos)
          << failure.what();
    }
  }
}

// A line that connects is a TCP connection to the server both ways; one
// that nobody serves says so.
TEST(OpenLineTest, AConnectLineTalksToItsServer) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  {
    const std::unique_ptr<Line> line = open_line("connect:127.0.0.1:" + port);
    const int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server, 0);
    line->write_all("hi");
    char got[2];
    ASSERT_EQ(read(server, got, 2), 2);
    EXPECT_EQ(std::string(got, 2), "hi");
    ASSERT_EQ(write(server, "k", 1), 1);
    int byte = -1;
    // Up to 500 tries 2 ms apart, about a second, because read_byte gives -1 until the byte has
    // crossed.
    for (int i = 0; i < 500 && byte < 0; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
      byte = line->read_byte();
    }
    EXPECT_EQ(byte, 'k');
    close(server);
  }
  // With the listener closed nobody serves the port, so the same setting now has to fail with the
  // system's reason.
  close(listener);
  try {
    open_line("connect:127.0.0.1:" + port);
    ADD_FAILURE() << "connected to a closed port";
  } catch (const std::invalid_argument& failure) {
    EXPECT_NE(std::string(failure.what()).find("cannot connect (Connection refused)"), std::string::npos)
        << failure.what();
  }
}

}  // namespace
