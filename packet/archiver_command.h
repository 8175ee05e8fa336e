#pragma once
// The archiver's command line, built from COMP_UTIL:
//  - the first "$1" becomes the packet path;
//  - then the first "$2" becomes " @" + list file name + " ", and the
//    character in front of "$2" (the separator the inserted text brings back)
//    is dropped, so a command ending in "$2" ends in a space;
//  - without either placeholder the setting is used unchanged.

#include <string>
#include <string_view>

namespace packet {

// packet_path goes in as given (already quoted for the shell). "$2" is only
// looked for in the setting's own text, never inside the inserted path, and
// the dropped separator is never a character of the path.
std::string BuildArchiverCommand(std::string_view comp_util, std::string_view packet_path,
                                 std::string_view list_file_name);

}  // namespace packet
