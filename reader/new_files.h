#pragma once
// Which files of a packet are new since the caller's previous packet of the
// same BBS. Per BBS the reader keeps the files of the newest packet it has
// opened and of the one before it (a sorted list of 64-bit hashes of area
// name and file name each), in $XDG_STATE_HOME/quivread/seen/<BBS in hex>.
// Opening a newer packet moves the newest to "before"; a packet opened again
// is compared with the one before it all the same.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "reader/packet.h"

namespace reader {

std::uint64_t FileKey(std::string_view area_name, std::string_view file_name);

class NewFiles {
 public:
  // Reads and brings the record up to date; any failure leaves no marks.
  NewFiles(const Packet& packet, const std::filesystem::path& state_file);
  // True when there was an earlier packet and it lacked this file.
  bool is_new(const Area& area, const FileEntry& entry) const;

 private:
  std::vector<std::uint64_t> earlier_;
  bool has_earlier_ = false;
};

}  // namespace reader
