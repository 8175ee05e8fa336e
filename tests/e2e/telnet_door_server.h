#pragma once
// The door on a telnet port of 127.0.0.1 as the installed README sets it up
// for callers with their own telnet programs: socat listening, one door per
// connection on a raw pty (QUIV_COM1=stdio,telnet), the door speaking telnet
// itself.

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/door_process.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace quiv_test {

// The program's path on PATH, "" when it is not there.
std::string PathOf(const char* program);

struct TelnetDoorServer {
  std::unique_ptr<DoorProcess> socat;  // its standard error logs the connection
  std::string port;                    // "" when socat did not come up
};

// Listens for one caller; the door runs in the BBS's cwd with its
// environment. The script that starts the door is written into `scratch`.
// With `keep_traffic`, socat also keeps every byte of the connection in
// `scratch`: from_caller and to_caller.
TelnetDoorServer StartTelnetDoor(const sample_bbs::SampleBbs& bbs,
                                 const std::filesystem::path& scratch, bool keep_traffic = false);

}  // namespace quiv_test
