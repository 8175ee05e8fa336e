#pragma once
// The ways the door ends. Each of them ends the process with exit code 0:
// the normal exit, the start-up stops, and the error exit.

#include <exception>
#include <string>
#include <string_view>

#include "door/door_state.h"

namespace door {

// The error exit's line: "ERROR - " + " n " + " 0 ".
std::string ErrorExitLine(int error_number);

// The error number for a failure that reached the top. A DosFailure carries
// its own; a host error carries its errno; the rest: 7 out of memory, 9 an
// index out of range, 5 a value outside an operation's range, 51 anything
// else (an internal error).
int ErrorNumberOf(const std::exception& failure);

// Thrown by a start-up step that stops the door with a message.
struct StartupStop {
  std::string message;
  bool beep = false;
  bool pause = false;  // the 2-second pause that a local key cuts short
  // Why, in words, when the message does not say it (FailureWords' form).
  std::string cause = {};
};

// Thrown where a wait deep inside a step ends because the caller has gone:
// the door takes the normal exit from there.
struct CallerGone {};

inline constexpr std::string_view kLostCarrierEvent = " Lost carrier";
inline constexpr std::string_view kLeftTheDoorEvent = " Left the door";

// The log's lines for the call's end (a lost carrier first, when it was
// one), local colours back to grey on black, the machine shut down.
void NormalExit(DoorState& state);
// The stop's cause on standard error, its beep, its line on the local screen,
// its pause; colours stay.
void StartupStopExit(machine::Machine& machine, const StartupStop& stop);
// The same, and once the caller is known the stop goes into the BBS's log.
void StartupStopExit(DoorState& state, const StartupStop& stop);
// The error exit's line on the local screen; nothing to the caller, no log,
// colours stay.
void ErrorExit(machine::Machine& machine, int error_number);
// The error exit for a failure: first what failed, in words, on standard
// error and (once the log file is known) in the log.
void ErrorExit(DoorState& state, const std::exception& failure);

}  // namespace door
