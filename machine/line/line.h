#pragma once
// A host line behind a COM port: standard I/O, an inherited descriptor (a
// socket), a terminal device, or the tests' in-memory line.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace machine {

class Line {
 public:
  virtual ~Line() = default;

  // Reads at most one byte without waiting; nullopt-like -1 when none is there.
  virtual int read_byte() = 0;
  // Writes all bytes (retrying short writes); a write to a line whose other
  // end is gone is dropped silently, as output into a lost carrier is.
  virtual void write_all(std::string_view bytes) = 0;
  // True while the modem reports carrier (DCD) or, without modem lines,
  // while the other end is open.
  virtual bool carrier() = 0;
  // A descriptor to poll for input (or -1).
  virtual int input_fd() const = 0;
  // Bytes already taken off the descriptor and waiting for read_byte().
  virtual bool holds_input() const { return false; }
  // Puts back whatever the line changed (terminal modes); idempotent.
  virtual void restore() = 0;
};

// "stdio", "fd:N" or a terminal device path, with options after commas
// ("telnet", "utf8"). Throws std::invalid_argument
// with a message for the sysop when the value cannot be used.
std::unique_ptr<Line> open_line(const std::string& setting);

// For tests: bytes pushed by the test, bytes written kept for inspection.
class MemoryLine : public Line {
 public:
  void push_input(std::string_view bytes) { input_.insert(input_.end(), bytes.begin(), bytes.end()); }
  void drop_carrier() { carrier_ = false; }
  int read_byte() override;
  void write_all(std::string_view bytes) override {
    output += bytes;
    ++writes;
  }
  bool carrier() override { return carrier_; }
  int input_fd() const override { return -1; }
  void restore() override {}
  std::size_t pending_input() const { return input_.size(); }

  std::string output;
  int writes = 0;

 private:
  std::deque<char> input_;
  bool carrier_ = true;
};

}  // namespace machine
