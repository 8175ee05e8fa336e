/*
 * Routes port reads and writes to the UART that owns the address, and answers byte reads of the
 * BIOS serial table. in() and out() both go through uart_serving(), which finds the UART and the
 * register offset and also polls the hang-up check. kStandardBases, uarts_ and bios_table_ share
 * one index, the COM number less one.
 */
#include "machine/line/port_bus.h"

#include <stdexcept>

namespace machine {
namespace {

constexpr std::uint32_t kBiosComTable = 0x400;
constexpr int kUartRegisters = 8;

}  // namespace

void PortBus::attach(int number, std::unique_ptr<Line> line) {
  if (number < 1 || number > 4) throw std::invalid_argument("COM port number out of range");
  const auto index = static_cast<std::size_t>(number - 1);
  // Attaching a number again destroys its earlier UART, so pointers from uart_at() to that one
  // dangle.
  uarts_[index] = std::make_unique<Uart>(std::move(line));
  bios_table_[index] = kStandardBases[index];
}

Uart* PortBus::uart_serving(std::uint16_t port, int& offset) {
  // Before the lookup, so the access that notices the hang-up already reads the carrier as lost.
  if (hang_up_check_ && hang_up_check_()) force_carrier_lost_all();
  for (std::size_t i = 0; i < uarts_.size(); ++i) {
    if (uarts_[i] && port >= kStandardBases[i] && port < kStandardBases[i] + kUartRegisters) {
      // With COM2 attached, port 2FDh gives 2FDh - 2F8h = 5, the line status register.
      offset = port - kStandardBases[i];
      return uarts_[i].get();
    }
  }
  return nullptr;
}

std::uint8_t PortBus::in(std::uint16_t port) {
  int offset = 0;
  Uart* uart = uart_serving(port, offset);
  return uart != nullptr ? uart->read(offset) : std::uint8_t{0xFF};
}

void PortBus::out(std::uint16_t port, std::uint8_t value) {
  int offset = 0;
  if (Uart* uart = uart_serving(port, offset)) uart->write(offset, value);
}

std::uint8_t PortBus::bios_byte(std::uint32_t physical_address) const {
  // Four two-byte entries: 400h to 407h.
  if (physical_address < kBiosComTable || physical_address >= kBiosComTable + 2 * bios_table_.size()) {
    return 0;
  }
  const std::uint32_t offset = physical_address - kBiosComTable;
  const std::uint16_t word = bios_table_[offset / 2];
  // Low byte first: for COM2 at 2F8h, address 402h reads F8h and 403h reads 02h.
  return static_cast<std::uint8_t>(offset % 2 == 0 ? word & 0xFF : word >> 8);
}

Uart* PortBus::uart_at(std::uint16_t base) {
  for (std::size_t i = 0; i < uarts_.size(); ++i) {
    if (uarts_[i] && kStandardBases[i] == base) return uarts_[i].get();
  }
  return nullptr;
}

void PortBus::flush_all() {
  for (auto& uart : uarts_) {
    if (uart) uart->flush();
  }
}

void PortBus::force_carrier_lost_all() {
  for (auto& uart : uarts_) {
    if (uart) uart->force_carrier_lost();
  }
}

void PortBus::restore_all() {
  // Backwards: ports sharing one terminal (stdio) each saw the settings the
  // port before had left, so the first port's are the original ones.
  for (auto it = uarts_.rbegin(); it != uarts_.rend(); ++it) {
    if (*it) (*it)->line().restore();
  }
}

}  // namespace machine
