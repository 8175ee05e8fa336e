#include "machine/process/command_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <system_error>

#include "machine/host/descriptor_flag.h"
#include "machine/host/signal_ignored.h"
#include "machine/line/hang_up.h"

namespace machine {
namespace {

constexpr std::size_t kChunk = 256 * 1024;
// How long the program's output may wait for room on the line before the
// caller counts as gone, as for the door's own writes.
constexpr int kStallLimitMs = 10000;

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point due) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) + 1 : 0;
}

class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
      throw std::system_error(errno, std::generic_category(), "pipe2");
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void close_read() {
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
  int read_end = -1;
  int write_end = -1;
};

class TransferMode {
 public:
  explicit TransferMode(LineCodec& codec) : codec_(codec) { codec_.set_transfer_mode(true); }
  ~TransferMode() { codec_.set_transfer_mode(false); }
  TransferMode(const TransferMode&) = delete;
  TransferMode& operator=(const TransferMode&) = delete;

 private:
  LineCodec& codec_;
};

bool IsControllingTerminal(int fd) {
  if (!isatty(fd)) return false;
  const pid_t session = tcgetsid(fd);
  return session >= 0 && session == getsid(0);
}

// Bytes waiting to go out on one descriptor.
struct Outgoing {
  std::string bytes;
  std::size_t sent = 0;
  bool empty() const { return sent >= bytes.size(); }
  // False when the other end is gone.
  bool write_to(int fd) {
    const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      if (empty()) {
        bytes.clear();
        sent = 0;
      }
      return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
};

enum class ReadOutcome { kData, kNothing, kEnd };

ReadOutcome ReadChunk(int fd, char* buffer, std::size_t& count) {
  const ssize_t n = ::read(fd, buffer, kChunk);
  if (n > 0) {
    count = static_cast<std::size_t>(n);
    return ReadOutcome::kData;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    return ReadOutcome::kNothing;
  return ReadOutcome::kEnd;
}

// tcdrain() without a time limit would hold the door on a line that stopped
// taking bytes (flow control): the queue is watched instead.
void DrainTerminal(int fd) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStallLimitMs);
  int queued = 0;
  while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && !hang_up_signalled() &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

CommandResult relay_command(const ShellCommand& shell_command, CodedLine& line) {
  // A transfer on a dead line is none.
  if (hang_up_signalled() || !line.carrier()) return CommandResult{-1, true};
  const int line_in = line.host().input_fd();
  const int line_out = line.host().output_fd();
  // A program that ends before it has read everything, or a line that has
  // gone: the write fails with EPIPE instead of ending the door.
  const SignalIgnored broken_pipes_ignored(SIGPIPE);
  const TransferMode transfer_mode(line.codec());
  // The program must not hold the caller's socket: a copy left running would
  // keep the connection open after the door has gone.
  const auto line_in_kept =
      ScopedDescriptorFlag::close_on_exec(line_in > STDERR_FILENO ? line_in : -1);
  const auto line_out_kept =
      ScopedDescriptorFlag::close_on_exec(line_out > STDERR_FILENO ? line_out : -1);
  Pipe to_command;
  Pipe from_command;
  // A line that is the door's controlling terminal stays the door's to read.
  CommandProcess command(shell_command, to_command.read_end, from_command.write_end,
                         !IsControllingTerminal(line_in));
  to_command.close_read();
  from_command.close_write();
  // The line's descriptors may be shared with the BBS: non-blocking only
  // while the relay runs.
  const auto line_in_mode = ScopedDescriptorFlag::non_blocking(line_in);
  const auto line_out_mode = ScopedDescriptorFlag::non_blocking(line_out);
  // The door's ends of the pipes are its own (the program's stay blocking).
  fcntl(to_command.write_end, F_SETFL, O_NONBLOCK);
  fcntl(from_command.read_end, F_SETFL, O_NONBLOCK);

  Outgoing to_caller;
  Outgoing to_program;
  to_program.bytes = line.take_decoded();  // what the caller sent before it started
  std::string chunk(kChunk, '\0');
  bool exited = false;
  bool caller_gone = false;
  Clock::time_point caller_stall_due = Clock::now();  // while bytes wait for the caller
  while (!caller_gone) {
    if (!exited && command.reap()) exited = true;
    // Once the program has ended, what it wrote is sent and the relay ends.
    if (exited && from_command.read_end < 0 && to_caller.empty()) break;
    const int stall_left = to_caller.empty() ? -1 : MillisecondsLeft(caller_stall_due);
    if (stall_left == 0) {  // the caller took nothing for the whole stall limit
      caller_gone = true;
      break;
    }
    enum { kLineIn, kLineOut, kCommandIn, kCommandOut, kExit, kWake, kCount };
    pollfd fds[kCount] = {
        {to_program.empty() ? line_in : -1, POLLIN, 0},
        {to_caller.empty() ? -1 : line_out, POLLOUT, 0},
        {to_program.empty() ? -1 : to_command.write_end, POLLOUT, 0},
        {to_caller.empty() ? from_command.read_end : -1, POLLIN, 0},
        {exited ? -1 : command.exit_fd(), POLLIN, 0},
        {hang_up_wake_fd(), POLLIN, 0},
    };
    const bool without_exit_fd = !exited && command.exit_fd() < 0;
    // After the end only what is already in the pipe is taken.
    const int timeout = exited            ? (to_caller.empty() ? 0 : stall_left)
                        : without_exit_fd ? (stall_left < 0 ? 100 : std::min(stall_left, 100))
                                          : stall_left;
    const int ready = poll(fds, kCount, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (fds[kWake].revents & POLLIN) {
      caller_gone = true;
      break;
    }
    if (exited && ready == 0 && to_caller.empty()) {
      from_command.close_read();
      continue;
    }
    std::size_t count = 0;
    if (fds[kLineIn].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ReadOutcome outcome = ReadChunk(line_in, chunk.data(), count);
      if (outcome == ReadOutcome::kEnd) {
        caller_gone = true;
        break;
      }
      if (outcome == ReadOutcome::kData) {
        line.take_wire({chunk.data(), count}, to_program.bytes);
        if (line.host().lost()) caller_gone = true;
      }
    }
    if (fds[kCommandOut].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ReadOutcome outcome = ReadChunk(from_command.read_end, chunk.data(), count);
      if (outcome == ReadOutcome::kEnd) from_command.close_read();
      if (outcome == ReadOutcome::kData) {
        to_caller.bytes = line.codec().encode({chunk.data(), count});
        caller_stall_due = Clock::now() + std::chrono::milliseconds(kStallLimitMs);
      }
    }
    if (fds[kLineOut].revents & (POLLOUT | POLLERR | POLLHUP)) {
      const std::size_t left_before = to_caller.bytes.size() - to_caller.sent;
      if (!to_caller.write_to(line_out)) caller_gone = true;
      if (to_caller.bytes.size() - to_caller.sent != left_before)
        caller_stall_due = Clock::now() + std::chrono::milliseconds(kStallLimitMs);
    }
    if ((fds[kCommandIn].revents & (POLLOUT | POLLERR | POLLHUP)) &&
        !to_program.write_to(to_command.write_end)) {
      // The program stopped reading: what the caller sends goes nowhere.
      to_command.close_write();
      to_program = Outgoing{};
    }
    if (to_command.write_end < 0) to_program = Outgoing{};
  }
  to_command.close_write();
  from_command.close_read();
  // A terminal's output queue is the caller's still: the quiet wait after
  // the transfer begins only once it has gone out.
  if (!caller_gone && isatty(line_out)) DrainTerminal(line_out);
  if (caller_gone) {
    line.host().set_lost();
    if (!command.reap()) command.end_group();
  }
  CommandResult result = command.result();
  if (caller_gone) result.hung_up = true;
  return result;
}

}  // namespace machine
