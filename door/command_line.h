#pragma once
// The command tail: node directory, node number, and "/A" for automatic mode.

#include <optional>
#include <string>
#include <string_view>

namespace door {

inline constexpr std::string_view kUsageMessage =
    "USAGE: QUIV.EXE [ra/node_dir] [node_number] [/a]";

struct CommandLine {
  std::string node_directory;  // ends in "\"
  std::string node_number;     // may hold further words
  bool automatic = false;
};

// Upper-cased and trimmed first; nullopt when the node directory or the node
// number is missing (the usage line). "/A" counts only in a text with a
// blank, and only its first occurrence is cut out.
std::optional<CommandLine> ParseCommandTail(std::string_view tail);

}  // namespace door
