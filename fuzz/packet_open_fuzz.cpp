// The reader's packet opening on any bytes as the archive the caller
// received: unpacked through libarchive under the reader's limits, then
// checked and read. It is refused with BadPacket or read within its limit;
// what it holds may never pass what an archive of its size may unpack to
// (run with a memory limit, fuzz/packet_open.flags; the allocation limit
// stays above the 1 GiB that liblzma may reserve for a dictionary it is told
// of, which the unpack limit keeps from being filled).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reader/bad_packet.h"
#include "reader/member_limits.h"
#include "reader/packet.h"
#include "reader/packet_bytes.h"
#include "reader/search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  try {
    reader::PacketBytes bytes = reader::ReadPacketArchive(archive, "fuzz");
    const std::uint64_t held = bytes.areas_dat.size() + bytes.files_dat.size() + bytes.desc_dat.size();
    if (held > reader::UnpackLimit(size)) std::abort();
    const reader::Packet packet = reader::Packet::FromBytes(std::move(bytes));
    reader::SearchFiles(packet, "a");
    reader::ListFiles(packet, 0, std::uint16_t{1});
  } catch (const reader::BadPacket&) {
  }
  return 0;
}
