#pragma once
// The packet's name, "QUIV" + a prefix of the BBS name + "." + day code, and
// the tag file's, which the reader names after it with ".NEW".

#include <string>
#include <string_view>

namespace records {

// The first four characters of the BBS name. Anything but an ASCII letter, a
// digit, "-" or "_" becomes "-": the name ends up in a host file name and in a
// command line, where a "\", "/", ":", a control character, a quote, a shell
// metacharacter or a byte that is not valid UTF-8 would make a path or break
// the command.
std::string PacketNamePrefix(std::string_view bbs_name);
// "QUIV" + prefix + "." + day code.
std::string PacketName(std::string_view bbs_name, std::string_view day_code);
// "QUIV" + prefix + ".NEW".
std::string TagFileName(std::string_view bbs_name);

}  // namespace records
