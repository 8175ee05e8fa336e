/*
 * Builds the names of the packet and its tag file from one shared prefix, so that for the same BBS
 * they agree up to the dot.
 */
#include "records/packet_name.h"

namespace records {

namespace {

constexpr std::size_t kPrefixLength = 4;

bool keeps_in_name(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::string PacketNamePrefix(std::string_view bbs_name) {
  std::string prefix(bbs_name.substr(0, kPrefixLength));
  // "My BBS" gives "My-B"; a name under four characters gives a shorter prefix, without padding.
  for (char& c : prefix) {
    if (!keeps_in_name(c)) c = '-';
  }
  return prefix;
}

std::string PacketName(std::string_view bbs_name, std::string_view day_code) {
  return "QUIV" + PacketNamePrefix(bbs_name) + "." + std::string(day_code);
}

std::string TagFileName(std::string_view bbs_name) {
  return "QUIV" + PacketNamePrefix(bbs_name) + ".NEW";
}

}  // namespace records
