#pragma once
// A pseudo-terminal pair for a test: the test keeps the master side, the door
// (or a console program) opens the slave by its path.
//
// The test also keeps one slave descriptor open for the pair's lifetime, so
// that the master never reads "hung up" before the door has opened the slave
// or after it has exited; closing the master is the hang-up the door sees.

#include <string>
#include <string_view>

namespace quiv_test {

class Pty {
 public:
  // Opens a master (posix_openpt O_RDWR | O_NOCTTY), grants and unlocks its
  // slave, and sets the window to 80 x 25. Throws std::runtime_error.
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& slave_path() const { return slave_path_; }  // "/dev/pts/N"
  int master_fd() const { return master_fd_; }                      // -1 once closed
  bool master_open() const { return master_fd_ >= 0; }

  // A new descriptor on the slave (O_RDWR | O_NOCTTY unless `flags` say
  // otherwise); the caller owns and closes it.
  int open_slave(int flags = -1) const;

  // The slave's terminal settings: raw (no echo, no line editing, no output
  // processing, 8-bit clean) or the system's cooked default left alone.
  void set_raw();
  void set_window_size(int rows, int cols);

  // Writes every byte to the master (what the far side "types").
  void write(std::string_view bytes);
  // Everything readable from the master within `timeout_ms` (waits for the
  // first byte only, then takes what is there). "" when nothing came.
  std::string read_available(int timeout_ms);

  // The hang-up: closes the master and the test's own slave descriptor.
  void close_master();

 private:
  int master_fd_ = -1;
  int held_slave_fd_ = -1;
  std::string slave_path_;
};

}  // namespace quiv_test
