#include "machine/line/setting.h"

#include <stdexcept>

namespace machine {

LineSetting parse_line_setting(std::string_view value) {
  LineSetting setting;
  const std::size_t comma = value.find(',');
  setting.line = std::string(value.substr(0, comma));
  std::string_view rest =
      comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
  while (comma != std::string_view::npos) {
    const std::size_t next = rest.find(',');
    const std::string_view option = rest.substr(0, next);
    if (option == "telnet") {
      setting.telnet = true;
    } else if (option == "utf8") {
      setting.utf8 = true;
    } else {
      throw std::invalid_argument("unknown line option \"" + std::string(option) +
                                  "\" (the options are telnet and utf8)");
    }
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  return setting;
}

}  // namespace machine
