#pragma once
// The built door on a pseudo-terminal, started the way a BBS starts it, for
// the benchmarks: a sample BBS in a temporary directory, the caller's line a
// pty (QUIV_COM1), the console off or on a second pty.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample_bbs/sample_bbs.h"

namespace bench {

using Clock = std::chrono::steady_clock;

struct PtyPair {
  PtyPair() {
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    winsize w{};
    w.ws_row = 25;
    w.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &w);
  }
  ~PtyPair() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  int master = -1;
  int slave = -1;
  char name[256] = {};
};

class BenchDoor {
 public:
  explicit BenchDoor(bool with_console, const sample_bbs::SampleOptions& options = {}) {
    char pattern[] = "/tmp/quiv-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    bbs_ = sample_bbs::WriteSampleBbs(root_, options);
    if (with_console) console_ = std::make_unique<PtyPair>();

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      setsid();
      for (const auto& [key, value] : bbs_.environment) setenv(key.c_str(), value.c_str(), 1);
      setenv("QUIV_COM1", line_.name, 1);
      setenv("QUIV_CONSOLE", console_ ? console_->name : "none", 1);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      if (chdir(bbs_.cwd.c_str()) != 0) _exit(127);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      std::vector<std::string> args{QUIV_DOOR_BINARY};
      args.insert(args.end(), bbs_.door_args.begin(), bbs_.door_args.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }

  ~BenchDoor() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  pid_t pid() const { return pid_; }
  const sample_bbs::SampleBbs& bbs() const { return bbs_; }

  void send(std::string_view bytes) {
    if (write(line_.master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("write to the caller's line");
    }
  }

  // Reads the caller's line until `marker` has arrived after the bytes read
  // so far were forgotten; returns the time it arrived, or nothing on timeout.
  // `first`, when given, is when the first byte after the call arrived.
  bool wait_for(std::string_view marker, int timeout_ms, Clock::time_point* arrival = nullptr,
                int* reads = nullptr, Clock::time_point* first = nullptr) {
    bool any = !received_.empty();
    if (any && first) *first = Clock::now();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (received_.find(marker) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fds[2] = {{line_.master, POLLIN, 0}, {console_ ? console_->master : -1, POLLIN, 0}};
      if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
      if (console_ && (fds[1].revents & POLLIN)) {
        char sink[4096];
        (void)!read(console_->master, sink, sizeof sink);
      }
      if (fds[0].revents & POLLIN) {
        char buffer[4096];
        const ssize_t n = read(line_.master, buffer, sizeof buffer);
        if (n > 0) {
          if (!any && first) *first = Clock::now();
          any = true;
          received_.append(buffer, static_cast<std::size_t>(n));
          if (reads) ++*reads;
        }
      }
    }
    if (arrival) *arrival = Clock::now();
    received_.clear();
    return true;
  }

  // What arrived since the last marker, for a failure's message.
  const std::string& pending() const { return received_; }

  // Drains the console pty so that the door never blocks writing to it.
  void drain_console() {
    if (!console_) return;
    char sink[4096];
    for (;;) {
      pollfd fd{console_->master, POLLIN, 0};
      if (poll(&fd, 1, 0) <= 0) break;
      if (read(console_->master, sink, sizeof sink) <= 0) break;
    }
  }

  // Ends the call with "Q" at the main menu and returns the processor time
  // (user + system) the door used over its whole life, from wait4's rusage;
  // a negative value when it did not end.
  double quit_and_cpu_seconds() {
    send("q");
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    rusage usage{};
    int status = 0;
    while (wait4(pid_, &status, WNOHANG, &usage) == 0) {
      if (Clock::now() > deadline) return -1;
      drain_console();
      usleep(10000);
    }
    pid_ = -1;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }

 private:
  std::filesystem::path root_;
  sample_bbs::SampleBbs bbs_;
  PtyPair line_;
  std::unique_ptr<PtyPair> console_;
  pid_t pid_ = -1;
  std::string received_;
};

// The last item of the main menu: the cursor put on the box's lower left corner.
inline constexpr std::string_view kMenuDrawn = "\x1b[15;26H\x1b[0;30;40m";

}  // namespace bench
