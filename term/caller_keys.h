#pragma once
// Where one caller key ends in the bytes the line delivered: a plain byte is
// a key, and so is a whole escape sequence (ESC "[" ... final byte, ESC "O"
// and one byte, ESC and one byte). A sequence that has only begun is
// unfinished: its rest is waited for a moment, never longer.
//
// A ZMODEM frame (ZPAD ZPAD ZDLE, ZPAD ZDLE, or ZDLE and CAN runs) that a
// caller's transfer program still sends after the transfer is one key of its
// own, which no screen takes.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace term {

// How long an unfinished sequence waits for its rest: far longer than a few
// bytes take on any line, short enough that a lone ESC still feels immediate.
inline constexpr std::chrono::milliseconds kSequenceWait{50};

struct KeyExtent {
  std::size_t length = 0;  // bytes of the first key
  bool finished = true;    // false: further bytes could still belong to it
};

// The first key in `bytes` (length 0, unfinished, for no bytes at all).
KeyExtent FirstKeyExtent(std::string_view bytes);

// The PC key (NUL and its scan code, as the local keyboard gives it) that a
// whole escape sequence stands for: cursor keys, Home, End, Insert, Delete,
// PgUp, PgDn, F1 to F12, with or without xterm's modifiers. Empty for any
// other sequence.
std::string PcKeyOfSequence(std::string_view sequence);

// True when a key's bytes begin a ZMODEM frame.
bool IsTransferFrame(std::string_view key);

// True when the last key in `bytes` is an unfinished sequence.
bool EndsInUnfinishedSequence(std::string_view bytes);

}  // namespace term
