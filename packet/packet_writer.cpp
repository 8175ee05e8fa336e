/*
 * Collects the entry and description records of a scan in memory and writes them out a buffer at a
 * time, each file at its own running offset. Meanwhile every area's first record and entry count
 * stay in counters_. AREAS.DAT is written first with empty counters, and after the scan it is read
 * back, patched and written again.
 */
#include "packet/packet_writer.h"

#include <utility>

#include "door/dos_helpers.h"

namespace packet {

namespace {
// Large enough that a big packet takes few writes, small enough to stay in
// the processor's cache while the host copies it out.
constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::string_view kAreasDat = "AREAS.DAT";
constexpr std::string_view kFilesDat = "FILES.DAT";
constexpr std::string_view kDescDat = "DESC.DAT";
}  // namespace

// The buffer goes to offset written, which then moves on by the same amount, so pieces follow each
// other without gaps. With no file open the bytes stay where they are.
void PacketWriter::PendingFile::flush() {
  if (used == 0 || !file) return;
  file->write_at(written, std::span<const std::uint8_t>(buffer.data(), used));
  written += used;
  used = 0;
}

void PacketWriter::PendingFile::make_room(std::size_t size) {
  flush();
  // With a file open, flush has just freed the whole buffer, far more than a record. Room can only
  // be lacking before create_entry_files or after close_entry_files, when the buffer has no size.
  if (buffer.size() - used < size) throw std::logic_error("packet file written while not open");
}

// One slot more than there are areas lets a position counted from 1 index counters_ directly. The
// counters are zeroed only here, so each scan needs its own writer. The directory must end in its
// separator, because path() simply appends the file name.
PacketWriter::PacketWriter(door::DoorState& state, std::string output_dir)
    : state_(state), output_dir_(std::move(output_dir)), counters_(state.areas.size() + 1) {}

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
    // Positions count from 1, the table from 0.
    const int n = static_cast<int>(i) + 1;
    append(AreaRecord(state_.areas[i].name, door::AreaSelected(state_.user, n) != 0));
  }
  auto file = state_.machine.dos().open_binary(path(kAreasDat), machine::CreateMode::kTruncate,
                                               machine::Links::kRefuse);
  file->write_at(0, bytes);
  file->close();
}

void PacketWriter::create_entry_files() {
  door::DeleteFile(state_, path(kFilesDat));
  door::DeleteFile(state_, path(kDescDat));
  files_.file = state_.machine.dos().open_binary(path(kFilesDat), machine::CreateMode::kTruncate,
                                               machine::Links::kRefuse);
  desc_.file = state_.machine.dos().open_binary(path(kDescDat), machine::CreateMode::kTruncate,
                                               machine::Links::kRefuse);
  for (PendingFile* f : {&files_, &desc_}) {
    f->buffer.resize(kBufferSize);
    f->used = 0;
    f->written = 0;
  }
  entries_written_ = 0;
  lines_written_ = 0;
}

// Record numbers count from 1: after 12 entries the area starts at 13. An area that then gets no
// entries keeps that number with a count of 0.
void PacketWriter::open_area(int area_position) {
  counters_.at(area_position).first_record = entries_written_ + 1;
}

void PacketWriter::write_entry(const FileEntry& entry) {
  begin_entry();
  for (std::size_t i = 0; i < entry.lines.size(); ++i) {
    add_line(entry.lines[i], i == 0 ? entry.first_line_fill : DescFill::kSpaces);
  }
  end_entry(entry.name, entry.size, entry.date, entry.area);
}

// Must run before the entry's first add_line, as it takes the number the next line will get.
void PacketWriter::begin_entry() {
  entry_first_line_ = lines_written_ + 1;
}

void PacketWriter::end_entry(std::string_view name, std::uint32_t size, std::uint16_t date,
                             int area_position) {
  // at() throws on a position outside the table, a negative one included, before any count has
  // changed.
  ++counters_.at(static_cast<std::size_t>(area_position)).entry_count;
  ++entries_written_;
  // The line count comes from the running total: an entry begun after 40 lines starts at 41, and
  // with three lines added it has 43 + 1 - 41 = 3. An entry without lines gets 0.
  PutFilesRecord(files_.next_record<files_dat::kRecordSize>(),
                 {name, size, date, entry_first_line_, lines_written_ + 1 - entry_first_line_,
                  static_cast<std::uint16_t>(area_position)});
}

// The last, partly filled buffer reaches the disk only here, so the flush has to precede the
// close. Emptying the buffer makes any later record throw in make_room.
void PacketWriter::close_entry_files() {
  for (PendingFile* f : {&files_, &desc_}) {
    f->flush();
    if (f->file) f->file->close();
    f->file.reset();
    f->buffer = {};
  }
}

void PacketWriter::store_area_counters() {
  auto file = state_.machine.dos().open_binary(path(kAreasDat), machine::CreateMode::kIfMissing,
                                              machine::Links::kRefuse);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->length()));
  // Cut to the bytes really read, so that a short read is not written back with made-up zeros.
  bytes.resize(file->read_at(0, bytes));
  const std::size_t records = bytes.size() / areas_dat::kRecordSize;
  // Header records are passed over, and the record right after them belongs to position 1. Areas
  // never opened get zeros, as do records beyond the area table. An incomplete record at the end
  // is left as it was.
  for (std::size_t r = areas_dat::kHeaderRecords; r < records; ++r) {
    const std::size_t area = r - areas_dat::kHeaderRecords + 1;
    const AreaCounters counters = area < counters_.size() ? counters_[area] : AreaCounters{};
    // The record is copied out and back whole, so its name and selected byte survive the patch.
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
