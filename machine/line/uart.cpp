#include "machine/line/uart.h"

namespace machine {
namespace {

constexpr int kInterruptEnable = 1;
constexpr int kInterruptId = 2;
constexpr int kLineControl = 3;
constexpr int kModemControl = 4;
constexpr int kScratch = 7;

constexpr std::uint8_t kNoInterruptPending = 0x01;
constexpr std::uint8_t kEightDataBits = 0x03;
constexpr std::uint8_t kDtrRtsOut2 = 0x0B;
constexpr std::uint8_t kClearToSend = 0x10;
constexpr std::uint8_t kDataSetReady = 0x20;

// Status reads after a look that found nothing before the line is asked
// again: a sender polls the transmitter once a byte, so a key typed during
// a screen waits for at most this many bytes, and a screen costs a system
// call or two instead of one a byte (nor a clock reading a byte).
constexpr int kReadsBeforeLookingAgain = 256;

}  // namespace

Uart::Uart(std::unique_ptr<Line> line) : line_(std::move(line)) {}

std::uint8_t Uart::read(int offset) {
  switch (offset) {
    case kData: {
      const std::uint8_t byte = received_.value_or(0);
      received_.reset();
      return byte;
    }
    case kInterruptEnable: return 0;
    case kInterruptId: return kNoInterruptPending;
    case kLineControl: return kEightDataBits;
    case kModemControl: return kDtrRtsOut2;
    case kLineStatus: {
      // One byte is taken from the line per look, and only when the
      // holding register is free: the rest stays with the host.
      if (!received_ && !hung_up_) {
        if (reads_before_looking_ > 0) {
          --reads_before_looking_;
        } else if (const int byte = line_->read_byte(); byte >= 0) {
          received_ = static_cast<std::uint8_t>(byte);
        } else if (line_->input_fd() >= 0) {  // (a line without one costs nothing to ask)
          reads_before_looking_ = kReadsBeforeLookingAgain;
        }
      }
      return static_cast<std::uint8_t>((received_ ? kDataReady : 0) | kTransmitterEmpty |
                                       kTransmitterIdle);
    }
    case kModemStatus:
      // The door tests the carrier on every pass of its key wait: what it
      // drew before goes out now, in one piece.
      flush();
      return carrier_present() ? static_cast<std::uint8_t>(kCarrierDetect | kDataSetReady | kClearToSend)
                               : std::uint8_t{0};
    case kScratch: return scratch_;
    default: return 0xFF;
  }
}

void Uart::write(int offset, std::uint8_t value) {
  if (offset == kData) {
    transmit_ += static_cast<char>(value);
    if (transmit_.size() >= kTransmitLimit) flush();
  } else if (offset == kScratch) {
    scratch_ = value;
  }
}

void Uart::flush() {
  // Output is out or the door is about to wait: the next look asks the line.
  reads_before_looking_ = 0;
  if (transmit_.empty()) return;
  // Cleared first: a failing write must not send the same bytes again.
  const std::string bytes = std::move(transmit_);
  transmit_.clear();
  line_->write_all(bytes);
}

}  // namespace machine
