#pragma once
// The PC and DOS that the door runs on, built from host resources.
//
// One Machine per process. It owns the drive table and DOS services, the
// local screen and its console, the COM ports, and the hang-up handling.
// The door reaches the host only through it.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "machine/command.h"
#include "machine/console.h"
#include "machine/dos_files.h"
#include "machine/hang_up.h"
#include "machine/port_bus.h"
#include "machine/screen_buffer.h"

namespace machine {

class CodedLine;

// The settings a host hands the machine (QUIV_DRIVE_*, QUIV_COM*, QUIV_CONSOLE).
struct MachineSettings {
  DriveTable drives;
  std::array<std::string, 4> com_lines;  // "" = no line
  std::string console = "none";          // "none", "tty" or a device path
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
  // consumed). Returns true when a key ended it.
  bool pause_for_key(int ms);

  // Runs a command line through /bin/sh -c in the current directory and waits
  // for it; the console is handed back meanwhile. A hang-up ends it. When a
  // line with options is the door's standard I/O, the command's standard
  // I/O is relayed through it instead.
  CommandResult run_command(const std::string& command_line);
  // A transfer program for the caller on COM `com_port` (0: a local call).
  // On a line with options it runs on pipes relayed through the line's
  // codec. Afterwards the line must have been quiet for half a second (3 s
  // at most): the caller's transfer program is still finishing, and what it
  // sends meanwhile is dropped.
  CommandResult run_transfer(const std::string& command_line, int com_port);

  // The local bell.
  void beep();
  // A start-up stop's or the error exit's line, on the screen (and on
  // standard error with no console to show it).
  void report_line(std::string_view line);

  // SIGHUP / SIGTERM / SIGINT seen: every carrier reads lost from then on.
  bool hung_up() const;

  // Flushes and gives every terminal back (the end of the process).
  // Idempotent; the destructor calls it.
  void shut_down();

 private:
  // poll() on the console, the line's descriptor (-1: none) and the
  // hang-up pipe, up to the timeout.
  void wait_on(int line_fd, int timeout_ms);
  void open_ports(const std::array<std::string, 4>& com_lines);
  void drop_until_quiet(Uart& uart);
  CommandResult run_on(const std::string& command_line, CodedLine* relayed_line);

  // First: the handlers are in place before ncurses looks at them, and go last.
  HangUpWatch hang_up_;
  DriveTable drives_storage_;
  Dos dos_;
  ScreenBuffer screen_;
  PortBus ports_;
  std::unique_ptr<Console> console_;
  std::function<void(int)> function_key_handler_;
  bool console_input_lost_ = false;
  bool shut_down_ = false;
};

}  // namespace machine
