#pragma once
// A small packet for the reader's tests, laid out by the tests' own packet
// builder (none of the door's code).

#include <filesystem>

#include "tests/support/expected_packet.h"
#include "tests/support/temp_dir.h"

namespace quiv_test {

// Three areas: "Utilities" (two files, the second with two description
// lines), "Empty" (not chosen, no list), "Games" (one file).
inline ExpectedPacket SmallPacket() {
  ExpectedPacket packet;
  packet.caller_name = "John Caller";
  packet.bbs_name = "Star-Base-BBS";
  packet.areas = {{"Utilities", true, true}, {"Empty", false, false}, {"Games", true, true}};
  // DOS dates: 2024-03-05 = (44 << 9) | (3 << 5) | 5.
  packet.entries = {
      {"LIST92.ZIP", 61234, (44 << 9) | (3 << 5) | 5, 1, {"Buerg's LIST viewer"}, true},
      {"PKZ204G.EXE", 2 * 1024 * 1024, (43 << 9) | (1 << 5) | 9, 1,
       {"PKZIP 2.04g", "  compresses, tests and lists \x84rchives"}},
      {"TETRIS.ZIP", 900, (44 << 9) | (3 << 5) | 6, 3, {"Falling blocks"}},
  };
  return packet;
}

// The small packet as a directory of its three files.
inline void WriteSmallPacket(const std::filesystem::path& directory) {
  const PacketFiles files = LayOutPacket(SmallPacket());
  write_file_bytes(directory / "AREAS.DAT", files.areas_dat);
  write_file_bytes(directory / "FILES.DAT", files.files_dat);
  write_file_bytes(directory / "DESC.DAT", files.desc_dat);
}

}  // namespace quiv_test
