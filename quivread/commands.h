#pragma once
// The reader's command line: the subcommands for scripts and people, and the
// full-screen reader for `quivread PACKET`.

#include <string>
#include <vector>

namespace quivread {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;    // a wrong command line, a name not in the packet
inline constexpr int kExitBadPacket = 2;  // a packet or tag file that cannot be read

int Run(const std::vector<std::string>& args);

}  // namespace quivread
