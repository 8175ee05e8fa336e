#pragma once
// A host line with options: every byte passes the line's codec (telnet,
// UTF-8). The door's key waits see only whole decoded bytes; what the codec
// holds of an unfinished telnet command or character stays inside it.
//
// Transfers never write to such a line themselves: the relay takes the host
// descriptors and the codec, in transfer mode, while a command runs. A
// terminal line is one of these even without options (its codec changes no
// byte), for its transfers' sake.

#include <memory>
#include <string>

#include "machine/line/codec.h"
#include "machine/line/host_line.h"

namespace machine {

class CodedLine : public Line {
 public:
  // Sends the opening negotiation at once.
  CodedLine(std::unique_ptr<HostLine> host, const LineSetting& setting);

  int read_byte() override;
  void write_all(std::string_view bytes) override;
  bool carrier() override;
  int input_fd() const override { return host_->input_fd(); }
  bool holds_input() const override { return next_ < decoded_.size(); }
  void restore() override { host_->restore(); }

  HostLine& host() { return *host_; }
  // Whether the codec changes bytes (telnet, UTF-8), rather than only
  // relaying a terminal's transfers.
  bool has_options() const { return options_; }
  LineCodec& codec() { return codec_; }
  // Decoded bytes not yet read, handed over (to the relay).
  std::string take_decoded();
  // Whether this line asks the caller's terminal at start (see
  // terminal_probe.h).
  bool asks_terminal() const { return asks_terminal_; }
  // Asks it, waiting up to `wait_ms` for the answers (or until a byte on
  // `wake_fd`), and sets the codec's UTF-8 from them: true for UTF-8. Keys
  // typed meanwhile stay the door's to read.
  bool probe_terminal(int wait_ms, int wake_fd);
  // Wire bytes in; answers to negotiation go straight back out. A client
  // breaking the protocol drops the carrier.
  void take_wire(std::string_view wire, std::string& door_bytes);

 private:
  std::unique_ptr<HostLine> host_;
  LineCodec codec_;
  bool options_;
  std::string decoded_;
  std::size_t next_ = 0;
  bool asks_terminal_ = false;
};

}  // namespace machine
