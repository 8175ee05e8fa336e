/*
 * Splits a setting at its commas into the line and its option flags, and splits a connect address
 * into host and port. parse_line_setting() calls parse_connect_address() only for its exception:
 * the result is dropped, and the setting keeps the whole line text.
 */
#include "machine/line/setting.h"

#include <charconv>
#include <stdexcept>

namespace machine {

LineSetting parse_line_setting(std::string_view value) {
  LineSetting setting;
  const std::size_t comma = value.find(',');
  setting.line = std::string(value.substr(0, comma));
  std::string_view rest =
      comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
  // Without a comma the loop is skipped. After a trailing comma, as in "fd:3,", the option is
  // empty and is refused as unknown.
  while (comma != std::string_view::npos) {
    const std::size_t next = rest.find(',');
    const std::string_view option = rest.substr(0, next);
    if (option == "telnet") {
      setting.telnet = true;
    } else if (option == "utf8") {
      setting.utf8 = true;
    } else if (option == "cp437") {
      setting.cp437 = true;
    } else if (option == "detect") {
      setting.detect = true;
    } else {
      throw std::invalid_argument("unknown line option \"" + std::string(option) +
                                  "\" (the options are telnet, utf8, cp437 and detect)");
    }
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  if (setting.utf8 && setting.cp437) {
    throw std::invalid_argument("utf8 and cp437 together: the terminal is one or the other");
  }
  if (setting.connects()) parse_connect_address(setting.line);
  return setting;
}

ConnectAddress parse_connect_address(std::string_view line) {
  // The prefix is cut off by length alone, so the caller must have tested for it, as connects()
  // does.
  const std::string_view address = line.substr(kConnectPrefix.size());
  // The port follows the last colon, so a bracketed IPv6 address may hold colons.
  const std::size_t colon = address.rfind(':');
  const auto unusable = [&](const std::string& why) {
    return std::invalid_argument("\"" + std::string(line) + "\": " + why + " (connect:HOST:PORT)");
  };
  if (colon == std::string_view::npos || colon == 0) throw unusable("no host and port");
  std::string host(address.substr(0, colon));
  // "connect:[::1]:23" gives host "::1" and port "23".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string_view port = address.substr(colon + 1);
  int number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // from_chars stops at the first character that is no digit, so the test of the end refuses
  // "23x"; a number too large for int comes back as an error.
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535) {
    throw unusable("the port is no number from 1 to 65535");
  }
  return {host, std::string(port)};
}

}  // namespace machine
