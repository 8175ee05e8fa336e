#pragma once
// The frame both scans share: AREAS.DAT first, then FILES.DAT and DESC.DAT,
// a progress line and the method's own reading for every selected area, and
// the area counters put into AREAS.DAT at the end.

#include <functional>
#include <string>

#include "door/door_state.h"
#include "packet/date_window.h"
#include "packet/packet_writer.h"
#include "packet/scan_stop.h"

namespace packet {

struct ScanArguments {
  std::string ra_dir;
  std::string output_dir;  // where AREAS.DAT, FILES.DAT and DESC.DAT go
  std::string caller_name;
  std::string bbs_name;
  int days_back = 0;
  DateWindow::TodaySource today = SystemToday{};
  // Threads that look files up ahead of the scan: 0 lets the storage decide
  // (a network mount gets a pool, a local disk none), 1 is none.
  int lookup_threads = 0;
};

// The method's reading of one selected area: it calls writer.open_area once
// the area's list is open, then write_entry for each file taken, and
// stop.check() for each file it looks at.
using AreaScan = std::function<void(PacketWriter& writer, ScanStop& stop, int area_position,
                                    const door::Area& area)>;

// False when the caller went during the scan (ScanStopped), which then ends
// with the packet files closed as far as they were written.
bool RunScanFrame(door::DoorState& state, const ScanArguments& arguments,
                  const AreaScan& scan_area);

// Clears the find data block's name before the first area.
void ResetFileInfo(door::DoorState& state);

// The column of "[ " + name + " ]" for a name of `length` characters:
// 38 - length / 2, a half going to the even neighbour.
int ProgressColumn(int length);
void ShowAreaProgress(door::DoorState& state, const door::Area& area);

// The area table's 40-character columns without their trailing blanks.
std::string TrimmedAreaText(const std::string& text);

}  // namespace packet
