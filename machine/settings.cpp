// The machine's settings from the environment, checked before anything
// opens them, and the choice of the default console.

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/line/setting.h"
#include "machine/machine.h"

namespace machine {
namespace {

std::optional<std::string> Variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The descriptors a line setting stands for, opening a device path for a
// moment (without making it the controlling terminal); closed by the caller
// when `opened` says so.
struct LineDescriptors {
  std::vector<int> fds;
  bool opened = false;
};

LineDescriptors DescriptorsOf(const std::string& setting) {
  LineDescriptors result;
  const std::string line = parse_line_setting(setting).line;
  if (line.empty()) return result;
  if (line == "stdio") {
    result.fds = {STDIN_FILENO, STDOUT_FILENO};
  } else if (line.compare(0, 3, "fd:") == 0) {
    result.fds = {std::atoi(line.c_str() + 3)};
  } else {
    const int fd = ::open(line.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      result.fds = {fd};
      result.opened = true;
    }
  }
  return result;
}

void Release(const LineDescriptors& descriptors) {
  if (!descriptors.opened) return;
  for (const int fd : descriptors.fds) ::close(fd);
}

// /dev/tty's own device number is the same for every process, so the
// controlling terminal is recognised by its session instead.
bool IsControllingTerminal(int fd) {
  if (!isatty(fd)) return false;
  const pid_t session = tcgetsid(fd);
  return session >= 0 && session == getsid(0);
}

// Which COM line, if any, `test` recognises as its own.
template <typename Test>
std::optional<std::size_t> LineMatching(const std::array<std::string, 4>& lines, Test test) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineDescriptors descriptors = DescriptorsOf(lines[i]);
    bool match = false;
    for (const int fd : descriptors.fds) match = match || test(fd);
    Release(descriptors);
    if (match) return i;
  }
  return std::nullopt;
}

std::invalid_argument ConsoleError(const std::string& value, const std::string& why) {
  return std::invalid_argument("QUIV_CONSOLE=" + value + ": " + why);
}

std::string ComName(std::size_t index) { return "QUIV_COM" + std::to_string(index + 1); }

// The controlling terminal when there is one and the caller is not on it.
std::string DefaultConsole(const std::array<std::string, 4>& lines) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return "none";
  const bool usable = terminal_type_usable(tty);
  ::close(tty);
  if (!usable || LineMatching(lines, IsControllingTerminal)) return "none";
  return "tty";
}

// An explicit console is taken as the sysop names it, even on the caller's
// terminal (handy for a local call); it only has to be a terminal.
void CheckConsole(const std::string& value) {
  if (value == "none") return;
  if (value == "tty") {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) throw ConsoleError(value, std::string("no controlling terminal (") + std::strerror(errno) + ")");
    ::close(tty);
    return;
  }
  struct stat device {};
  if (value.empty() || stat(value.c_str(), &device) != 0) {
    throw ConsoleError(value, "neither \"tty\" nor \"none\", and no terminal device");
  }
  const int fd = ::open(value.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const bool terminal = fd >= 0 && isatty(fd);
  if (fd >= 0) ::close(fd);
  if (!S_ISCHR(device.st_mode) || !terminal) throw ConsoleError(value, "not a terminal device");
}

// Far beyond any call, and still a wait the clock can count.
constexpr long kLongestIdleMinutes = 99999;

// QUIV_IDLE_MINUTES: a whole number of minutes; nothing when it is not set.
std::optional<std::chrono::minutes> IdleLimit() {
  const std::optional<std::string> value = Variable("QUIV_IDLE_MINUTES");
  if (!value) return std::nullopt;
  long minutes = -1;
  const char* last = value->data() + value->size();
  const auto [end, error] = std::from_chars(value->data(), last, minutes);
  if (value->empty() || error != std::errc() || end != last || minutes < 0 ||
      minutes > kLongestIdleMinutes) {
    throw std::invalid_argument("QUIV_IDLE_MINUTES=" + *value + ": not a whole number of minutes from 0 to " +
                                std::to_string(kLongestIdleMinutes) + " (0: no limit)");
  }
  return std::chrono::minutes(minutes);
}

}  // namespace

MachineSettings settings_from_environment() {
  MachineSettings settings;
  settings.drives = DriveTable::from_environment();

  bool any_line = false;
  for (std::size_t i = 0; i < settings.com_lines.size(); ++i) {
    if (const std::optional<std::string> value = Variable(ComName(i))) {
      any_line = true;
      settings.com_lines[i] = *value;  // "" leaves the port without a line
      settings.com_lines_named[i] = true;
    }
  }
  // No line named at all: the BBS hands the caller over on standard I/O.
  if (!any_line) settings.com_lines.fill("stdio");
  for (std::size_t i = 0; i < settings.com_lines.size(); ++i) {
    try {
      parse_line_setting(settings.com_lines[i]);
    } catch (const std::invalid_argument& failure) {
      throw std::invalid_argument(ComName(i) + "=" + settings.com_lines[i] + ": " + failure.what());
    }
  }

  if (const std::optional<std::string> console = Variable("QUIV_CONSOLE")) {
    CheckConsole(*console);
    settings.console = *console;
    settings.console_named = true;
  } else {
    settings.console = DefaultConsole(settings.com_lines);
  }
  if (const std::optional<std::chrono::minutes> idle_limit = IdleLimit()) settings.idle_limit = *idle_limit;
  return settings;
}

}  // namespace machine
