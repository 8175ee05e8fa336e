#pragma once
// Writes AREAS.DAT, FILES.DAT and DESC.DAT in the door directory for one
// scan, keeping the running counts and a pair of counters (first FILES.DAT
// record, entry count) for every area position of the area table.
//
// Order of use: write_areas, create_entry_files, then per selected area
// open_area and for each of its files either write_entry or begin_entry,
// add_line for each description line and end_entry; then close_entry_files
// and store_area_counters. Records are built in place in two large buffers
// that go to the disk in few writes.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_state.h"
#include "machine/dos/files.h"
#include "records/packet_records.h"

namespace packet {

// The writer speaks of the layouts as its own.
namespace areas_dat = records::areas_dat;
namespace files_dat = records::files_dat;
namespace desc_dat = records::desc_dat;
using records::AreaRecord;
using records::AreasHeaderRecord;
using records::DescFill;
using records::PutDescRecord;
using records::PutFilesRecord;
using records::SetAreaCounters;

struct FileEntry {
  std::string_view name;
  std::uint32_t size = 0;
  std::uint16_t date = 0;  // DOS packed date
  int area = 0;            // area position
  std::span<const std::string> lines;
  DescFill first_line_fill = DescFill::kSpaces;  // every other line has spaces
};

struct AreaCounters {
  std::uint32_t first_record = 0;
  std::uint32_t entry_count = 0;
};

class PacketWriter {
 public:
  PacketWriter(door::DoorState& state, std::string output_dir);

  // AREAS.DAT afresh: the two header records, then every area with its
  // selected byte and both counters 0.
  void write_areas(std::string_view caller_name, std::string_view bbs_name);
  // FILES.DAT and DESC.DAT afresh, empty; the running counts start at 0.
  void create_entry_files();
  // The area's list is open: its entries start at the next record.
  void open_area(int area_position);
  void write_entry(const FileEntry& entry);
  // The same in steps, for a scan whose lines are not kept anywhere: the
  // lines' DESC.DAT records go first, the FILES.DAT record at the end.
  void begin_entry();
  void add_line(std::string_view text, DescFill fill) {
    ++lines_written_;
    PutDescRecord(desc_.next_record<desc_dat::kRecordSize>(), text, fill);
  }
  void end_entry(std::string_view name, std::uint32_t size, std::uint16_t date, int area_position);
  void close_entry_files();
  // Puts every area's counters into its AREAS.DAT record.
  void store_area_counters();

  std::uint32_t entries_written() const { return entries_written_; }
  std::uint32_t lines_written() const { return lines_written_; }
  const AreaCounters& counters(int area_position) const { return counters_.at(area_position); }

 private:
  // A record file written in large pieces rather than one write per record.
  struct PendingFile {
    std::optional<machine::BinaryFile> file;
    std::vector<std::uint8_t> buffer;
    std::size_t used = 0;
    std::uint64_t written = 0;
    // Room for the next record of N bytes, in the buffer.
    template <std::size_t N>
    std::span<std::uint8_t, N> next_record() {
      if (buffer.size() - used < N) [[unlikely]] make_room(N);
      const std::span<std::uint8_t, N> record(buffer.data() + used, N);
      used += N;
      return record;
    }
    void flush();
    void make_room(std::size_t size);
  };

  std::string path(std::string_view name) const { return output_dir_ + std::string(name); }

  door::DoorState& state_;
  std::string output_dir_;
  std::vector<AreaCounters> counters_;  // index: area position, 0 unused
  std::uint32_t entries_written_ = 0;
  std::uint32_t lines_written_ = 0;
  std::uint32_t entry_first_line_ = 0;  // of the entry begun last
  PendingFile files_;
  PendingFile desc_;
};

}  // namespace packet
