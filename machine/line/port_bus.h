#pragma once
// The PC's I/O ports and BIOS data area as far as the door uses them: the
// serial port table at 0040:0000 and a UART at each standard address that has
// a line. Every register of an address without a UART reads FFh.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "machine/line/uart.h"

namespace machine {

class PortBus {
 public:
  static constexpr std::array<std::uint16_t, 4> kStandardBases{0x3F8, 0x2F8, 0x3E8, 0x2E8};

  // Installs a UART for COM `number` (1..4) at its standard address and
  // enters the address into the BIOS table.
  void attach(int number, std::unique_ptr<Line> line);

  std::uint8_t in(std::uint16_t port);
  void out(std::uint16_t port, std::uint8_t value);
  // A byte of the BIOS data area (physical addresses 400h..), 0 elsewhere.
  std::uint8_t bios_byte(std::uint32_t physical_address) const;

  // The UART whose registers start at `base`, or null.
  Uart* uart_at(std::uint16_t base);
  void flush_all();
  void force_carrier_lost_all();
  void restore_all();
  // Consulted at every port access: once it says the caller hung up, every
  // carrier reads lost.
  void set_hang_up_check(std::function<bool()> check) { hang_up_check_ = std::move(check); }

 private:
  Uart* uart_serving(std::uint16_t port, int& offset);

  std::array<std::unique_ptr<Uart>, 4> uarts_;
  std::array<std::uint16_t, 4> bios_table_{};
  std::function<bool()> hang_up_check_;
};

}  // namespace machine
