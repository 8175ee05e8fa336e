#pragma once
// A line on host descriptors: standard input and output, an inherited
// descriptor, or a terminal device the machine opened itself.
//
// Reads take one byte when one is waiting and never wait. Writes wait for
// room (poll) but give up when no byte moves for a long time or the caller
// has hung up. The carrier is the modem's DCD where the device has modem
// lines; otherwise it is "the other end is still open": end of file, a
// hang-up or an error on the descriptors drops it for good.

#include <string>

#include "machine/line/line.h"
#include "machine/line/terminal_mode.h"

namespace machine {

class HostLine : public Line {
 public:
  // `owned` descriptors are closed at the end. A terminal on `in_fd` is put
  // in raw mode when `raw_terminal` is set.
  HostLine(int in_fd, int out_fd, bool owned, bool raw_terminal);
  ~HostLine() override;
  HostLine(const HostLine&) = delete;
  HostLine& operator=(const HostLine&) = delete;

  int read_byte() override;
  // Up to `size` bytes that are already waiting, without waiting: the count,
  // 0 when none is there (or the line is lost).
  std::size_t read_waiting(char* buffer, std::size_t size);
  void write_all(std::string_view bytes) override;
  bool carrier() override;
  int input_fd() const override { return in_fd_; }
  int output_fd() const { return out_fd_; }
  bool lost() const { return lost_; }
  void set_lost() { lost_ = true; }
  void restore() override { mode_.restore(); }

 private:
  bool wait_for_room();
  bool other_end_gone(int fd, short events);

  int in_fd_;
  int out_fd_;
  bool owned_;
  bool out_is_socket_ = false;
  bool modem_lines_ = false;
  bool lost_ = false;
  TerminalMode mode_;
};

}  // namespace machine
