/*
 * Tests Machine from the outside: its COM ports, console keys, screen, waits, hang-up signals and
 * the settings read from the environment. A machine is built either on an in-memory console and
 * line that the test fills and inspects, or on sockets and ptys where a wait has to watch real
 * descriptors. Bytes put out to a port gather there until flush, wait_for_input, run_command or
 * shut_down sends them. Signals strike the whole process and their handlers last as long as the
 * machine, so a test that raises them lets its machine go before it builds the next.
 */
#include "machine/machine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "machine/line/line.h"
#include "tests/support/pty.h"
#include "tests/support/socket_pair.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vterm_screen.h"

namespace {

using machine::DriveTable;
using machine::Machine;
using machine::MachineSettings;
using machine::MemoryConsole;
using machine::MemoryLine;
using machine::PcKey;
using machine::Uart;

using Clock = std::chrono::steady_clock;
// The base port is the data register; line status and modem status are reached by adding the Uart
// offsets.
constexpr std::uint16_t kCom1 = 0x3F8;
// Meant for waits that something else must end: the tests demand less than half of it, so a return
// by timeout fails them.
constexpr int kLongWaitMs = 10000;

// A machine with an in-memory console and line, as the terminal layer's tests use it.
struct MemoryMachine {
  MemoryMachine() : machine(DriveTable{}, MakeConsole()) {
    auto memory = std::make_unique<MemoryLine>();
    line = memory.get();
    machine.ports().attach(1, std::move(memory));
  }
  std::unique_ptr<machine::Console> MakeConsole() {
    auto memory = std::make_unique<MemoryConsole>();
    console = memory.get();
    return memory;
  }
  MemoryConsole* console = nullptr;
  MemoryLine* line = nullptr;
  // Must be the last member. MakeConsole sets console while machine is being built, and a pointer
  // declared after machine would be reset to nullptr by its own initializer.
  Machine machine;
};

using quiv_test::SocketPair;

// A machine with no console and a socket behind COM1.
struct SocketMachine {
  SocketMachine() : machine(DriveTable{}, machine::make_null_console()) {
    machine.ports().attach(1, machine::open_line("fd:" + std::to_string(sockets.door)));
  }
  SocketPair sockets;
  // Declared after sockets, so it is destroyed first, while the descriptor behind its line still
  // belongs to the pair.
  Machine machine;
};

std::chrono::milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST(MachineTest, FunctionKeysGoToTheHandlerAndNeverComeOutAsKeys) {
  MemoryMachine m;
  // The second field numbers a function key, whose chars stay empty; a key with chars carries 0
  // there.
  m.console->push_key(PcKey{"", 1});
  m.console->push_text("a");
  EXPECT_EQ(m.machine.read_key()->chars, "a") << "without a handler the key is dropped";

  std::vector<int> handled;
  m.machine.set_function_key_handler([&](int key) { handled.push_back(key); });
  m.console->push_key(PcKey{"", 2});
  m.console->push_key(PcKey{"", 10});
  // The length is given because the string starts with a NUL: an extended key arrives as NUL and a
  // second byte.
  m.console->push_key(PcKey{std::string("\0P", 2), 0});
  // One call hands keys 2 and 10 to the handler in order and returns the first key that is not a
  // function key.
  const std::optional<PcKey> key = m.machine.read_key();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->chars, std::string("\0P", 2));
  EXPECT_EQ(handled, (std::vector<int>{2, 10}));
  m.console->push_key(PcKey{"", 12});
  EXPECT_FALSE(m.machine.read_key().has_value());
  EXPECT_EQ(handled.back(), 12);
}

TEST(MachineTest, FlushSendsTheGatheredOutputInOneWrite) {
  MemoryMachine m;
  for (const char c : std::string("\x1b[1;1H\x1b[0;37;40mHello")) {
    m.machine.ports().out(kCom1, static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(m.line->writes, 0);
  m.machine.flush();
  EXPECT_EQ(m.line->writes, 1);
  EXPECT_EQ(m.line->output, "\x1b[1;1H\x1b[0;37;40mHello");
}

TEST(MachineTest, WaitForInputFlushesFirst) {
  MemoryMachine m;
  m.machine.ports().out(kCom1, 'x');
  // Without the flush a prompt would sit in the port while the machine sleeps waiting for the
  // answer to it.
  m.machine.wait_for_input(kCom1, kLongWaitMs);
  EXPECT_EQ(m.line->output, "x");
}

TEST(MachineTest, WaitForInputSleepsUntilTheCallerSends) {
  SocketMachine m;
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send(m.sockets.caller, "k", 1, 0);
  });
  const auto start = Clock::now();
  m.machine.wait_for_input(kCom1, kLongWaitMs);
  const auto waited = Since(start);
  caller.join();
  // The byte is sent about 100 ms in: under 5000 ms means it ended the wait, and at least 50 means
  // there was a wait. The slack is there because the thread may start its sleep before the clock
  // is read.
  EXPECT_LT(waited.count(), kLongWaitMs / 2) << "returned by the timeout, not the input";
  EXPECT_GE(waited.count(), 50) << "did not wait at all";
  EXPECT_NE(m.machine.ports().in(kCom1 + Uart::kLineStatus) & Uart::kDataReady, 0);
  EXPECT_EQ(m.machine.ports().in(kCom1), 'k');
}

TEST(MachineTest, WaitForInputEndsAtTheTimeoutWhenNothingComes) {
  SocketMachine m;
  const auto start = Clock::now();
  m.machine.wait_for_input(kCom1, 50);
  // Since cuts off fractions of a millisecond, hence 45 and not 50.
  EXPECT_GE(Since(start).count(), 45);
}

TEST(MachineTest, WaitForInputReturnsAtOnceForAHeldByteOrALostCarrier) {
  {
    SocketMachine m;
    send(m.sockets.caller, "ab", 2, 0);
    // Reading line status shows data ready but does not take the byte, so it stays in the port and
    // the next wait has nothing to wait for.
    while ((m.machine.ports().in(kCom1 + Uart::kLineStatus) & Uart::kDataReady) == 0) {
      m.machine.wait_for_input(kCom1, kLongWaitMs);
    }
    const auto start = Clock::now();
    m.machine.wait_for_input(kCom1, kLongWaitMs);
    EXPECT_LT(Since(start).count(), kLongWaitMs / 2) << "a held byte";
  }
  {
    SocketMachine m;
    close(m.sockets.caller);
    m.sockets.caller = -1;
    const auto start = Clock::now();
    m.machine.wait_for_input(kCom1, kLongWaitMs);
    EXPECT_LT(Since(start).count(), kLongWaitMs / 2) << "a lost carrier";
  }
}

TEST(MachineTest, WaitForInputWakesForTheConsole) {
  quiv_test::Pty pty;
  setenv("TERM", "xterm-256color", 1);
  Machine machine(DriveTable{}, machine::make_terminal_console(pty.slave_path()));
  std::thread sysop([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.write("s");
  });
  const auto start = Clock::now();
  // Port 0 names no COM port, so input on the console has to end this wait.
  machine.wait_for_input(0, kLongWaitMs);
  const auto waited = Since(start);
  sysop.join();
  EXPECT_LT(waited.count(), kLongWaitMs / 2);
  std::optional<PcKey> key;
  // Being woken does not promise a finished key, so reading is tried again with short waits
  // between.
  for (int i = 0; i < 100 && !key; ++i) {
    key = machine.read_key();
    if (!key) machine.wait_for_input(0, 100);
  }
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->chars, "s");
}

TEST(MachineTest, AHangUpSignalEndsTheWaitAndDropsEveryCarrier) {
  for (const int signal : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    SocketMachine m;
    EXPECT_FALSE(m.machine.hung_up());
    EXPECT_NE(m.machine.ports().in(kCom1 + Uart::kModemStatus) & Uart::kCarrierDetect, 0);
    std::thread bbs([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // kill aims at the process, and the kernel may run the handler on either thread, so the wait
      // must end even when the waiting thread itself is not interrupted.
      kill(getpid(), signal);
    });
    const auto start = Clock::now();
    m.machine.wait_for_input(kCom1, kLongWaitMs);
    const auto waited = Since(start);
    bbs.join();
    EXPECT_LT(waited.count(), kLongWaitMs / 2);
    EXPECT_TRUE(m.machine.hung_up());
    // The peer socket is still open; the signal alone takes the carrier away.
    EXPECT_EQ(m.machine.ports().in(kCom1 + Uart::kModemStatus) & Uart::kCarrierDetect, 0);
    // From now on no wait waits.
    const auto again = Clock::now();
    m.machine.wait_for_input(0, kLongWaitMs);
    EXPECT_LT(Since(again).count(), kLongWaitMs / 2);
  }
}

TEST(MachineTest, RaisedHangUpIsSeenAndTheHandlersGoWithTheMachine) {
  struct sigaction before {};
  sigaction(SIGHUP, nullptr, &before);
  {
    MemoryMachine m;
    // raise returns only after the handler has run, so no wait is needed before the check.
    raise(SIGHUP);
    EXPECT_TRUE(m.machine.hung_up());
    EXPECT_EQ(m.machine.ports().in(kCom1 + Uart::kModemStatus) & Uart::kCarrierDetect, 0);
  }
  struct sigaction after {};
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  MemoryMachine fresh;
  EXPECT_FALSE(fresh.machine.hung_up()) << "a new machine starts with the caller on line";
}

TEST(MachineTest, ACommandGetsTheConsoleTerminalBackAndTheScreenIsRedrawnAfterwards) {
  quiv_test::Pty pty;
  quiv_test::TempDir temp("machine");
  const int observer = pty.open_slave();
  setenv("TERM", "xterm-256color", 1);
  Machine machine(DriveTable{}, machine::make_terminal_console(pty.slave_path()));
  auto memory = std::make_unique<MemoryLine>();
  MemoryLine* line = memory.get();
  machine.ports().attach(1, std::move(memory));
  machine.screen().move_cursor(3, 5);
  machine.screen().print("Packing");
  machine.ports().out(kCom1, 'P');

  quiv_test::VtermScreen console(quiv_test::ScreenMode::kUtf8Console);
  const std::string modes = (temp / "modes").string();
  // stty records the terminal's modes from inside the command, the time when the terminal has to
  // be cooked again; the echo then writes over the screen behind the machine's back, which is why
  // a redraw must follow.
  machine.run_command("stty -a < " + pty.slave_path() + " > " + modes + "; echo archiver output > " +
                      pty.slave_path());
  EXPECT_EQ(line->output, "P") << "gathered output goes out before the command";
  const std::string stty = quiv_test::read_file_bytes(modes);
  // stty prints a mode that is off with a dash, so the leading space tells icanon from -icanon.
  EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
  EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;

  const auto deadline = Clock::now() + std::chrono::seconds(10);
  std::string sent;
  bool redrawn = false;
  while (!redrawn && Clock::now() < deadline) {
    const std::string more = pty.read_available(100);
    sent += more;
    // Fed to an emulated screen as well as kept raw: the screen shows where Packing stands, while
    // sent shows the order.
    console.feed(more);
    redrawn = sent.find("archiver output") != std::string::npos && console.text_at(3, 5, 7) == "Packing";
  }
  EXPECT_TRUE(redrawn) << console.dump();
  // Packing may have been drawn before the command too, so its last appearance is the one
  // compared.
  EXPECT_LT(sent.find("archiver output"), sent.rfind("Packing")) << "drawn again after the command";
  close(observer);
}

TEST(MachineTest, PauseForKeyEndsEarlyOnAKeyAndConsumesIt) {
  MemoryMachine m;
  m.console->push_text("x");
  EXPECT_TRUE(m.machine.pause_for_key(kLongWaitMs));
  EXPECT_FALSE(m.machine.read_key().has_value());
  const auto start = Clock::now();
  EXPECT_FALSE(m.machine.pause_for_key(50));
  EXPECT_GE(Since(start).count(), 45);
}

TEST(MachineTest, ReportLineGoesOnTheScreenAndWithoutAConsoleToStandardError) {
  Machine machine(DriveTable{}, machine::make_null_console());
  machine.screen().move_cursor(5, 1);
  testing::internal::CaptureStderr();
  machine.report_line("ERROR -  53  0 ");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR -  53  0 \n");
  std::string row;
  // The text is 15 characters with its trailing space, in columns counted from 1.
  for (int c = 1; c <= 15; ++c) row += static_cast<char>(machine.screen().character(5, c));
  EXPECT_EQ(row, "ERROR -  53  0 ");
  EXPECT_EQ(machine.screen().cursor_row(), 6);
}

TEST(MachineTest, ShutDownSendsWhatIsLeftAndRestoresTheLineOnce) {
  quiv_test::Pty pty;
  const int observer = pty.open_slave();
  termios before{};
  tcgetattr(observer, &before);
  MachineSettings settings;
  settings.com_lines[0] = pty.slave_path();
  settings.console = "none";
  {
    Machine machine(settings);
    termios raw{};
    tcgetattr(observer, &raw);
    EXPECT_EQ(raw.c_lflag & ICANON, 0u);
    // Not flushed here, so shut_down has to send it.
    machine.ports().out(kCom1, 'Q');
    machine.shut_down();
    termios after{};
    tcgetattr(observer, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(pty.read_available(5000), "Q");
    // A second call, and the destructor after it, must find nothing left to do.
    machine.shut_down();
  }
  close(observer);
}

TEST(MachineTest, AnUnusableLineOrConsoleNamesItsSetting) {
  struct Case {
    const char* label;
    std::array<std::string, 4> lines;
    std::string console;
    std::string expected;
  } cases[] = {
      {"COM2 missing device", {"", "/no/such/device", "", ""}, "none", "QUIV_COM2=/no/such/device"},
      {"COM1 bad descriptor", {"fd:x", "", "", ""}, "none", "QUIV_COM1=fd:x"},
      {"console not a terminal", {"", "", "", ""}, "/dev/null", "QUIV_CONSOLE=/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MachineSettings settings;
    // Index 0 is COM1, so the bad device at index 1 must be reported as QUIV_COM2.
    settings.com_lines = c.lines;
    settings.console = c.console;
    try {
      Machine machine(settings);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.expected), std::string::npos) << failure.what();
    }
  }
}

// The machine's variables set for one test and put back afterwards.
class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // Copied before unsetenv, which may invalidate the pointer. An unset variable is kept apart
      // from an empty one, because an empty QUIV_CONSOLE is refused while an unset one gets the
      // default.
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  // A variable the machine reads but this list lacks would reach the tests from the outside and
  // leave one test's value to the next.
  static constexpr const char* kNames[] = {"QUIV_COM1",    "QUIV_COM2",        "QUIV_COM3",
                                           "QUIV_COM4",    "QUIV_CONSOLE",     "QUIV_IDLE_MINUTES"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(EnvironmentTest, WithoutComSettingsEveryPortIsStandardIo) {
  const MachineSettings settings = machine::settings_from_environment();
  for (const std::string& line : settings.com_lines) EXPECT_EQ(line, "stdio");
}

TEST_F(EnvironmentTest, OneComSettingLeavesTheOtherPortsWithoutALine) {
  setenv("QUIV_COM2", "fd:5", 1);
  const MachineSettings settings = machine::settings_from_environment();
  // An empty string is a port without a line; the standard I/O default goes for all ports as soon
  // as one is set.
  EXPECT_EQ(settings.com_lines, (std::array<std::string, 4>{"", "fd:5", "", ""}));
}

TEST_F(EnvironmentTest, TheDefaultConsoleIsTheControllingTerminalOnlyWhenThereIsOne) {
  setenv("QUIV_COM1", "fd:5", 1);
  const MachineSettings settings = machine::settings_from_environment();
  // The open succeeds only if the process has a controlling terminal, which tells the test which
  // answers to allow; without one just none will do.
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty < 0) {
    EXPECT_EQ(settings.console, "none");
  } else {
    close(tty);
    EXPECT_TRUE(settings.console == "tty" || settings.console == "none") << settings.console;
  }
}

TEST_F(EnvironmentTest, ConsoleSettings) {
  quiv_test::Pty line_pty;
  quiv_test::Pty console_pty;
  setenv("QUIV_COM1", line_pty.slave_path().c_str(), 1);
  struct Case {
    std::string value;
    bool accepted;
  } cases[] = {
      {"none", true},
      {console_pty.slave_path(), true},
      {line_pty.slave_path(), true},  // the sysop's choice, even the caller's line
      {"/dev/null", false},
      {"/no/such/terminal", false},
      {"", false},
      {"ncurses", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("QUIV_CONSOLE=" + c.value);
    setenv("QUIV_CONSOLE", c.value.c_str(), 1);
    if (c.accepted) {
      EXPECT_EQ(machine::settings_from_environment().console, c.value);
    } else {
      try {
        machine::settings_from_environment();
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& failure) {
        EXPECT_NE(std::string(failure.what()).find("QUIV_CONSOLE"), std::string::npos) << failure.what();
      }
    }
  }
}

}  // namespace

namespace {

TEST_F(EnvironmentTest, IdleMinutes) {
  EXPECT_EQ(machine::settings_from_environment().idle_limit, std::chrono::minutes(10));
  // Unset gives 10 minutes, and 0 is a value of its own. Digits alone count: a leading space, a
  // sign, a fraction or a unit is refused. 99999 is accepted and 100000 is not; the 20-digit
  // number would overflow 64 bits and must be refused, not wrapped.
  struct Case {
    std::string value;
    std::optional<int> minutes;  // nothing: refused
  } cases[] = {
      {"0", 0},          {"1", 1},         {"25", 25},        {"99999", 99999},
      {"", std::nullopt}, {"ten", std::nullopt}, {"-1", std::nullopt},  {"10m", std::nullopt},
      {" 10", std::nullopt}, {"1.5", std::nullopt}, {"100000", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("QUIV_IDLE_MINUTES=" + c.value);
    setenv("QUIV_IDLE_MINUTES", c.value.c_str(), 1);
    if (c.minutes) {
      EXPECT_EQ(machine::settings_from_environment().idle_limit, std::chrono::minutes(*c.minutes));
    } else {
      try {
        machine::settings_from_environment();
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& failure) {
        EXPECT_NE(std::string(failure.what()).find("QUIV_IDLE_MINUTES=" + c.value + ":"), std::string::npos)
            << failure.what();
      }
    }
  }
}

TEST_F(EnvironmentTest, AnUnknownLineOptionStopsTheStartNamingTheSetting) {
  setenv("QUIV_COM2", "fd:3,telnet,zmodem", 1);
  try {
    machine::settings_from_environment();
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& failure) {
    EXPECT_STREQ(failure.what(),
                 "QUIV_COM2=fd:3,telnet,zmodem: unknown line option \"zmodem\" (the options are "
                 "telnet, utf8, cp437 and detect)");
  }
  setenv("QUIV_COM2", "fd:3,telnet,utf8", 1);
  // The value is kept whole, options included, as open_line takes them together with the line.
  EXPECT_EQ(machine::settings_from_environment().com_lines[1], "fd:3,telnet,utf8");
}

}  // namespace

namespace {

// What the process was handed is noted before the machine opens anything,
// and what the machine opens (its wake pipe, a connected line) lands above
// it, so no handle a drop file names can be one of the machine's own.
TEST(MachineTest, ItsOwnDescriptorsLieAboveTheHandedOnes) {
  constexpr int kHanded = 60;
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  // Moves the socket to 60 with free numbers below it, so an unguarded open would land under the
  // handed descriptor.
  ASSERT_EQ(dup2(sockets[0], kHanded), kHanded);
  close(sockets[0]);
  const int gap = kHanded - 1;
  close(gap);
  MachineSettings settings;
  settings.console = "none";
  {
    Machine machine(settings);
    EXPECT_GT(machine::hang_up_wake_fd(), kHanded);
    EXPECT_EQ(machine.given_descriptor_type(kHanded), S_IFSOCK);
    EXPECT_EQ(machine.given_descriptor_type(gap), std::nullopt) << "not handed";
    // dup gives the lowest free number, so a result below 60 shows the machine does not keep the
    // lower ones occupied.
    const int next = dup(0);
    EXPECT_LT(next, kHanded) << "the numbers below are free again once the machine is built";
    close(next);
  }
  close(kHanded);
  close(sockets[1]);
}

}  // namespace
