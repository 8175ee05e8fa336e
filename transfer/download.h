#pragma once
// Sending the packet: its name and size, the caller's go-ahead, the ZMODEM
// sender named by DL_COM, the last packet date and the log line, and the
// removal of the packet and its work files.

#include <cstdint>
#include <string>

#include "door/door_state.h"
#include "door/flow.h"
#include "machine/dos/find_data.h"

namespace transfer {

// The size in decimal, no blanks.
std::string SizeText(std::uint32_t size);
// The size of a find data block (its 4 bytes at offset 26, low byte first).
std::string SizeText(const machine::FindData& block);

// Entered once the packet exists and the find data block describes it.
// Shows the packet, sends it with DL_COM unless the caller cancels, records
// and logs the download, and cleans up. Returns where the door goes on: the
// main menu, or the normal exit in automatic mode.
door::Flow DownloadPacket(door::DoorState& state, const std::string& packet_name,
                          const std::string& days_text);

}  // namespace transfer
