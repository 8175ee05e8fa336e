#pragma once
// A transfer command that did not succeed: why, for the log, and a word to
// the caller, who would otherwise land back at the menu none the wiser.

#include <string>
#include <string_view>

#include "door/door_state.h"
#include "machine/process/command.h"

namespace transfer {

inline constexpr std::string_view kTransferFailed = "The transfer failed.";
inline constexpr int kTransferFailedPauseMs = 3000;

// " (exit status 2)" and the like, to end a failure's log line.
std::string TransferFailureText(const machine::CommandResult& result);

// kTransferFailed and `hint` on both screens for a moment; nothing when the
// caller has gone.
void ShowTransferFailed(door::DoorState& state, std::string_view hint);

}  // namespace transfer
