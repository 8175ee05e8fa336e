#include "machine/line/tcp_keepalive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace machine {
namespace {

// The first probe after a minute of silence, then every 10 s; three
// unanswered probes end the connection. Data the caller never acknowledges
// ends it after the same 90 s.
constexpr int kIdleSeconds = 60;
constexpr int kProbeIntervalSeconds = 10;
constexpr int kProbes = 3;
constexpr unsigned kUnacknowledgedMs = (kIdleSeconds + kProbeIntervalSeconds * kProbes) * 1000;

bool IsTcp(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return false;
  int type = 0;
  socklen_t type_length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_length) == 0 && type == SOCK_STREAM;
}

template <typename Value>
void Set(int fd, int level, int option, Value value) {
  setsockopt(fd, level, option, &value, sizeof value);
}

}  // namespace

void keep_tcp_alive(int fd) {
  if (!IsTcp(fd)) return;
  Set(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
  Set(fd, IPPROTO_TCP, TCP_KEEPIDLE, kIdleSeconds);
  Set(fd, IPPROTO_TCP, TCP_KEEPINTVL, kProbeIntervalSeconds);
  Set(fd, IPPROTO_TCP, TCP_KEEPCNT, kProbes);
  Set(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, kUnacknowledgedMs);
}

}  // namespace machine
