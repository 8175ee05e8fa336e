#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "machine/line/coded_line.h"
#include "machine/line/host_line.h"
#include "machine/line/line.h"
#include "machine/line/setting.h"

namespace machine {
namespace {

std::invalid_argument Unusable(const std::string& setting, const std::string& why) {
  return std::invalid_argument("\"" + setting + "\": " + why);
}

// "fd:N" -> N, or -1 when the text is no descriptor number.
int DescriptorNumber(const std::string& setting) {
  constexpr std::string_view kPrefix = "fd:";
  if (setting.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  const char* first = setting.data() + kPrefix.size();
  const char* last = setting.data() + setting.size();
  int number = -1;
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last || first == last || number < 0) return -1;
  return number;
}

std::unique_ptr<HostLine> OpenHostLine(const std::string& setting) {
  if (setting == "stdio") {
    // The caller's terminal, if standard input is one, goes raw like a
    // device line; a pipe or socket is used as it is.
    return std::make_unique<HostLine>(STDIN_FILENO, STDOUT_FILENO, false, true);
  }
  if (setting.compare(0, 3, "fd:") == 0) {
    const int fd = DescriptorNumber(setting);
    if (fd < 0) throw Unusable(setting, "not a descriptor number");
    if (fcntl(fd, F_GETFD) < 0) throw Unusable(setting, "descriptor " + std::to_string(fd) + " is not open");
    return std::make_unique<HostLine>(fd, fd, false, true);
  }
  if (setting.empty()) throw Unusable(setting, "empty");
  // O_NONBLOCK: a serial port without carrier must not block the open.
  int fd;
  do {
    fd = ::open(setting.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    throw Unusable(setting, std::string("neither \"stdio\" nor \"fd:N\", and no terminal device that can be opened (") +
                                std::strerror(errno) + ")");
  }
  if (!isatty(fd)) {
    ::close(fd);
    throw Unusable(setting, "not a terminal device");
  }
  return std::make_unique<HostLine>(fd, fd, true, true);
}

}  // namespace

std::unique_ptr<Line> open_line(const std::string& value) {
  const LineSetting setting = parse_line_setting(value);
  std::unique_ptr<HostLine> line = OpenHostLine(setting.line);
  // A terminal goes through a codec even without options: its transfers are
  // then relayed, so that nothing a transfer program does to its own
  // terminal (a flush as it exits) can throw away bytes for the caller.
  if (!setting.has_options() && !isatty(line->input_fd())) return line;
  return std::make_unique<CodedLine>(std::move(line), setting);
}

}  // namespace machine
