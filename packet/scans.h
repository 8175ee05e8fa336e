#pragma once
// The two ways of reading the BBS's file lists into the packet files:
// ScanFbbs over each area's FILES.BBS with sizes and dates from the disk,
// ScanFdb over RemoteAccess's file database (CONFIG.RA, FILES.RDX, the HDR
// and TXT files), which it only reads.

#include "door/door_state.h"
#include "packet/scan_frame.h"

namespace packet {

// Both return false when the caller went before the scan's end.
bool ScanFbbs(door::DoorState& state, const ScanArguments& arguments);
bool ScanFdb(door::DoorState& state, const ScanArguments& arguments);

}  // namespace packet
