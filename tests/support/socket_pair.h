#pragma once
// A connected pair of stream sockets: the door's end (handed over as
// "fd:N") and the caller's end, whose closing is the hang-up.

#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace quiv_test {

struct SocketPair {
  SocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
    door = fds[0];
    caller = fds[1];
  }
  ~SocketPair() {
    close(door);
    if (caller >= 0) close(caller);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  void hang_up() {
    close(caller);
    caller = -1;
  }
  std::string setting() const { return "fd:" + std::to_string(door); }
  int door;
  int caller;
};

}  // namespace quiv_test
