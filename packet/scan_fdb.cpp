#include <memory>
#include <span>
#include <vector>

#include "packet/fdb_records.h"
#include "packet/look_ahead.h"
#include "packet/scans.h"

namespace packet {

namespace {

// A file of the database read whole, with one read, into `buffer`, which is
// kept from area to area; a missing file reads as empty and is not created
// (the database is the BBS's own).
std::span<const std::uint8_t> read_whole(const machine::Dos& dos, const std::string& path,
                                         std::vector<std::uint8_t>& buffer) {
  auto file = dos.open_binary_read(path);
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

// One area's HDR and TXT files, read into memory that is reused for the next.
struct AreaFiles {
  std::vector<std::uint8_t> header_memory;
  std::vector<std::uint8_t> text_memory;
  std::span<const std::uint8_t> headers;
  std::span<const std::uint8_t> text;
  bool indexed = false;  // the area has a database number

  void read(const machine::Dos& dos, const std::string& database_dir,
            const DatabaseIndex& files_rdx, const door::Area& area) {
    const std::optional<int> number = files_rdx.number(static_cast<std::uint16_t>(area.number));
    indexed = number.has_value();
    if (!indexed) return;
    const std::string i = std::to_string(*number);
    headers = read_whole(dos, database_dir + "HDR\\FDB" + i + ".HDR", header_memory);
    text = read_whole(dos, database_dir + "TXT\\FDB" + i + ".TXT", text_memory);
  }
};

void WriteFdbArea(const AreaFiles& files, const DateWindow& window, DescriptionText& description,
                  PacketWriter& writer, ScanStop& stop, int n) {
  if (!files.indexed) return;
  description.assign(files.text);
  writer.open_area(n);
  const std::span<const std::uint8_t> headers = files.headers;
  for (std::size_t at = 0; at + fdb_header::kRecordSize <= headers.size();
       at += fdb_header::kRecordSize) {
    stop.check();
    const FdbHeader header = ParseFdbHeader(headers.subspan(at).first<fdb_header::kRecordSize>());
    if (!FdbHeaderTaken(header) || !window.contains(header.date)) continue;
    writer.begin_entry();
    description.for_each_line(header.desc_position, [&writer](std::string_view line) {
      writer.add_line(line, DescFill::kSpaces);  // TABs become spaces there
    });
    writer.end_entry(header.name, header.size, header.date, n);
  }
}

struct FdbAhead : AheadArea {
  AreaFiles files;
};

// On network storage this many areas are read ahead, each by one thread: an
// area is two files, so it takes a few areas to keep the round trips going.
constexpr std::size_t kAreasAhead = 16;

}  // namespace

bool ScanFdb(door::DoorState& state, const ScanArguments& arguments) {
  const machine::Dos& dos = state.machine.dos();
  AreaFiles files;
  DescriptionText description;
  const std::string database_dir = FileDatabaseDirectory(
      read_whole(dos, arguments.ra_dir + "CONFIG.RA", files.header_memory), arguments.ra_dir);
  const DatabaseIndex files_rdx(
      read_whole(dos, arguments.ra_dir + "FILES.RDX", files.header_memory));
  const DateWindow window(arguments.days_back, arguments.today);
  // The HDR and TXT directories are read at most once for the whole scan.
  const auto keep = dos.keep_listings();
  const int threads = LookupThreads(arguments.lookup_threads, dos, database_dir);
  if (threads <= 1) {
    return RunScanFrame(state, arguments,
                        [&](PacketWriter& writer, ScanStop& stop, int n, const door::Area& area) {
                          files.read(dos, database_dir, files_rdx, area);
                          WriteFdbArea(files, window, description, writer, stop, n);
                        });
  }

  std::vector<const door::Area*> selected;
  for (std::size_t i = 0; i < state.areas.size(); ++i) {
    if (door::AreaSelected(state.user, static_cast<int>(i) + 1))
      selected.push_back(&state.areas[i]);
  }
  LookAhead ahead(dos.drives(), threads, selected.size(), kAreasAhead,
                  [&](const machine::Dos& worker_dos, std::size_t k, const std::atomic<bool>&) {
                    auto area = std::make_unique<FdbAhead>();
                    const auto worker_keep = worker_dos.keep_listings();
                    area->files.read(worker_dos, database_dir, files_rdx, *selected[k]);
                    return area;
                  });
  std::size_t k = 0;  // the frame calls for the selected areas in order
  return RunScanFrame(state, arguments,
                      [&](PacketWriter& writer, ScanStop& stop, int n, const door::Area&) {
                        const auto& area = static_cast<FdbAhead&>(ahead.take(k, stop));
                        WriteFdbArea(area.files, window, description, writer, stop, n);
                        ahead.release(k++);
                      });
}

}  // namespace packet
