/*
 * Lists the packets lying directly in a directory by trying to open each entry and passing over
 * those that throw BadPacket. Other exceptions go on to the caller.
 */
#include "quivread/packet_shelf.h"

#include <algorithm>

#include "reader/bad_packet.h"
#include "reader/packet.h"
#include "reader/state_file.h"

namespace quivread {

std::vector<ShelvedPacket> PacketsIn(const std::filesystem::path& directory,
                                     const std::filesystem::path& state_file) {
  std::vector<ShelvedPacket> shelf;
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty shelf instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    // Directories stay in, since a packet may also be an unpacked one.
    if (!entry.is_regular_file(error) && !entry.is_directory(error)) continue;
    try {
      const reader::Packet packet = reader::Packet::Open(entry.path());
      ShelvedPacket shelved{entry.path(), std::string(packet.bbs_name()), packet.written()};
      for (const reader::Area& area : packet.areas()) shelved.files += area.file_count;
      const auto kept = reader::LoadTags(state_file, reader::PacketKey(packet.bbs_name(), packet.written()));
      shelved.tags = kept ? kept->size() : 0;
      shelf.push_back(std::move(shelved));
    } catch (const reader::BadPacket&) {
      // No packet: a tag file, a text, anything else.
    }
  }
  std::sort(shelf.begin(), shelf.end(), [](const ShelvedPacket& a, const ShelvedPacket& b) {
    // The path settles equal dates, because directory order is unspecified.
    return a.written != b.written ? a.written > b.written : a.path < b.path;
  });
  return shelf;
}

}  // namespace quivread
