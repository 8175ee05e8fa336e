/*
 * Builds shell command lines by plain text replacement; nothing is quoted here, so paths must
 * arrive ready for the shell.
 */
#include "transfer/command_line.h"

namespace transfer {

std::string ReplaceFirst(std::string text, std::string_view placeholder, std::string_view value) {
  const auto at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

std::string DownloadCommand(std::string_view dl_com, int com_port, std::string_view packet_path) {
  // The path goes in last, so no placeholder inside it is ever replaced.
  std::string command = ReplaceFirst(std::string(dl_com), "$1", std::to_string(com_port));
  return ReplaceFirst(std::move(command), "$2", packet_path);
}

// "PORT$1" with port 2 becomes "PORT 2".
std::string UploadCommand(std::string_view ul_com, int com_port) {
  return ReplaceFirst(std::string(ul_com), "$1", " " + std::to_string(com_port));
}



// The exit gives a failed cd a failing status, so the caller can see that the command did not run.
std::string InDirectory(std::string_view directory, std::string_view command) {
  return "cd " + std::string(directory) + " || exit 1; " + std::string(command);
}

}  // namespace transfer
