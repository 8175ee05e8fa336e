#pragma once
// The door's top module: start-up, the main flow and the ways out.

namespace door {

// Runs one call with the machine from the environment; always returns 0.
int QUIVDOOR(int argc, const char* const* argv);

}  // namespace door
