#include "term/serial_port.h"

#include <array>
#include <chrono>

#include "machine/le_bytes.h"
#include "machine/uart.h"

namespace term {
namespace {

using machine::Uart;

// DrainRemote's pause between two received bytes: the rest of a key
// sequence that is already on its way arrives well within it.
constexpr int kNextByteWaitMs = 5;
// A caller who never stops sending must not keep the door in DrainRemote.
constexpr auto kDrainTimeLimit = std::chrono::milliseconds(100);
constexpr std::size_t kDrainByteLimit = 4096;

std::uint16_t Register(const Terminal& terminal, int offset) {
  return static_cast<std::uint16_t>(terminal.port_base + offset);
}

std::uint8_t ReadRegister(Terminal& terminal, int offset) {
  return terminal.machine.ports().in(Register(terminal, offset));
}

}  // namespace

std::uint16_t BiosComBase(machine::Machine& machine, int com_number) {
  const std::uint32_t address = 0x400 + static_cast<std::uint32_t>(com_number - 1) * 2;
  const auto& ports = machine.ports();
  const std::array<std::uint8_t, 2> word = {ports.bios_byte(address), ports.bios_byte(address + 1)};
  return machine::get_u16(word, 0);
}

std::int16_t ChoosePortBase(machine::Machine& machine, int com_number) {
  if (com_number < 1 || com_number > 4) return 0;
  std::uint16_t base = BiosComBase(machine, com_number);
  if (base == 0) base = machine::PortBus::kStandardBases[com_number - 1];
  return static_cast<std::int16_t>(base);
}

void SendRemote(Terminal& terminal, std::string_view text) {
  for (const char byte : text) {
    while (!BitIsSet(ReadRegister(terminal, Uart::kLineStatus), 5)) {
    }
    terminal.machine.ports().out(Register(terminal, Uart::kData), static_cast<std::uint8_t>(byte));
  }
}

std::string DrainRemote(Terminal& terminal) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + kDrainTimeLimit;
  while (received.size() < kDrainByteLimit && std::chrono::steady_clock::now() < deadline) {
    if (!ReceiveReady(terminal)) {
      if (terminal.machine.hung_up()) break;
      terminal.machine.wait_for_input(static_cast<std::uint16_t>(terminal.port_base),
                                      kNextByteWaitMs);
      if (!ReceiveReady(terminal)) break;
    }
    received += static_cast<char>(ReadRegister(terminal, Uart::kData));
  }
  return received;
}

bool ReceiveReady(Terminal& terminal) {
  return BitIsSet(ReadRegister(terminal, Uart::kLineStatus), 0);
}

int CarrierPresent(Terminal& terminal) {
  return ReadRegister(terminal, Uart::kModemStatus) & 128;
}

bool BitIsSet(int value, int bit) { return (value & (1 << bit)) > 0; }

bool NoUartAnswers(Terminal& terminal) {
  if (!terminal.remote()) return false;
  return ReadRegister(terminal, Uart::kLineStatus) == 0xFF &&
         ReadRegister(terminal, Uart::kModemStatus) == 0xFF;
}

}  // namespace term
