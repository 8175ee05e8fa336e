#pragma once
// The hang-up signals: SIGHUP, and SIGTERM which a BBS sends when the caller
// has gone, count as a lost carrier instead of ending the process in the
// middle of a write. So does SIGINT: an interrupt from outside ends the call
// the same ordinary way, with every terminal given back.
//
// The handlers only note the signal and write a byte into a pipe, so that a
// poll() waiting for input or for room on a line wakes up. SIGPIPE is
// ignored meanwhile: a write into a closed line fails with EPIPE instead.

#include <memory>

namespace machine {

class HangUpWatch {
 public:
  // Installs the handlers (without SA_RESTART); the previous ones come back
  // on destruction. Throws std::system_error when the pipe cannot be made.
  HangUpWatch();
  ~HangUpWatch();
  HangUpWatch(const HangUpWatch&) = delete;
  HangUpWatch& operator=(const HangUpWatch&) = delete;

  bool hung_up() const;
  // Readable from the first hang-up signal on (never drained).
  int wake_fd() const { return read_fd_; }

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// The wake descriptor of the watch in force, or -1: lets a line stop
// waiting for room to write once the caller has gone.
int hang_up_wake_fd();
// Whether the watch in force has seen a hang-up signal (false without one).
bool hang_up_signalled();

}  // namespace machine
