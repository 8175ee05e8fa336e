#pragma once
// A QUIV_COMn value: the line ("stdio", "fd:N" or a device path), then its
// options after commas ("fd:3,telnet,utf8").

#include <string>
#include <string_view>

namespace machine {

struct LineSetting {
  std::string line;
  bool telnet = false;  // the line speaks telnet
  bool utf8 = false;    // the caller's terminal reads and sends UTF-8

  bool has_options() const { return telnet || utf8; }
};

// Throws std::invalid_argument naming an option it does not know.
LineSetting parse_line_setting(std::string_view value);

}  // namespace machine
