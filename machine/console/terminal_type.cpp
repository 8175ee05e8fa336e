#include <unistd.h>

#include "machine/console/console.h"

// Alone in its file: term.h defines macros named like ordinary words.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace machine {

bool terminal_type_usable(int fd) {
  int status = 0;
  if (setupterm(nullptr, fd, &status) != OK || status != 1) return false;
  // A terminal that cannot place the cursor cannot show the screen.
  const char* cursor_address_capability = tigetstr(const_cast<char*>("cup"));
  const bool usable = cursor_address_capability != nullptr && cursor_address_capability != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return usable;
}

}  // namespace machine
