#pragma once
// A PC caller's terminal on this one, for trying the door by hand.
//
// The command runs with its standard input and output on a fresh pty (raw,
// 80 x 25), which becomes its controlling terminal: the door sees a caller on
// a stdio line. What it sends is CP437 and is shown here as UTF-8; keys go to
// it as typed (this terminal is put in raw mode meanwhile). Ctrl-] hangs up:
// the pty is closed, as when a caller's modem drops the line.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tools/sample_bbs/caller_transfers.h"

namespace sample_bbs {

inline constexpr char kHangUpKey = 0x1D;  // Ctrl-]

// The command on that fresh pty; `master` is this side of the line, blocking.
struct PtyCall {
  int master = -1;
  pid_t pid = -1;
};
// Throws std::runtime_error when the pty or the child cannot be made.
PtyCall StartOnPty(const std::vector<std::string>& command);
// The child's exit status once it has ended (128 + n when killed by signal n).
int ExitStatus(int wait_status);

// Returns the command's exit status (128 + n when killed by signal n). With
// a transfer directory, the door's ZMODEM sender is answered by rz into it
// (then the reader, when named, opens what came) and its receiver by sz of
// the tag file there.
int RunAsCaller(const std::vector<std::string>& command, const CallerTransfers& transfers = {});

}  // namespace sample_bbs
