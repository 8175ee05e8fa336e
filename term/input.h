#pragma once
// Keys from the local keyboard and from the caller.

#include <chrono>
#include <string>

#include "term/terminal.h"

namespace term {

// The carrier-lost key: the one-character text NUL.
inline const std::string kCarrierLostKey(1, '\0');
inline const std::string kEsc(1, '\x1b');
inline const std::string kEnter(1, '\r');
inline const std::string kBackspace(1, '\b');

// Waits for one key from either side (blocking, no busy loop). Local keys come
// upper-cased (a..z), extended ones as NUL + scan code; the caller's ANSI
// cursor keys as "A".."D"; an unrecognised sequence as the empty key; the
// carrier-lost key once the caller's carrier is gone, when a local call has
// no keyboard, and when the machine's idle limit passes without a key (the
// call then ends for good: Machine::idle_call_ended, the caller told so),
// and when the caller's time is used up (call_time.h; Terminal::call_time
// then tells, and every later wait returns it at once).
// The caller's bytes are taken one key at a time: what arrived with a key
// waits in the type-ahead for the next call.
std::string WaitKey(Terminal& terminal);

// What the caller is told when the idle limit ends the call.
std::string IdleEndNotice(std::chrono::minutes limit);

// The key that the caller's received bytes make: ESC "[" x and ESC "O" x
// (x from A to D) give x, a run of ESC gives ESC, any other text with an ESC
// gives the empty key, and of several characters only the first counts; a
// NUL gives the empty key.
std::string CallerKey(std::string received);

// The number field: returns the digits shown at Enter, the empty text at ESC,
// or kCarrierLostKey when the carrier was lost.
std::string InputNumber(Terminal& terminal, int row, int column, int max_digits, int initial);

// Throws away every key waiting on the local keyboard.
void DiscardLocalKeys(Terminal& terminal);

}  // namespace term
