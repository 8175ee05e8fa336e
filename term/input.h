#pragma once
// Keys from the local keyboard and from the caller.

#include <chrono>
#include <functional>
#include <string>

#include "term/terminal.h"

namespace term {

// The carrier-lost key: the one-character text NUL.
inline const std::string kCarrierLostKey(1, '\0');
inline const std::string kEsc(1, '\x1b');
inline const std::string kEnter(1, '\r');
inline const std::string kBackspace(1, '\b');
inline const std::string kDelete(1, '\x7f');

// Waits for one key from either side (blocking, no busy loop). Local keys come
// upper-cased (a..z), extended ones as NUL + scan code; the caller's cursor,
// editing and function keys as the same NUL + scan code (never a letter or
// a digit); the carrier-lost key once the caller's carrier is gone, when a
// local call has no keyboard, and when the machine's idle limit passes
// without a key (the call then ends for good: Machine::idle_call_ended, the
// caller told so), and when the caller's time is used up (call_time.h;
// Terminal::call_time then tells, and every later wait returns it at once).
// Caller bytes that make no key (NUL, an unknown sequence, a ZMODEM frame)
// are dropped and do not count as activity for the idle limit.
// The caller's bytes are taken one key at a time: what arrived with a key
// waits in the type-ahead for the next call.
// `before_waiting` runs whenever no key is there yet and the wait is about to
// block: a screen that draws there draws once after keys typed ahead, as
// curses does, instead of once per key.
std::string WaitKey(Terminal& terminal, const std::function<void()>& before_waiting = {});

// What the caller is told when the idle limit ends the call.
std::string IdleEndNotice(std::chrono::minutes limit);

// The key that the caller's received bytes make: a known escape sequence
// gives its PC key (NUL + scan code), ESC followed by ESC or nothing gives
// ESC, any other sequence, a ZMODEM frame and a NUL give the empty key; of
// several keys only the first counts.
std::string CallerKey(std::string received);

// The number field: returns the digits shown at Enter, the empty text at ESC,
// or kCarrierLostKey when the carrier was lost.
std::string InputNumber(Terminal& terminal, int row, int column, int max_digits, int initial);

// Throws away every key waiting on the local keyboard.
void DiscardLocalKeys(Terminal& terminal);

}  // namespace term
