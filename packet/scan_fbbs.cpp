#include "door/dos_helpers.h"
#include "packet/area_directory.h"
#include "packet/fbbs_list.h"
#include "packet/scans.h"

namespace packet {

namespace {

void ScanFbbsArea(door::DoorState& state, const DateWindow& window, PacketWriter& writer,
                  ScanStop& stop, int n, const door::Area& area) {
  const std::string directory = TrimmedAreaText(area.path);
  // One directory read per area for the names listed in another case, and
  // nothing kept once the area is done.
  const auto keep = state.machine.dos().keep_listings();
  if (!door::FileExists(state, directory + "FILES.BBS")) return;
  machine::TextReader list = state.machine.dos().open_text_read(directory + "FILES.BBS");
  writer.open_area(n);

  FbbsListSource source;
  source.next_line = [&list](std::string& line) { return list.read_line(line); };
  const AreaDirectory files(state.machine.dos(), directory);
  source.find = [&files, &stop](std::string_view name) {
    stop.check();
    return files.find(name);
  };
  source.in_window = [&window](std::uint16_t date) { return window.contains(date); };

  ReadFbbsList(source, [&](const FoundFile& file, std::span<const std::string> lines) {
    writer.write_entry({file.name, file.size, file.date, n, lines, DescFill::kZeros});
  });
}

}  // namespace

bool ScanFbbs(door::DoorState& state, const ScanArguments& arguments) {
  const DateWindow window(arguments.days_back, arguments.today);
  return RunScanFrame(state, arguments,
                      [&](PacketWriter& writer, ScanStop& stop, int n, const door::Area& area) {
                        ScanFbbsArea(state, window, writer, stop, n, area);
                      });
}

}  // namespace packet
