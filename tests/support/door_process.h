#pragma once
// The built door (or any program) run as a child, the way a BBS runs it.
//
// The child gets its own session (setsid), so a hang-up is the real thing:
// closing the caller's pty master sends SIGHUP to the door when the line is
// its controlling terminal, and the door sees end of file either way. The
// caller's line is a pty (QUIV_COM<n> = /dev/pts/N), the door's standard
// input and output on a pty (no QUIV_COM<n> at all: every port is stdio), or
// a socket pair or a TCP connection on 127.0.0.1 (QUIV_COM<n> = fd:N), each
// with line options when a test names them; the caller's side may speak
// telnet and read UTF-8. The console is off (QUIV_CONSOLE=none)
// or a second pty (QUIV_CONSOLE = /dev/pts/M, TERM=xterm-256color, a UTF-8
// locale) read through libvterm. Standard error is captured; so is standard
// output when it is not the caller's line.
//
// The environment is the test's own minus every QUIV_* variable, then the
// line and console settings, then DoorOptions::env (which may override
// them), then DoorOptions::unset removed.
//
// Output is read whenever the test waits or looks (wait_*, the screen
// accessors, caller_bytes), so a door that writes a lot never blocks for
// long. Every wait has a generous deadline and returns false on timeout;
// nothing depends on sleeping. The test process ignores SIGPIPE from the
// first start on, so a child that ended early cannot take it down.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/telnet_peer.h"
#include "tests/support/vterm_screen.h"

namespace quiv_test {

inline constexpr int kDefaultTimeoutMs = 10000;

// The door as built by this tree.
const char* DoorBinary();
// The caller's reader as built by this tree.
const char* ReaderBinary();

// kTcp: a TCP connection on 127.0.0.1, the door's end as fd:N. kConnect:
// the test listens on 127.0.0.1 and the door connects (connect:HOST:PORT),
// as to a BBS's door server.
enum class CallerLine { kPty, kStdio, kSocket, kTcp, kConnect };
enum class ConsoleKind { kNone, kPty };

struct DoorOptions {
  std::vector<std::string> args;                // argv[1..]
  std::map<std::string, std::string> env;       // added last, overriding
  std::vector<std::string> unset;               // removed after that
  std::filesystem::path cwd;                    // empty: the test's own
  CallerLine line = CallerLine::kPty;
  ConsoleKind console = ConsoleKind::kNone;
  int com_port = 1;                             // n of QUIV_COM<n>
  bool raw_caller_line = true;                  // set the line's pty raw first
  // kSocket, kTcp: the descriptor number the door's end gets in the door (-1: any).
  int socket_fd = -1;
  std::string program;                          // empty: the door (tests may run /bin/sh)
  std::string line_options;                     // after the line in QUIV_COM<n>: ",telnet,utf8"
  bool telnet_caller = false;                   // the caller's side speaks telnet (TelnetPeer)
  bool telnet_binary = true;                    // ... and agrees to binary (else NVT rules)
  bool utf8_caller = false;                     // the caller's terminal reads UTF-8
  bool answering_caller = false;                // it answers status queries (cursor reports)
  int caller_rows = 25;                         // the caller pty's window (kPty, kStdio)
  int caller_cols = 80;
};

class DoorProcess {
 public:
  // Starts the child; throws std::runtime_error when it cannot.
  explicit DoorProcess(DoorOptions options);
  // Kills the child's process group if it still runs, and reaps it.
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  pid_t pid() const { return pid_; }
  const DoorOptions& options() const { return options_; }
  // "/dev/pts/N" of the caller's line (kPty, kStdio) or of the console; "" otherwise.
  std::string caller_device() const;
  std::string console_device() const;
  // The test's end of the caller's line (pty master or socket; -1 once hung
  // up), non-blocking, for a program that takes the line over meanwhile,
  // such as the caller's ZMODEM peer. Nothing reads it while the test
  // neither waits nor looks.
  int caller_fd() const;
  // The caller's telnet layer (DoorOptions::telnet_caller), or null: a
  // program on the caller's end speaks through it.
  TelnetPeer* caller_telnet();

  // Screens, brought up to date with what has arrived so far.
  VtermScreen& caller_screen();
  VtermScreen& console_screen();  // throws std::logic_error with no console

  // Raw bytes: everything the door sent on the caller's line / console so far.
  const std::string& caller_bytes();
  const std::string& console_bytes();
  // Forgets the bytes so far (the screens keep their state), so that a test
  // can check the exact bytes of the next screen.
  void clear_caller_bytes();

  // The caller's terminal takes a new size (kPty, kStdio): the program on it
  // gets SIGWINCH.
  void set_caller_window_size(int rows, int cols);
  // What the caller types / the sysop types. Keys are encoded by that side's
  // terminal in its current modes.
  void send_caller(std::string_view bytes);
  void send_console(std::string_view bytes);
  void send_caller_key(Key key);
  void send_console_key(Key key);

  // Wait for the screen to show a CP437 text somewhere.
  bool wait_caller_text(std::string_view cp437, int timeout_ms = kDefaultTimeoutMs);
  bool wait_console_text(std::string_view cp437, int timeout_ms = kDefaultTimeoutMs);
  // Wait until the predicate holds, reading output meanwhile; it is checked
  // first at once, then after every arrival (and at least every 20 ms).
  bool wait_until(const std::function<bool()>& predicate, int timeout_ms = kDefaultTimeoutMs);
  // Reads what arrives for up to `timeout_ms` (0: only what is there now).
  void pump(int timeout_ms = 0);

  // The caller goes away: the pty master or the socket end is closed.
  void hang_up();
  // Sends a signal to the child's process group.
  void signal(int signal_number);

  // True while the child has not exited.
  bool running();
  // Waits for the end: the exit status (128 + n when killed by signal n), or
  // -1 on timeout, in which case the child's group is killed.
  int wait_exit(int timeout_ms = kDefaultTimeoutMs);

  const std::string& stderr_text();
  const std::string& stdout_text();  // "" in kStdio (stdout is the caller's line)

 private:
  struct Impl;
  DoorOptions options_;
  pid_t pid_ = -1;
  std::unique_ptr<Impl> impl_;
};

struct RunResult {
  int exit_code = -1;  // as DoorProcess::wait_exit: -1 on timeout
  bool timed_out = false;
  std::string stdout_text;
  std::string stderr_text;
};

// Runs a program to its end with no terminal at all: standard input from
// `stdin_bytes` (then end of file), output captured, its own session, and
// QUIV_CONSOLE=none unless `env` sets it; the environment is built as for
// DoorProcess (no QUIV_COM<n>, so every port is stdio). For start-up stops.
RunResult run_door(const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env,
                   const std::filesystem::path& cwd = {},
                   int timeout_ms = kDefaultTimeoutMs,
                   const std::string& stdin_bytes = {},
                   const std::string& program = {});

}  // namespace quiv_test
