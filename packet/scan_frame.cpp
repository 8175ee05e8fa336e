/*
 * Walks the area table in order and hands each selected area to the scan callback, with one writer
 * and one stop shared by them all. The area records go out before the entry files are created, and
 * the counters are stored only once those files are closed. A ScanStopped, from the check here or
 * from the callback, skips the counters.
 */
#include "packet/scan_frame.h"

#include "term/screen_output.h"

namespace packet {

bool RunScanFrame(door::DoorState& state, const ScanArguments& arguments,
                  const AreaScan& scan_area) {
  PacketWriter writer(state, arguments.output_dir);
  writer.write_areas(arguments.caller_name, arguments.bbs_name);
  writer.create_entry_files();
  ResetFileInfo(state);
  ScanStop stop(state.terminal);
  try {
    for (std::size_t i = 0; i < state.areas.size(); ++i) {
      // Positions count from 1, and unselected areas still use up theirs.
      const int n = static_cast<int>(i) + 1;
      if (!door::AreaSelected(state.user, n)) continue;
      stop.check();
      ShowAreaProgress(state, state.areas[i]);
      scan_area(writer, stop, n, state.areas[i]);
    }
  } catch (const ScanStopped&) {
    writer.close_entry_files();
    return false;
  }
  writer.close_entry_files();
  writer.store_area_counters();
  return true;
}

void ResetFileInfo(door::DoorState& state) {
  state.find_data.reset_name();
}

int ProgressColumn(int length) {
  const int twice = 76 - length;  // twice the exact column
  if (twice % 2 == 0) return twice / 2;
  // Length 5 leaves 71, between 35 and 36, so 36; length 7 leaves 69, between 34 and 35, so 34.
  const int below = (twice - 1) / 2;
  return below % 2 == 0 ? below : below + 1;
}

void ShowAreaProgress(door::DoorState& state, const door::Area& area) {
  const std::string name = TrimmedAreaText(area.name);
  // Blanks first, or the end of a longer previous name would stay beside a shorter one.
  term::PrintAt(state.terminal, std::string(70, ' '), 12, 5, 1, 33, 40);
  term::PrintAt(state.terminal, "[ " + name + " ]", 12,
                ProgressColumn(static_cast<int>(name.size())), 1, 33, 40);
}

std::string TrimmedAreaText(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace packet
