/*
 * Switches a terminal to raw mode and back; applied_ tells whether original_ still has to be put
 * back.
 */
#include "machine/line/terminal_mode.h"

#include <unistd.h>

#include <cerrno>

namespace machine {

bool TerminalMode::apply_raw(int fd) {
  // Undone first: otherwise a second call on the same terminal would save the raw settings as the
  // original ones.
  restore();
  if (!isatty(fd) || tcgetattr(fd, &original_) != 0) return false;
  raw_ = original_;
  // cfmakeraw leaves the speed alone; the door never programs the line.
  cfmakeraw(&raw_);
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  int result;
  do {
    result = tcsetattr(fd, TCSANOW, &raw_);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return false;
  fd_ = fd;
  applied_ = true;
  return true;
}

void TerminalMode::restore() {
  if (!applied_) return;
  applied_ = false;
  int result;
  do {
    result = tcsetattr(fd_, TCSANOW, &original_);
  } while (result != 0 && errno == EINTR);
}

}  // namespace machine
