#pragma once
// The caller's serial port: the UART registers read and written by port I/O.

#include <cstdint>
#include <string>
#include <string_view>

#include "term/terminal.h"

namespace term {

// The BIOS table word for COM n (1..4).
std::uint16_t BiosComBase(machine::Machine& machine, int com_number);
// PortBase for a COM port number: 0 outside 1..4, else the BIOS entry or the
// standard address when that entry is 0.
std::int16_t ChoosePortBase(machine::Machine& machine, int com_number);

// The caller's port for the machine's waits: 0 in a local call.
std::uint16_t CallerPortBase(const Terminal& terminal);

void SendRemote(Terminal& terminal, std::string_view text);
// Everything received so far, in arrival order: the type-ahead kept from the
// last key, then what the line holds. It waits only for the rest of a
// sequence that has begun at the end (kSequenceWait), so it never leaves
// half a sequence behind. Bounded in time even while the caller keeps sending.
std::string DrainRemote(Terminal& terminal);
bool ReceiveReady(Terminal& terminal);
// The byte in the receive buffer, taken from it (after ReceiveReady).
char ReceiveByte(Terminal& terminal);
// 128 while the carrier is present, 0 when it is gone.
int CarrierPresent(Terminal& terminal);
// The caller has gone: the carrier is lost on a remote call (a hang-up
// signal drops every carrier), or a hang-up signal came on a local one.
bool CallerHasGone(Terminal& terminal);
bool BitIsSet(int value, int bit);

// True when nothing answers at PortBase (every register FFh).
bool NoUartAnswers(Terminal& terminal);

}  // namespace term
