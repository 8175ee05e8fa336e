#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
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

constexpr int kConnectTimeoutMs = 10000;

// Connects without waiting longer than the time-out; the descriptor, or -1
// with `why` set.
int ConnectTo(const addrinfo& address, std::string& why) {
  const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          address.ai_protocol);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
    why = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&p, 1, kConnectTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  int error = 0;
  socklen_t length = sizeof error;
  if (ready <= 0) {
    error = ETIMEDOUT;
  } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    error = errno;
  }
  if (error != 0) {
    why = std::strerror(error);
    ::close(fd);
    return -1;
  }
  // The line's own writes wait for room themselves.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// A TCP connection to a BBS's door server, the caller's line both ways.
std::unique_ptr<HostLine> ConnectedLine(const std::string& setting) {
  const ConnectAddress address = parse_connect_address(setting);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int error = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found); error != 0) {
    throw Unusable(setting, std::string("no such host (") + gai_strerror(error) + ")");
  }
  std::string why = "no address";
  int fd = -1;
  for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) fd = ConnectTo(*a, why);
  freeaddrinfo(found);
  if (fd < 0) throw Unusable(setting, "cannot connect (" + why + ")");
  return std::make_unique<HostLine>(fd, fd, true, false);
}

std::unique_ptr<HostLine> OpenHostLine(const std::string& setting) {
  if (setting.compare(0, kConnectPrefix.size(), kConnectPrefix) == 0) return ConnectedLine(setting);
  if (setting == kDoor32Line) throw Unusable(setting, "the line DOOR32.SYS names, which is not read");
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
