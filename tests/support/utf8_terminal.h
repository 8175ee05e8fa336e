#pragma once
// A program on a UTF-8 terminal: its standard input and output on a pty
// (TERM=xterm-256color, LC_ALL=C.UTF-8), what it shows read through libvterm.
// For full-screen programs that speak UTF-8 rather than the door's CP437.

#include <memory>
#include <string>
#include <string_view>

#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"

namespace quiv_test {

class Utf8Terminal {
 public:
  // options.line is set to kStdio and the terminal's size to rows x cols.
  Utf8Terminal(DoorOptions options, int rows, int cols);

  DoorProcess& process() { return *process_; }
  VtermScreen& screen();  // brought up to date

  // Polls until some row shows the text (CP437, as VtermScreen compares), or
  // the deadline passes or the program ends: false then.
  bool wait_for(std::string_view cp437, int timeout_ms = kDefaultTimeoutMs);
  // Until the cell is shown reversed (a bar has moved there).
  bool wait_for_reverse(int row, int col, int timeout_ms = kDefaultTimeoutMs);
  // The row without its trailing blanks.
  std::string row(int row);

  void press(Key key);
  void type(std::string_view bytes);
  // A new window size; the screen starts afresh at that size, so only what
  // the program draws from now on shows.
  void resize(int rows, int cols);

 private:
  void pump();
  std::unique_ptr<DoorProcess> process_;
  std::unique_ptr<VtermScreen> screen_;
  std::size_t fed_ = 0;
};

}  // namespace quiv_test
