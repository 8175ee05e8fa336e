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

// Far below what a key takes to arrive on any line, far above a sent byte.
constexpr auto kLookAgainAfter = std::chrono::microseconds(100);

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
      const auto now = std::chrono::steady_clock::now();
      // (A line without a descriptor costs nothing to ask.)
      const bool looked_just_now = found_nothing_at_ && line_->input_fd() >= 0 &&
                                   now - *found_nothing_at_ < kLookAgainAfter;
      if (!received_ && !hung_up_ && !looked_just_now) {
        const int byte = line_->read_byte();
        if (byte >= 0) {
          received_ = static_cast<std::uint8_t>(byte);
          found_nothing_at_.reset();
        } else {
          found_nothing_at_ = now;
        }
      }
      return static_cast<std::uint8_t>((received_ ? kDataReady : 0) | kTransmitterEmpty |
                                       kTransmitterIdle);
    }
    case kModemStatus:
      // The door tests the carrier on every pass of its key wait: what it
      // drew before goes out now, in one piece.
      flush();
      found_nothing_at_.reset();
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
  if (transmit_.empty()) return;
  // Cleared first: a failing write must not send the same bytes again.
  const std::string bytes = std::move(transmit_);
  transmit_.clear();
  line_->write_all(bytes);
}

}  // namespace machine
