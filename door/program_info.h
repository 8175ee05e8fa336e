#pragma once
// `quivdoor --help` and `quivdoor --version`: answered before the machine
// starts, so that no file is read and no node directory of that name is used.

#include <optional>
#include <string>

namespace door {

std::string VersionText();  // "quivdoor 1.0.0\n"
std::string HelpText();
// The text to print when the whole command line is "--help" or "--version".
std::optional<std::string> ProgramInfoRequested(int argc, const char* const* argv);

}  // namespace door
