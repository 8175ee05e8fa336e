#pragma once
// What DOS tells a program about itself: its command tail and its path.

#include <string>

namespace machine {

// The arguments joined with one blank each, as DOS hands the command tail.
std::string command_tail(int argc, const char* const* argv);
// The path of the running program file (host path, from /proc/self/exe);
// empty when the host cannot tell.
std::string program_path();

}  // namespace machine
