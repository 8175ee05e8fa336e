#pragma once
// A program on the caller's end of the door's line: the caller's own ZMODEM
// program, as a terminal program would run it.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/door_process.h"

namespace quiv_test {

inline constexpr int kPeerTimeoutMs = 60000;

// Runs `argv` in `cwd` with its standard input and output on the caller's
// end of the line and waits for it (up to kPeerTimeoutMs); its exit status,
// or -1 when it had to be killed. Its standard error goes to `cwd`/peer.err.
//
// The program sits on a socket that the test relays to the line: lrzsz
// flushes its terminal as it ends, and on the pty itself that would throw
// away its last bytes before the door's side had read them. Once
// `hang_up_when` holds, the program reads the end of the line. Nothing else
// may read the line meanwhile. With a telnet caller the program speaks
// through the caller's telnet layer.
int RunOnCallerLine(DoorProcess& door, const std::vector<std::string>& argv,
                    const std::filesystem::path& cwd,
                    const std::function<bool()>& hang_up_when = {});

}  // namespace quiv_test
