#pragma once

#include <string>

#include "door/door_state.h"

namespace transfer {

std::string SizeText(std::uint32_t size);

// Shows the packet, sends it with DL_COM, records and logs the download, and
// cleans up. Returns when done; the top module goes on (menu, or the normal
// exit in automatic mode).
void DownloadPacket(door::DoorState& state, const std::string& packet_name,
                    const std::string& days_text);

}  // namespace transfer
