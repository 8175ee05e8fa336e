#pragma once
// A QUIV_COMn value: the line ("stdio", "fd:N", "connect:HOST:PORT", "door32"
// or a device path), then its options after commas ("fd:3,telnet,utf8").

#include <string>
#include <string_view>

namespace machine {

// The caller's line the BBS names in DOOR32.SYS, put in place at start-up.
inline constexpr std::string_view kDoor32Line = "door32";
inline constexpr std::string_view kConnectPrefix = "connect:";

struct LineSetting {
  std::string line;
  bool telnet = false;  // the line speaks telnet
  bool utf8 = false;    // the caller's terminal reads and sends UTF-8
  bool cp437 = false;   // it shows code page 437: never asked
  bool detect = false;  // ask the terminal at start whether it is UTF-8

  bool connects() const { return line.compare(0, kConnectPrefix.size(), kConnectPrefix) == 0; }
  // A modern terminal is likely behind telnet and a BBS's door server, so
  // those lines ask unless the sysop has said which it is.
  bool asks_terminal() const { return !utf8 && !cp437 && (detect || telnet || connects()); }
  // A line whose bytes pass a codec, and whose commands run relayed. A
  // connection of the door's own is one always: no command could reach it.
  bool has_options() const { return telnet || utf8 || asks_terminal() || connects(); }
};

// Throws std::invalid_argument naming an option it does not know.
LineSetting parse_line_setting(std::string_view value);

// "connect:HOST:PORT" split; throws std::invalid_argument when it is not
// that form (the port a number from 1 to 65535).
struct ConnectAddress {
  std::string host;
  std::string port;
};
ConnectAddress parse_connect_address(std::string_view line);

}  // namespace machine
