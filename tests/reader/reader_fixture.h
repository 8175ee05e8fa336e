#pragma once
// The small packet opened by the reader, for the reader's tests.

#include "reader/packet.h"
#include "tests/support/small_packet.h"

namespace reader_test {

using quiv_test::SmallPacket;
using quiv_test::WriteSmallPacket;

inline reader::PacketBytes BytesOf(const quiv_test::PacketFiles& files) {
  reader::PacketBytes bytes;
  bytes.areas_dat = files.areas_dat;
  bytes.files_dat = files.files_dat;
  bytes.desc_dat = files.desc_dat;
  bytes.label = "PKT";
  return bytes;
}

inline reader::Packet OpenSmallPacket() {
  return reader::Packet::FromBytes(BytesOf(quiv_test::LayOutPacket(SmallPacket())));
}

}  // namespace reader_test
