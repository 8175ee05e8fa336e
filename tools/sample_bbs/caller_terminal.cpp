/*
 * Starts a command on a pty of its own and, for a caller at the keyboard, relays between that line
 * and this terminal. StartOnPty makes the line and the child; RunAsCaller then polls both sides,
 * converts output to UTF-8, passes keys on and watches the output for the start of a ZMODEM
 * transfer. A transfer runs inside the loop, so nothing else reads the line meanwhile. Leaving the
 * loop closes the master before the child is waited for, and ExitStatus turns the wait result into
 * one number.
 */
#include "tools/sample_bbs/caller_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "machine/dos/cp437.h"

namespace sample_bbs {
namespace {

// Reads errno itself, so it must be called before another call can overwrite it.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A failed write is dropped silently; in RunAsCaller the end of the line shows up in the read
    // instead.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// This terminal in raw mode for as long as the call lasts.
class RawTerminal {
 public:
  explicit RawTerminal(int fd) : fd_(fd) {
    termios settings{};
    // When input is a pipe or file, saved_ stays empty and both restore and make_raw do nothing.
    if (!isatty(fd) || tcgetattr(fd, &settings) != 0) return;
    saved_ = settings;
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
  }
  ~RawTerminal() { restore(); }
  // Cooked again for a program that uses this terminal itself, and back.
  void restore() {
    if (saved_) tcsetattr(fd_, TCSANOW, &*saved_);
  }
  void make_raw() {
    if (!saved_) return;
    termios settings = *saved_;
    cfmakeraw(&settings);
    tcsetattr(fd_, TCSANOW, &settings);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  int fd_;
  std::optional<termios> saved_;
};

std::string to_utf8(std::string_view cp437) {
  std::string text;
  for (const char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      text.push_back(c);  // controls and ANSI sequences pass as they are
    } else {
      // Each byte converts by itself, so output may be split anywhere: 0xC4 becomes the three
      // bytes of a horizontal box line.
      text += machine::Utf8Encode(machine::Cp437ToUnicode(byte));
    }
  }
  return text;
}

}  // namespace

PtyCall StartOnPty(const std::vector<std::string>& command) {
  if (command.empty()) throw std::invalid_argument("no command to run");
  // Close-on-exec keeps the master out of the command; a copy held there would keep the line open
  // after this side hangs up.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) fail("posix_openpt");
  if (grantpt(master) != 0 || unlockpt(master) != 0) fail("grantpt");
  const std::string slave = ptsname(master);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(master, TIOCSWINSZ, &size);

  // The line is raw before anything can reach it, and stays held here until
  // the command has it open (the exec closes `started`), so that neither an
  // early key is echoed nor the line reads as hung up in between.
  const int held = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (held < 0) fail("open " + slave);
  termios settings{};
  tcgetattr(held, &settings);
  cfmakeraw(&settings);
  tcsetattr(held, TCSANOW, &settings);
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) fail("pipe2");

  std::vector<char*> argv;
  // The pointers refer to the strings in command, and the array is built before the fork so the
  // child has it ready.
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // A new session is required before the pty can become the controlling terminal, and it gives
    // the child a process group numbered like its pid.
    setsid();
    const int fd = open(slave.c_str(), O_RDWR);
    if (fd < 0) _exit(127);
    ioctl(fd, TIOCSCTTY, 0);
    dup2(fd, 0);
    dup2(fd, 1);
    if (fd > 1) close(fd);
    execvp(argv[0], argv.data());
    const char* reason = std::strerror(errno);
    // Descriptor 2 was not redirected, so this goes to the standard error of the starting program,
    // not onto the line.
    write_all(2, std::string(argv[0]) + ": " + reason + "\r\n");
    _exit(127);
  }
  // While this copy stayed open, the read below would never see the end of the pipe.
  close(started[1]);
  char ignored;
  // Returns 0 once the exec closes the child's end, and also when the child exits before that.
  while (read(started[0], &ignored, 1) < 0 && errno == EINTR) {
  }
  close(started[0]);
  close(held);
  return {master, pid};
}

int ExitStatus(int wait_status) {
  // Signal 9, for example, gives 137.
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 1;
}

int RunAsCaller(const std::vector<std::string>& command, const CallerTransfers& transfers) {
  const auto [master, pid] = StartOnPty(command);
  {
    // The enclosing block ends before waitpid, so the terminal is back to its old settings while
    // the command finishes.
    RawTerminal raw(0);
    ZmodemWatch watch;
    bool keyboard_open = true;
    while (true) {
      // poll ignores a negative descriptor, which takes a closed keyboard out of the wait.
      pollfd fds[2] = {{master, POLLIN, 0}, {keyboard_open ? 0 : -1, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // Any event leads to the read, a hang-up included, because the read is what reports the end.
      if (fds[0].revents != 0) {
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // every holder of the line has gone
        const std::string_view bytes(buffer, static_cast<std::size_t>(n));
        write_all(1, to_utf8(bytes));
        const ZmodemStart start = transfers.directory.empty() ? ZmodemStart::kNone : watch.feed(bytes);
        if (start == ZmodemStart::kSender) {
          const auto packet = ReceiveOnLine(master, transfers.directory);
          if (!packet.empty() && !transfers.reader.empty()) {
            // The reader uses this terminal itself and needs the normal settings until it returns.
            raw.restore();
            RunReader(transfers.reader, packet);
            raw.make_raw();
          }
        } else if (start == ZmodemStart::kReceiver) {
          SendTagFilesOnLine(master, transfers.directory);
        }
      }
      if (fds[1].revents != 0) {
        char buffer[256];
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          // The end of the input does not hang up; the command runs on and its output is still
          // shown.
          keyboard_open = false;
          continue;
        }
        const std::string_view keys(buffer, static_cast<std::size_t>(n));
        const auto hang_up = keys.find(kHangUpKey);
        // Keys typed before Ctrl-] are still sent and those after it dropped. Without one, npos
        // makes substr take them all.
        write_all(master, keys.substr(0, hang_up));
        if (hang_up != std::string_view::npos) break;
      }
    }
    close(master);  // the hang-up, if the command still runs
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ExitStatus(status);
}

}  // namespace sample_bbs
