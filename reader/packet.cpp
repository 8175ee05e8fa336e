/*
 * Opens a packet and checks it completely before handing it out. FromBytes runs check_and_index,
 * which walks from the areas to their files to the description lines and throws BadPacket at the
 * first fault. The readers below (file, description_line, description) rely on that walk and check
 * no ranges themselves. Only the areas are kept as decoded objects; files and lines are decoded
 * from the packet's bytes when asked for.
 */
#include "reader/packet.h"

#include <algorithm>

#include "reader/bad_packet.h"

namespace reader {
namespace {

namespace areas_dat = records::areas_dat;
namespace files_dat = records::files_dat;
namespace desc_dat = records::desc_dat;

// Records count from 1, so number 1 starts at byte 0. The number is not checked: 0 or one past the
// end would read outside the bytes.
template <std::size_t N>
std::span<const std::uint8_t, N> record_at(const std::string& bytes, std::uint64_t number) {
  return std::span<const std::uint8_t, N>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()) + (number - 1) * N, N);
}

// Returns how many records the file holds. A remainder means the last one is cut: with two whole
// records and some bytes over, the message names record 3.
std::uint64_t whole_records(const std::string& bytes, std::size_t size, const std::string& label,
                            const char* file) {
  if (bytes.size() % size != 0) {
    throw BadPacket(label + ": " + file + " record " + std::to_string(bytes.size() / size + 1) +
                    " is cut short (" + std::to_string(bytes.size() % size) + " of " +
                    std::to_string(size) + " bytes)");
  }
  return bytes.size() / size;
}

}  // namespace

Packet Packet::Open(const std::filesystem::path& path) { return FromBytes(ReadPacketBytes(path)); }

Packet Packet::FromBytes(PacketBytes bytes) {
  Packet packet(std::move(bytes));
  packet.check_and_index();
  return packet;
}

void Packet::check_and_index() {
  const std::string& label = bytes_->label;
  const std::uint64_t area_records =
      whole_records(bytes_->areas_dat, areas_dat::kRecordSize, label, "AREAS.DAT");
  const std::uint64_t file_records =
      whole_records(bytes_->files_dat, files_dat::kRecordSize, label, "FILES.DAT");
  const std::uint64_t desc_records =
      whole_records(bytes_->desc_dat, desc_dat::kRecordSize, label, "DESC.DAT");
  // It throws every time, so the code after a failed check is not reached and may rely on what was
  // checked.
  auto fail = [&label](const char* file, std::uint64_t record, const std::string& what) {
    throw BadPacket(label + ": " + file + " record " + std::to_string(record) + ": " + what);
  };

  for (std::uint64_t r = 1; r <= areas_dat::kHeaderRecords; ++r) {
    // Tested before the record is read. It also guarantees that the subtraction for area_count
    // below cannot wrap.
    if (r > area_records) fail("AREAS.DAT", r, r == 1 ? "the caller name is missing" : "the BBS name is missing");
    const auto record = record_at<areas_dat::kRecordSize>(bytes_->areas_dat, r);
    if (const std::string problem = records::HeaderRecordProblem(record); !problem.empty()) {
      fail("AREAS.DAT", r, problem);
    }
  }
  caller_name_ = records::HeaderText(record_at<areas_dat::kRecordSize>(bytes_->areas_dat, 1));
  bbs_name_ = records::HeaderText(record_at<areas_dat::kRecordSize>(bytes_->areas_dat, 2));

  const std::uint64_t area_count = area_records - areas_dat::kHeaderRecords;
  // This bound is what lets the position fit its 16 bits further down. The record named is the
  // first one too many.
  if (area_count > UINT16_MAX) {
    fail("AREAS.DAT", UINT16_MAX + areas_dat::kHeaderRecords + 1,
         "more areas than a tag record can number");
  }
  // Every line a file reaches is counted: the door writes each line once, so
  // more than DESC.DAT holds means ranges that overlap, which would make a
  // search read the same lines again and again.
  std::uint64_t lines_reached = 0;
  areas_.reserve(area_count);
  for (std::uint64_t r = areas_dat::kHeaderRecords + 1; r <= area_records; ++r) {
    const auto record = record_at<areas_dat::kRecordSize>(bytes_->areas_dat, r);
    if (const std::string problem = records::AreaRecordProblem(record); !problem.empty()) {
      fail("AREAS.DAT", r, problem);
    }
    const records::AreaFields fields = records::ReadAreaRecord(record);
    Area area;
    area.position = static_cast<std::uint16_t>(r - areas_dat::kHeaderRecords);
    area.name = fields.name;
    area.selected = fields.selected;
    area.first_record = fields.first_record;
    area.file_count = fields.entry_count;
    if (area.file_count > 0) {
      // Added in 64 bits: first 4294967295 with count 2 gives 4294967296, which 32 bits would wrap
      // to 0 and let past the check.
      const std::uint64_t last = std::uint64_t{area.first_record} + area.file_count - 1;
      if (area.first_record == 0 || last > file_records) {
        fail("AREAS.DAT", r,
             "files " + std::to_string(area.first_record) + ".." + std::to_string(last) +
                 " lie outside FILES.DAT (" + std::to_string(file_records) + " records)");
      }
    }
    // The range was checked just above, so each f is a record that exists. An empty area takes no
    // turn, whatever its first record says.
    for (std::uint64_t f = area.first_record; f < std::uint64_t{area.first_record} + area.file_count; ++f) {
      const auto file_record = record_at<files_dat::kRecordSize>(bytes_->files_dat, f);
      if (const std::string problem = records::FilesRecordProblem(file_record); !problem.empty()) {
        fail("FILES.DAT", f, problem);
      }
      const records::FilesFields entry = records::ReadFilesRecord(file_record);
      // Also what keeps two areas from sharing records.
      if (entry.area != area.position) {
        fail("FILES.DAT", f,
             "belongs to area " + std::to_string(entry.area) + ", but area " +
                 std::to_string(area.position) + " (AREAS.DAT record " + std::to_string(r) +
                 ") lists it");
      }
      // Has to come before the sum below: with first 0 and count 0 it would wrap to a huge number.
      if (entry.desc_count == 0) continue;
      const std::uint64_t last = std::uint64_t{entry.first_desc} + entry.desc_count - 1;
      lines_reached += entry.desc_count;
      if (entry.first_desc == 0 || last > desc_records) {
        fail("FILES.DAT", f,
             "description lines " + std::to_string(entry.first_desc) + ".." +
                 std::to_string(last) + " lie outside DESC.DAT (" + std::to_string(desc_records) +
                 " records)");
      }
      if (lines_reached > desc_records) {
        fail("FILES.DAT", f, "description lines that other files' descriptions already use");
      }
      for (std::uint64_t d = entry.first_desc; d <= last; ++d) {
        const std::string problem =
            records::DescRecordProblem(record_at<desc_dat::kRecordSize>(bytes_->desc_dat, d));
        if (!problem.empty()) fail("DESC.DAT", d, problem);
      }
    }
    // Added in record order, one for each area record, which is why area() can find a position by
    // index.
    areas_.push_back(area);
  }
}

// Positions count from 1, so position 1 is areas_[0]; 0 or a number past the last gives null. The
// pointer is into areas_ and lasts no longer than its elements do.
const Area* Packet::area(std::uint32_t position) const {
  if (position == 0 || position > areas_.size()) return nullptr;
  return &areas_[position - 1];
}

// The record must lie in the range of one of this packet's areas, which opening has checked. The
// entry is decoded anew on each call.
FileEntry Packet::file(std::uint32_t record) const {
  return records::ReadFilesRecord(record_at<files_dat::kRecordSize>(bytes_->files_dat, record));
}

std::string_view Packet::description_line(std::uint32_t desc_record) const {
  return records::DescText(record_at<desc_dat::kRecordSize>(bytes_->desc_dat, desc_record));
}

// The entry must come from this same packet, because first_desc is a record number in its
// DESC.DAT. A file without a description gives an empty list.
std::vector<std::string_view> Packet::description(const FileEntry& entry) const {
  std::vector<std::string_view> lines;
  lines.reserve(entry.desc_count);
  for (std::uint32_t i = 0; i < entry.desc_count; ++i) {
    lines.push_back(description_line(entry.first_desc + i));
  }
  return lines;
}

}  // namespace reader
