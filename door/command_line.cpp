#include "door/command_line.h"

#include "door/text.h"

namespace door {

std::optional<CommandLine> ParseCommandTail(std::string_view tail) {
  std::string text = TrimBlanks(UpperCaseAscii(tail));
  if (text.find(' ') == std::string::npos) return std::nullopt;

  CommandLine result;
  if (const std::size_t switch_at = text.find("/A"); switch_at != std::string::npos) {
    result.automatic = true;
    text = TrimTrailingBlanks(text.substr(0, switch_at) + text.substr(switch_at + 2));
  }
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) return std::nullopt;
  result.node_directory = TrimBlanks(std::string_view(text).substr(0, blank));
  result.node_number = TrimBlanks(std::string_view(text).substr(blank + 1));
  if (result.node_number.empty()) return std::nullopt;
  result.node_directory = WithTrailingBackslash(result.node_directory);
  return result;
}

}  // namespace door
