/*
 * Runs a program in a child process on one end of a socket pair and relays between the other end
 * and the caller's line in a single poll loop. Bytes wait in to_line and to_peer until their side
 * accepts them, passing through the telnet layer if there is one. The loop ends once the child is
 * reaped, its socket is closed and to_line is empty, or at the deadline.
 */
#include "tests/e2e/caller_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>


namespace quiv_test {

namespace fs = std::filesystem;

int RunOnCallerLine(DoorProcess& door, const std::vector<std::string>& argv, const fs::path& cwd,
                    const std::function<bool()>& hang_up_when) {
  const int line = door.caller_fd();
  int pair[2];
  if (line < 0 || argv.empty() || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return -1;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int err = open((cwd / "peer.err").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const pid_t pid = fork();
  if (pid == 0) {
    // The dup2 copies stay open across exec, while the close-on-exec originals vanish.
    dup2(pair[1], 0);
    dup2(pair[1], 1);
    if (err >= 0) dup2(err, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (err >= 0) close(err);
  // Were this copy kept open, reading the peer would never report the end of the program's output.
  close(pair[1]);
  int peer = pair[0];
  TelnetPeer* telnet = door.caller_telnet();  // the program sits behind the caller's telnet layer
  fcntl(peer, F_SETFL, fcntl(peer, F_GETFL) | O_NONBLOCK);
  std::string to_line;
  std::string to_peer;
  int status = -1;
  bool exited = false;
  bool hung_up = false;
  // Moves what one side has into `out`; false once that side is closed.
  auto take = [](int fd, std::string& out) {
    char buffer[4096];
    while (true) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
      } else {
        return n < 0 && (errno == EAGAIN || errno == EINTR);
      }
    }
  };
  // Writes what it can; a side that is gone takes nothing more.
  auto give = [](int fd, std::string& in) {
    while (!in.empty()) {
      const ssize_t n = write(fd, in.data(), in.size());
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      if (n <= 0) {
        in.clear();
        return;
      }
      in.erase(0, static_cast<std::size_t>(n));
    }
  };
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerTimeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // POLLOUT is asked for only while bytes wait; otherwise a writable side would wake poll at
    // once and the loop would spin.
    pollfd fds[2] = {{peer, static_cast<short>(POLLIN | (to_peer.empty() ? 0 : POLLOUT)), 0},
                     {line, static_cast<short>(POLLIN | (to_line.empty() ? 0 : POLLOUT)), 0}};
    if (peer >= 0) {
      poll(fds, 2, 20);
    } else {
      poll(&fds[1], 1, 20);
    }
    if (peer >= 0) {
      std::string from_peer;
      const bool peer_open = take(peer, from_peer);
      to_line += telnet != nullptr ? telnet->encode(from_peer) : from_peer;
      if (!peer_open) {  // the program has ended its side
        close(peer);
        peer = -1;
      } else if (!hung_up) {
        std::string from_line;
        take(line, from_line);
        if (telnet != nullptr) {
          to_peer += telnet->decode(from_line);
          // Decoding may produce telnet replies of its own, which go back to the line.
          to_line += telnet->take_outgoing();
        } else {
          to_peer += from_line;
        }
        give(peer, to_peer);
      }
    }
    give(line, to_line);
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    // An exited program may still have output in the socket or in to_line, so all three conditions
    // must hold.
    if (exited && peer < 0 && to_line.empty()) break;
    if (!hung_up && peer >= 0 && hang_up_when && hang_up_when()) {
      shutdown(peer, SHUT_WR);  // the program reads the end of the line; its last words still go
      hung_up = true;
    }
  }
  if (peer >= 0) close(peer);
  if (!exited) {
    kill(pid, SIGKILL);
    // Reaps the killed child so that no zombie remains.
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quiv_test
