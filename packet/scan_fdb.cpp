#include <span>
#include <vector>

#include "packet/fdb_records.h"
#include "packet/scans.h"

namespace packet {

namespace {

// A file of the database read whole; a missing one reads as empty and is not
// created (the database is the BBS's own).
std::vector<std::uint8_t> read_whole(const machine::Dos& dos, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  auto file = dos.open_binary(path, machine::CreateMode::kNever);
  if (!file) return bytes;
  bytes.resize(static_cast<std::size_t>(file->length()));
  bytes.resize(file->read_at(0, bytes));
  file->close();
  return bytes;
}

void ScanFdbArea(const machine::Dos& dos, const std::string& database_dir,
                 std::span<const std::uint8_t> files_rdx, const DateWindow& window,
                 PacketWriter& writer, int n, const door::Area& area) {
  const std::optional<int> number =
      DatabaseNumber(files_rdx, static_cast<std::uint16_t>(area.number));
  if (!number) return;
  const std::string i = std::to_string(*number);
  const std::vector<std::uint8_t> headers = read_whole(dos, database_dir + "HDR\\FDB" + i + ".HDR");
  const std::vector<std::uint8_t> text = read_whole(dos, database_dir + "TXT\\FDB" + i + ".TXT");
  writer.open_area(n);

  const std::span<const std::uint8_t> all(headers);
  for (std::size_t at = 0; at + fdb_header::kRecordSize <= all.size();
       at += fdb_header::kRecordSize) {
    const FdbHeader header = ParseFdbHeader(all.subspan(at).first<fdb_header::kRecordSize>());
    if (!window.contains(header.date) || !FdbHeaderTaken(header)) continue;
    const std::vector<std::string> lines = FdbDescriptionLines(text, header.desc_position);
    writer.write_entry({header.name, header.size, header.date, n, &lines, DescFill::kSpaces});
  }
}

}  // namespace

void ScanFdb(door::DoorState& state, const ScanArguments& arguments) {
  const machine::Dos& dos = state.machine.dos();
  const std::string database_dir =
      FileDatabaseDirectory(read_whole(dos, arguments.ra_dir + "CONFIG.RA"), arguments.ra_dir);
  const std::vector<std::uint8_t> files_rdx = read_whole(dos, arguments.ra_dir + "FILES.RDX");
  const DateWindow window(arguments.days_back, arguments.today);
  // The HDR and TXT directories are read at most once for the whole scan.
  const auto keep = dos.keep_listings();
  RunScanFrame(state, arguments, [&](PacketWriter& writer, int n, const door::Area& area) {
    ScanFdbArea(dos, database_dir, files_rdx, window, writer, n, area);
  });
}

}  // namespace packet
