#include "packet/packet_writer.h"

#include <utility>

#include "door/dos_helpers.h"

namespace packet {

namespace {
constexpr std::size_t kFlushSize = 64 * 1024;
constexpr std::string_view kAreasDat = "AREAS.DAT";
constexpr std::string_view kFilesDat = "FILES.DAT";
constexpr std::string_view kDescDat = "DESC.DAT";
}  // namespace

void PacketWriter::PendingFile::add(std::span<const std::uint8_t> record) {
  pending.insert(pending.end(), record.begin(), record.end());
  if (pending.size() >= kFlushSize) flush();
}

void PacketWriter::PendingFile::flush() {
  if (pending.empty() || !file) return;
  file->write_at(written, pending);
  written += pending.size();
  pending.clear();
}

PacketWriter::PacketWriter(door::DoorState& state, std::string quiv_dir)
    : state_(state), quiv_dir_(std::move(quiv_dir)), counters_(state.areas.size() + 1) {}

void PacketWriter::write_areas(std::string_view caller_name, std::string_view bbs_name) {
  door::DeleteFile(state_, path(kAreasDat));
  std::vector<std::uint8_t> bytes;
  bytes.reserve((state_.areas.size() + areas_dat::kHeaderRecords) * areas_dat::kRecordSize);
  auto append = [&bytes](const areas_dat::Record& record) {
    bytes.insert(bytes.end(), record.begin(), record.end());
  };
  append(AreasHeaderRecord(caller_name));
  append(AreasHeaderRecord(bbs_name));
  for (std::size_t i = 0; i < state_.areas.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    append(AreaRecord(state_.areas[i].name, door::AreaSelected(state_.user, n) != 0));
  }
  auto file = state_.machine.dos().open_binary(path(kAreasDat), machine::CreateMode::kTruncate);
  file->write_at(0, bytes);
  file->close();
}

void PacketWriter::create_entry_files() {
  door::DeleteFile(state_, path(kFilesDat));
  door::DeleteFile(state_, path(kDescDat));
  files_.file = state_.machine.dos().open_binary(path(kFilesDat), machine::CreateMode::kTruncate);
  desc_.file = state_.machine.dos().open_binary(path(kDescDat), machine::CreateMode::kTruncate);
  entries_written_ = 0;
  lines_written_ = 0;
}

void PacketWriter::open_area(int area_position) {
  counters_.at(area_position).first_record = entries_written_ + 1;
}

void PacketWriter::write_entry(const FileEntry& entry) {
  AreaCounters& counters = counters_.at(entry.area);
  ++counters.entry_count;
  ++entries_written_;
  const std::uint32_t first_desc = lines_written_ + 1;
  const std::uint32_t line_count =
      entry.lines ? static_cast<std::uint32_t>(entry.lines->size()) : 0;
  for (std::uint32_t i = 0; i < line_count; ++i) {
    ++lines_written_;
    const DescFill fill = i == 0 ? entry.first_line_fill : DescFill::kSpaces;
    desc_.add(DescRecord((*entry.lines)[i], fill));
  }
  files_.add(FilesRecord({entry.name, entry.size, entry.date, first_desc, line_count,
                          static_cast<std::uint16_t>(entry.area)}));
}

void PacketWriter::close_entry_files() {
  for (PendingFile* f : {&files_, &desc_}) {
    f->flush();
    if (f->file) f->file->close();
    f->file.reset();
  }
}

void PacketWriter::store_area_counters() {
  auto file = state_.machine.dos().open_binary(path(kAreasDat), machine::CreateMode::kIfMissing);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->length()));
  bytes.resize(file->read_at(0, bytes));
  const std::size_t records = bytes.size() / areas_dat::kRecordSize;
  for (std::size_t r = areas_dat::kHeaderRecords; r < records; ++r) {
    const std::size_t area = r - areas_dat::kHeaderRecords + 1;
    const AreaCounters counters = area < counters_.size() ? counters_[area] : AreaCounters{};
    areas_dat::Record record;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(r * areas_dat::kRecordSize),
                areas_dat::kRecordSize, record.begin());
    SetAreaCounters(record, counters.first_record, counters.entry_count);
    std::copy(record.begin(), record.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(r * areas_dat::kRecordSize));
  }
  file->write_at(0, bytes);
  file->close();
}

}  // namespace packet
