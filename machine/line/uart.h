#pragma once
// An 8250-style UART over a host line: the registers the door reads and
// writes by port I/O.
//
// Receive: the line is read one byte at a time, only when the door looks at
// the line status, so nothing is read ahead of what the door asks for.
// Transmit: bytes written to the holding register are gathered and sent in
// one write when the door next waits, reads input, runs a command or ends
// (flush).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "machine/line/line.h"

namespace machine {

class Uart {
 public:
  static constexpr int kData = 0;
  static constexpr int kLineStatus = 5;
  static constexpr int kModemStatus = 6;
  static constexpr std::uint8_t kDataReady = 0x01;
  static constexpr std::uint8_t kTransmitterEmpty = 0x20;
  static constexpr std::uint8_t kTransmitterIdle = 0x40;
  static constexpr std::uint8_t kCarrierDetect = 0x80;

  explicit Uart(std::unique_ptr<Line> line);

  // Gathered output beyond this goes out at once.
  static constexpr std::size_t kTransmitLimit = 16 * 1024;

  std::uint8_t read(int offset);
  void write(int offset, std::uint8_t value);
  void flush();
  // Forces carrier detect off (a hang-up signal).
  void force_carrier_lost() { hung_up_ = true; }
  Line& line() { return *line_; }

  // For the machine's waits, without touching the registers.
  bool holds_byte() const { return received_.has_value(); }
  bool carrier_present() { return !hung_up_ && line_->carrier(); }

 private:
  std::unique_ptr<Line> line_;
  std::optional<std::uint8_t> received_;
  std::string transmit_;
  std::uint8_t scratch_ = 0;
  bool hung_up_ = false;
  // After a look at the line found nothing, status reads left before the
  // host is asked again; a flush (a wait, the carrier test) ends them.
  int reads_before_looking_ = 0;
};

}  // namespace machine
