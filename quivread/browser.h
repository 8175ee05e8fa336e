#pragma once
// The full-screen reader on ncurses.

#include <string>

namespace quivread {

// Runs until the caller quits; returns the exit code.
int Browse(const std::string& packet_path);

}  // namespace quivread
