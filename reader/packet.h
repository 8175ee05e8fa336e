#pragma once
// An opened packet: the areas as AREAS.DAT lists them and, for every area,
// its files and their description lines. The bytes stay as they came; a file
// entry is read from its FILES.DAT record when it is asked for, so a packet of
// hundreds of thousands of files opens in one pass over its records.
//
// Opening checks every record that an area reaches: whatever would send a
// reader outside a file (a cut record, a counter past the end, a length past
// its field) is a BadPacket naming the file and the record.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reader/packet_bytes.h"
#include "records/packet_records.h"

namespace reader {

struct Area {
  std::uint16_t position = 0;     // as the packet and the tag file number it
  std::string_view name;          // CP437
  bool selected = false;
  std::uint32_t first_record = 0;  // FILES.DAT record of its first file, from 1
  std::uint32_t file_count = 0;
};

using FileEntry = records::FilesFields;

class Packet {
 public:
  // Throws BadPacket.
  static Packet Open(const std::filesystem::path& path);
  static Packet FromBytes(PacketBytes bytes);

  std::string_view caller_name() const { return caller_name_; }
  std::string_view bbs_name() const { return bbs_name_; }
  long long written() const { return bytes_->written; }
  const std::string& label() const { return bytes_->label; }

  const std::vector<Area>& areas() const { return areas_; }
  // The area at a position, or nullptr.
  const Area* area(std::uint32_t position) const;

  // FILES.DAT record `record` (from 1) of an area's range.
  FileEntry file(std::uint32_t record) const;
  std::vector<std::string_view> description(const FileEntry& entry) const;
  std::string_view description_line(std::uint32_t desc_record) const;

 private:
  explicit Packet(PacketBytes bytes) : bytes_(std::make_unique<PacketBytes>(std::move(bytes))) {}
  void check_and_index();

  // On the heap, so that the names' views into it stay where they are when
  // the packet moves.
  std::unique_ptr<PacketBytes> bytes_;
  std::string_view caller_name_;
  std::string_view bbs_name_;
  std::vector<Area> areas_;
};

}  // namespace reader
