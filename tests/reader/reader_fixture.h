#pragma once
// Small packets for the reader's tests, laid out by the tests' own packet
// builder (none of the door's code).

#include <filesystem>
#include <string>

#include "reader/packet.h"
#include "tests/support/expected_packet.h"
#include "tests/support/temp_dir.h"

namespace reader_test {

// Three areas: "Utilities" (two files, the second with two description
// lines), "Empty" (not chosen, no list), "Games" (one file).
inline quiv_test::ExpectedPacket SmallPacket() {
  quiv_test::ExpectedPacket packet;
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

inline reader::PacketBytes BytesOf(const quiv_test::PacketFiles& files) {
  reader::PacketBytes bytes;
  bytes.areas_dat = files.areas_dat;
  bytes.files_dat = files.files_dat;
  bytes.desc_dat = files.desc_dat;
  bytes.label = "PKT";
  return bytes;
}

// The small packet as a directory of its three files.
inline void WriteSmallPacket(const std::filesystem::path& directory) {
  const quiv_test::PacketFiles files = quiv_test::LayOutPacket(SmallPacket());
  quiv_test::write_file_bytes(directory / "AREAS.DAT", files.areas_dat);
  quiv_test::write_file_bytes(directory / "FILES.DAT", files.files_dat);
  quiv_test::write_file_bytes(directory / "DESC.DAT", files.desc_dat);
}

inline reader::Packet OpenSmallPacket() {
  return reader::Packet::FromBytes(BytesOf(quiv_test::LayOutPacket(SmallPacket())));
}

}  // namespace reader_test
