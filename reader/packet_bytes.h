#pragma once
// The three record files of a packet as bytes: from the archive the door's
// archiver made (anything libarchive reads), or from a directory that holds
// them. Their names match in any case.

#include <filesystem>
#include <string>
#include <string_view>

namespace reader {

struct PacketBytes {
  std::string areas_dat;
  std::string files_dat;
  std::string desc_dat;
  // When AREAS.DAT was written (seconds since 1970): with the BBS name it
  // tells one packet from another.
  long long written = 0;
  // What messages call the packet: its path as given.
  std::string label;
};

// Throws BadPacket: a missing path or file, an archive libarchive cannot
// read, a member larger than the packet can use (member_limits.h).
PacketBytes ReadPacketBytes(const std::filesystem::path& packet);
// The same for an archive already in memory (`label` names it in messages).
PacketBytes ReadPacketArchive(std::string_view archive_bytes, const std::string& label);

}  // namespace reader
