#pragma once
// The PC and DOS that the door runs on, built from host resources.
//
// One Machine per process. It owns the drive table and DOS services, the
// local screen and its console, the COM ports, and the hang-up handling.
// The door reaches the host only through it.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "machine/console/console.h"
#include "machine/console/screen_buffer.h"
#include "machine/dos/files.h"
#include "machine/host/given_descriptors.h"
#include "machine/line/hang_up.h"
#include "machine/line/port_bus.h"
#include "machine/process/command.h"

namespace machine {

class CodedLine;

// The settings a host hands the machine (QUIV_DRIVE_*, QUIV_COM*, QUIV_CONSOLE,
// QUIV_IDLE_MINUTES).
struct MachineSettings {
  DriveTable drives;
  std::array<std::string, 4> com_lines;  // "" = no line
  std::array<bool, 4> com_lines_named{};  // set in QUIV_COMn, not by default
  std::string console = "none";          // "none", "tty" or a device path
  bool console_named = false;            // set in QUIV_CONSOLE, not by default
  std::chrono::minutes idle_limit{10};   // 0: a prompt waits for ever
};

// Reads the settings from the environment; throws std::invalid_argument with
// a message for the sysop when a value cannot be used.
MachineSettings settings_from_environment();

class Machine {
 public:
  // Opens the lines and the console; throws std::invalid_argument on failure.
  explicit Machine(const MachineSettings& settings);
  // For tests: lines and console given directly.
  Machine(DriveTable drives, std::unique_ptr<Console> console);
  ~Machine();  // restores every terminal
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Dos& dos() { return dos_; }
  ScreenBuffer& screen() { return screen_; }
  Console& console() { return *console_; }
  PortBus& ports() { return ports_; }
  // A COM line from a line setting after start-up (a drop file that names
  // the caller's socket, say), through the same parser as QUIV_COMn; it
  // replaces the port's line. Throws std::invalid_argument as the settings do.
  void attach_line(int number, const std::string& setting);
  // Whether QUIV_COMn named COM `number`'s line (1..4), rather than the default.
  bool com_line_named(int number) const;
  // Whether any QUIV_COMn is set (else every port is standard I/O).
  bool any_com_line_named() const;
  // The QUIV_COMn value of COM `number` as the sysop set it ("" when unset).
  std::string com_line_setting(int number) const;
  // What kind of descriptor `fd` was when the process started (S_IFMT
  // bits), nullopt when it was not open then; the machine built for tests
  // looks at it as it is now.
  std::optional<mode_t> given_descriptor_type(int fd) const;
  // Why the line of COM `number` can carry no caller, in words, or nullopt
  // when it may: standard input that is /dev/null cannot. (A caller who has
  // already hung up is a lost carrier, not a set-up fault.)
  std::optional<std::string> line_problem(int number);
  // A local call: with no QUIV_CONSOLE, the terminal on standard input
  // becomes the console (it would be the caller's line otherwise). Why there
  // is no console to be had, in words, or nullopt when there is one.
  std::optional<std::string> console_for_local_call();
  // Asks the caller's terminal on COM `number` whether it is UTF-8, when
  // its line does that (see terminal_probe.h): true for UTF-8, false for
  // code page 437, nullopt when the line does not ask.
  std::optional<bool> probe_terminal(int number);

  // Local keyboard: the next key without waiting. Function keys go to the
  // trap handler (once armed) and are never returned.
  std::optional<PcKey> read_key();
  void set_function_key_handler(std::function<void(int)> handler);

  // Sends gathered line output and shows the screen.
  void flush();
  // Flushes, then blocks until a local key, input on the line at
  // `port_base` (0: none), a hang-up, or the timeout (ms, -1: none).
  // Returns at once when the UART there holds a byte or has lost its
  // carrier, or when a source of keys or bytes has no descriptor to wait
  // on (the tests' in-memory ones).
  void wait_for_input(std::uint16_t port_base, int timeout_ms);
  // Flushes and waits up to `ms`; a local key ends the pause early (and is
  // consumed). Returns true when a key ended it. The caller's line at
  // `port_base` (0: none) hanging up, or gone already, ends it too.
  bool pause_for_key(int ms, std::uint16_t port_base = 0);

  // Runs a command line through /bin/sh -c in the current directory and waits
  // for it; the console is handed back meanwhile. A hang-up ends it. It is no
  // transfer, so it gets no descriptor of a caller's line: one of standard
  // I/O that is such a line is /dev/null for it; where the door's
  // controlling terminal is such a line, it runs in a session of its own.
  CommandResult run_command(const ShellCommand& command);
  // A transfer program for the caller on COM `com_port` (0: a local call).
  // On a line with options it runs on pipes relayed through the line's
  // codec, with no descriptor of the line itself. Afterwards the line must
  // have been quiet for half a second (3 s at most): the caller's transfer
  // program is still finishing, and what it sends meanwhile is dropped.
  CommandResult run_transfer(const ShellCommand& command, int com_port);

  // The local bell.
  void beep();
  // A start-up stop's or the error exit's line, on the screen (and on
  // standard error with no console to show it).
  void report_line(std::string_view line);

  // SIGHUP / SIGTERM / SIGINT seen: every carrier reads lost from then on.
  bool hung_up() const;

  // How long a prompt waits for a key before the call ends (0: for ever).
  std::chrono::minutes idle_limit() const { return idle_limit_; }
  void set_idle_limit(std::chrono::minutes limit) { idle_limit_ = limit; }
  // The clock that idle time is measured on; tests may put in their own.
  using IdleClock = std::function<std::chrono::steady_clock::time_point()>;
  std::chrono::steady_clock::time_point now() const { return clock_(); }
  void set_clock(IdleClock clock) { clock_ = std::move(clock); }
  // The caller has been idle too long: from now on every carrier reads lost
  // and no wait blocks, as after a hang-up.
  void end_idle_call();
  bool idle_call_ended() const { return idle_call_ended_; }

  // False when no local key can ever come (no console, or its terminal gone).
  bool keyboard_present() const;

  // Flushes and gives every terminal back (the end of the process).
  // Idempotent; the destructor calls it.
  void shut_down();

 private:
  // poll() on the console, the line's descriptor (-1: none) and the
  // hang-up pipe, up to the timeout.
  void wait_on(int line_fd, int timeout_ms);
  void open_ports(const std::array<std::string, 4>& com_lines);
  void drop_until_quiet(Uart& uart);
  CommandResult run_on(const ShellCommand& command, CodedLine* relayed_line);

  Uart* com_uart(int number);

  // First of all, before the machine opens anything of its own; while the
  // reservation lives, what it opens lands above the handed descriptors.
  std::optional<GivenDescriptors> given_;
  std::unique_ptr<GivenDescriptors::Reservation> reservation_;
  // The handlers are in place before ncurses looks at them, and go last.
  HangUpWatch hang_up_;
  DriveTable drives_storage_;
  Dos dos_;
  ScreenBuffer screen_;
  PortBus ports_;
  std::unique_ptr<Console> console_;
  std::function<void(int)> function_key_handler_;
  std::array<bool, 4> com_lines_named_{};
  std::array<std::string, 4> com_lines_{};
  bool console_input_lost_ = false;
  bool console_named_ = false;
  bool shut_down_ = false;
  std::chrono::minutes idle_limit_{10};
  IdleClock clock_ = [] { return std::chrono::steady_clock::now(); };
  bool idle_call_ended_ = false;
};

}  // namespace machine
