#pragma once
// The packets in a directory, for `quivread DIR`: each file the reader can
// open as a packet, with its BBS, when it was made, its files and the tags
// kept for it. Files that are no packet are left out.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quivread {

struct ShelvedPacket {
  std::filesystem::path path;
  std::string bbs_name;  // CP437
  long long written = 0;
  std::uint64_t files = 0;
  std::size_t tags = 0;
};

// Newest first.
std::vector<ShelvedPacket> PacketsIn(const std::filesystem::path& directory,
                                     const std::filesystem::path& state_file);

}  // namespace quivread
