#include "packet/archiver_command.h"

namespace packet {

namespace {

// Replaces the first "$2" of `text`, dropping the character before it.
// Returns false when there is none.
bool insert_list_file(std::string& text, std::string_view list_file_name) {
  const std::size_t at = text.find("$2");
  if (at == std::string::npos) return false;
  const std::size_t keep = at == 0 ? 0 : at - 1;
  text = text.substr(0, keep) + " @" + std::string(list_file_name) + " " + text.substr(at + 2);
  return true;
}

}  // namespace

std::string BuildArchiverCommand(std::string_view comp_util, std::string_view packet_path,
                                 std::string_view list_file_name) {
  const std::size_t one = comp_util.find("$1");
  if (one == std::string_view::npos) {
    std::string command(comp_util);
    insert_list_file(command, list_file_name);
    return command;
  }
  std::string before(comp_util.substr(0, one));
  std::string after(comp_util.substr(one + 2));
  if (!insert_list_file(before, list_file_name)) {
    // "$2" right after the path drops no character of the path.
    if (after.starts_with("$2")) {
      after = " @" + std::string(list_file_name) + " " + after.substr(2);
    } else {
      insert_list_file(after, list_file_name);
    }
  }
  return before + std::string(packet_path) + after;
}

}  // namespace packet
