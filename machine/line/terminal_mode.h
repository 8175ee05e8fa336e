#pragma once
// A terminal put in raw mode for the door and put back afterwards: the
// original settings are kept as found, the raw ones derived from them with
// the speed unchanged, and restore() applies the original again (once).

#include <termios.h>

namespace machine {

class TerminalMode {
 public:
  TerminalMode() = default;
  ~TerminalMode() { restore(); }
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  // False (and nothing changed) when `fd` is not a terminal.
  bool apply_raw(int fd);
  void restore();
  bool applied() const { return applied_; }

 private:
  int fd_ = -1;
  termios original_{};
  termios raw_{};
  bool applied_ = false;
};

}  // namespace machine
