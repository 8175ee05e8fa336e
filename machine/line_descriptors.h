#pragma once
// The descriptors through which a command could reach the callers' lines:
// each line's own, and every other descriptor of the process open on the
// same file (a BBS may hand the door its caller's socket twice, as standard
// I/O and as a numbered descriptor). A command that is no transfer gets none
// of them.

#include <vector>

#include "machine/line/port_bus.h"

namespace machine {

std::vector<int> LineDescriptors(PortBus& ports);
// Whether one of them is the process's controlling terminal.
bool LineIsControllingTerminal(const std::vector<int>& line_fds);

}  // namespace machine
