#include <span>
#include <vector>

#include "packet/fdb_records.h"
#include "packet/scans.h"

namespace packet {

namespace {

// A file of the database read whole, with one read, into `buffer`, which is
// kept from area to area; a missing file reads as empty and is not created
// (the database is the BBS's own).
std::span<const std::uint8_t> read_whole(const machine::Dos& dos, const std::string& path,
                                         std::vector<std::uint8_t>& buffer) {
  auto file = dos.open_binary(path, machine::CreateMode::kNever);
  if (!file) return {};
  const auto length = static_cast<std::size_t>(file->length());
  if (buffer.size() < length) {
    buffer = {};  // nothing of the old contents is kept
    buffer.resize(length);
  }
  const std::size_t got = file->read_at(0, std::span<std::uint8_t>(buffer.data(), length));
  file->close();
  return std::span<const std::uint8_t>(buffer.data(), got);
}

// The memory of one area's files, reused for the next one.
struct AreaBuffers {
  std::vector<std::uint8_t> headers;
  std::vector<std::uint8_t> text;
  DescriptionText description;
};

void ScanFdbArea(const machine::Dos& dos, const std::string& database_dir,
                 const DatabaseIndex& files_rdx, const DateWindow& window, AreaBuffers& buffers,
                 PacketWriter& writer, ScanStop& stop, int n, const door::Area& area) {
  const std::optional<int> number = files_rdx.number(static_cast<std::uint16_t>(area.number));
  if (!number) return;
  const std::string i = std::to_string(*number);
  const std::span<const std::uint8_t> headers =
      read_whole(dos, database_dir + "HDR\\FDB" + i + ".HDR", buffers.headers);
  buffers.description.assign(read_whole(dos, database_dir + "TXT\\FDB" + i + ".TXT", buffers.text));
  writer.open_area(n);

  for (std::size_t at = 0; at + fdb_header::kRecordSize <= headers.size();
       at += fdb_header::kRecordSize) {
    stop.check();
    const FdbHeader header = ParseFdbHeader(headers.subspan(at).first<fdb_header::kRecordSize>());
    if (!FdbHeaderTaken(header) || !window.contains(header.date)) continue;
    writer.begin_entry();
    buffers.description.for_each_line(header.desc_position, [&writer](std::string_view line) {
      writer.add_line(line, DescFill::kSpaces);  // TABs become spaces there
    });
    writer.end_entry(header.name, header.size, header.date, n);
  }
}

}  // namespace

bool ScanFdb(door::DoorState& state, const ScanArguments& arguments) {
  const machine::Dos& dos = state.machine.dos();
  AreaBuffers buffers;
  const std::string database_dir = FileDatabaseDirectory(
      read_whole(dos, arguments.ra_dir + "CONFIG.RA", buffers.headers), arguments.ra_dir);
  const DatabaseIndex files_rdx(read_whole(dos, arguments.ra_dir + "FILES.RDX", buffers.headers));
  const DateWindow window(arguments.days_back, arguments.today);
  // The HDR and TXT directories are read at most once for the whole scan.
  const auto keep = dos.keep_listings();
  return RunScanFrame(state, arguments,
                      [&](PacketWriter& writer, ScanStop& stop, int n, const door::Area& area) {
                        ScanFdbArea(dos, database_dir, files_rdx, window, buffers, writer, stop, n,
                                    area);
                      });
}

}  // namespace packet
