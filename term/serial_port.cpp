/*
 * Reaches the caller's UART by port reads and writes at offsets from port_base, which
 * ChoosePortBase derives from a COM number. Sending and receiving both poll the line status
 * register, and DrainRemote combines the receive calls with the type-ahead stored in the Terminal.
 */
#include "term/serial_port.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <utility>

#include "machine/host/le_bytes.h"
#include "machine/line/uart.h"
#include "term/caller_keys.h"

namespace term {
namespace {

using machine::Uart;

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
  // Each port has a two-byte entry, low byte first: COM 3 is read from 0x404 and 0x405.
  const std::uint32_t address = 0x400 + static_cast<std::uint32_t>(com_number - 1) * 2;
  const auto& ports = machine.ports();
  const std::array<std::uint8_t, 2> word = {ports.bios_byte(address), ports.bios_byte(address + 1)};
  return machine::get_u16(word, 0);
}

std::int16_t ChoosePortBase(machine::Machine& machine, int com_number) {
  // This check must come first, as the number indexes both the BIOS table and kStandardBases.
  if (com_number < 1 || com_number > 4) return 0;
  std::uint16_t base = BiosComBase(machine, com_number);
  if (base == 0) base = machine::PortBus::kStandardBases[com_number - 1];
  return static_cast<std::int16_t>(base);
}

void SendRemote(Terminal& terminal, std::string_view text) {
  for (const char byte : text) {
    // Bit 5 means the transmit register is empty; a byte written sooner could overwrite the one
    // before it.
    while (!BitIsSet(ReadRegister(terminal, Uart::kLineStatus), 5)) {
    }
    terminal.machine.ports().out(Register(terminal, Uart::kData), static_cast<std::uint8_t>(byte));
  }
}

std::string DrainRemote(Terminal& terminal) {
  using std::chrono::steady_clock;
  // The type-ahead is emptied as it is taken, so its bytes are handed out once and stay ahead of
  // newer ones.
  std::string received = std::exchange(terminal.type_ahead, {});
  const auto give_up = steady_clock::now() + kDrainTimeLimit;
  std::optional<steady_clock::time_point> rest_due;  // of a begun sequence
  while (received.size() < kDrainByteLimit) {
    const auto now = steady_clock::now();
    if (now >= give_up) break;
    if (ReceiveReady(terminal)) {
      received += ReceiveByte(terminal);
      rest_due.reset();
      continue;
    }
    // With no byte ready, waiting makes sense only for an open sequence on a live line. Each byte
    // that arrives clears rest_due, so the next gap gets a full kSequenceWait, still capped by
    // give_up.
    if (!EndsInUnfinishedSequence(received) || terminal.machine.hung_up()) break;
    if (!rest_due) rest_due = now + kSequenceWait;
    if (now >= *rest_due) break;
    // The cast cuts fractions: 0.4 ms left becomes 0, and the added 1 keeps the wait above zero.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(*rest_due, give_up) - now);
    terminal.machine.wait_for_input(static_cast<std::uint16_t>(terminal.port_base),
                                    static_cast<int>(wait.count()) + 1);
  }
  return received;
}

char ReceiveByte(Terminal& terminal) {
  return static_cast<char>(ReadRegister(terminal, Uart::kData));
}

bool ReceiveReady(Terminal& terminal) {
  return BitIsSet(ReadRegister(terminal, Uart::kLineStatus), 0);
}

int CarrierPresent(Terminal& terminal) {
  return ReadRegister(terminal, Uart::kModemStatus) & 128;
}

bool BitIsSet(int value, int bit) { return (value & (1 << bit)) > 0; }

// An absent UART reads FFh, which has the carrier bit set, so CarrierPresent alone would report a
// carrier there.
bool NoUartAnswers(Terminal& terminal) {
  if (!terminal.remote()) return false;
  return ReadRegister(terminal, Uart::kLineStatus) == 0xFF &&
         ReadRegister(terminal, Uart::kModemStatus) == 0xFF;
}

std::uint16_t CallerPortBase(const Terminal& terminal) {
  return terminal.remote() ? static_cast<std::uint16_t>(terminal.port_base) : 0;
}

bool CallerHasGone(Terminal& terminal) {
  if (terminal.remote()) return CarrierPresent(terminal) == 0;
  return terminal.machine.hung_up();
}

}  // namespace term
