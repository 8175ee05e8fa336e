#pragma once
// The frame both scans share: AREAS.DAT first, then FILES.DAT and DESC.DAT,
// a progress line and the method's own reading for every selected area, and
// the area counters put into AREAS.DAT at the end.

#include <functional>
#include <string>

#include "door/door_state.h"
#include "packet/date_window.h"
#include "packet/packet_writer.h"

namespace packet {

struct ScanArguments {
  std::string ra_dir;
  std::string output_dir;  // where AREAS.DAT, FILES.DAT and DESC.DAT go
  std::string caller_name;
  std::string bbs_name;
  int days_back = 0;
  DateWindow::TodaySource today = SystemToday{};
};

// The method's reading of one selected area: it calls writer.open_area once
// the area's list is open, then write_entry for each file taken.
using AreaScan =
    std::function<void(PacketWriter& writer, int area_position, const door::Area& area)>;

void RunScanFrame(door::DoorState& state, const ScanArguments& arguments,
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
