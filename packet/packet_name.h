#pragma once

#include <string>
#include <string_view>

namespace packet {

// The first four characters of the BBS name, with anything that would make a
// path or break a command turned into "-".
std::string PacketNamePrefix(std::string_view bbs_name);
// "QUIV" + prefix + "." + day code.
std::string PacketName(std::string_view bbs_name, std::string_view day_code);
// "QUIV" + prefix + ".NEW".
std::string TagFileName(std::string_view bbs_name);

}  // namespace packet
