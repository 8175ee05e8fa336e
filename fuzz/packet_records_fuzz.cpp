// The reader's record readers on any bytes: the input is cut into AREAS.DAT,
// FILES.DAT and DESC.DAT (the first two bytes of each of the first two
// lengths, in records of their own size), opened as a packet, and every
// record an area reaches is read and searched. A packet is refused with
// BadPacket or read within its bytes; nothing else may happen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reader/bad_packet.h"
#include "reader/packet.h"
#include "reader/search.h"
#include "records/tag_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Lengths counted in records plus a remainder, so whole and cut records
  // are both reached.
  const std::size_t areas_length = std::min<std::size_t>(size - 4, (data[0] % 8) * 255 + data[1] % 4);
  const std::size_t rest = size - 4 - areas_length;
  const std::size_t files_length = std::min<std::size_t>(rest, (data[2] % 16) * 29 + data[3] % 3);

  reader::PacketBytes packet_bytes;
  packet_bytes.areas_dat = std::string(bytes.substr(4, areas_length));
  packet_bytes.files_dat = std::string(bytes.substr(4 + areas_length, files_length));
  packet_bytes.desc_dat = std::string(bytes.substr(4 + areas_length + files_length));
  packet_bytes.label = "fuzz";
  try {
    const reader::Packet packet = reader::Packet::FromBytes(std::move(packet_bytes));
    std::size_t seen = 0;
    for (const reader::Area& area : packet.areas()) {
      seen += area.name.size();
      for (std::uint32_t i = 0; i < area.file_count; ++i) {
        const reader::FileEntry entry = packet.file(area.first_record + i);
        for (const std::string_view line : packet.description(entry)) seen += line.size();
      }
    }
    reader::SearchFiles(packet, "a");
    reader::ListFiles(packet, 0, std::uint16_t{1});
    (void)seen;
  } catch (const reader::BadPacket&) {
  }

  // The tag records of the same bytes.
  for (std::size_t at = 0; at + records::kTagRecordSize <= size; at += records::kTagRecordSize) {
    records::TagRecord record;
    std::copy_n(data + at, record.size(), record.begin());
    const std::string name = records::TagName(record);
    (void)records::MakeTagRecord(name, records::TagAreaPosition(record));
  }
  return 0;
}
