#pragma once
// Where the local screen and keyboard live: a terminal (ncurses), or nowhere.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "machine/console/screen_buffer.h"

namespace machine {

// A key from the local keyboard, as the PC delivers it: `chars` is one ASCII
// character (Enter 13, Backspace 8, Esc 27) or NUL + scan code for an
// extended key (up NUL "H", down NUL "P", left NUL "K", right NUL "M");
// function_key is 1..12 for F1..F12 (chars then empty).
struct PcKey {
  std::string chars;
  int function_key = 0;
};

// One line on standard error, whole, retried on EINTR; errors ignored.
void write_error_line(std::string_view line);

class Console {
 public:
  virtual ~Console() = default;

  // Shows the buffer (only what changed since the last call).
  virtual void show(const ScreenBuffer& screen) = 0;
  // One key if one is waiting; never blocks.
  virtual std::optional<PcKey> read_key() = 0;
  // A descriptor that becomes readable when a key may be waiting, or -1.
  virtual int input_fd() const = 0;
  // False for a console that never has keys. A console with keys but no
  // descriptor (a test's) keeps them in memory: nobody waits for it.
  virtual bool has_keyboard() const { return true; }
  virtual void beep() = 0;
  // Hands the terminal back while a command runs, and takes it again.
  virtual void suspend() = 0;
  virtual void resume(const ScreenBuffer& screen) = 0;
  // A start-up stop's or the error exit's line: printed on the screen by the
  // door; a console that shows nothing also writes it to standard error.
  virtual void report_line(std::string_view line) = 0;
  // A line of ours saying in words why the door stops, for the sysop's
  // standard error and never the screen; a console on a terminal holds it
  // until the terminal is given back.
  virtual void report_cause(std::string_view line) { write_error_line(line); }
  // Gives the terminal back for good (idempotent).
  virtual void close() = 0;
};

// Shows nothing, reads no keys.
std::unique_ptr<Console> make_null_console();
// ncurses on the controlling terminal ("tty") or on a terminal device path.
// Throws std::invalid_argument when the terminal cannot be opened.
std::unique_ptr<Console> make_terminal_console(const std::string& device);
// Whether the terminal type in TERM is one ncurses can draw the screen on
// (the terminal itself on `fd`).
bool terminal_type_usable(int fd);

// For tests: keys pushed by the test, screen kept in memory only.
class MemoryConsole : public Console {
 public:
  void push_key(PcKey key);
  void push_text(std::string_view text);  // one key per character
  void show(const ScreenBuffer&) override {}
  std::optional<PcKey> read_key() override;
  int input_fd() const override { return -1; }
  void beep() override { ++beeps; }
  void suspend() override {}
  void resume(const ScreenBuffer&) override {}
  void report_line(std::string_view line) override { reported += std::string(line) + "\n"; }
  void report_cause(std::string_view line) override { causes += std::string(line) + "\n"; }
  void close() override {}

  int beeps = 0;
  std::string reported;
  std::string causes;

 private:
  std::deque<PcKey> keys_;
};

}  // namespace machine
