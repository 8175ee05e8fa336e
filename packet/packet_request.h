#pragma once

#include <string>

#include "door/door_state.h"

namespace packet {

struct PacketRequest {
  enum class Outcome { kDays, kCancelled, kCarrierLost } outcome;
  std::string days_text;  // with kDays: one to three digits
};

// The days proposal: today's day number minus the last packet date; 14 for a
// caller without a packet (0) or when the difference is negative (the day
// number falls back at a year's end), 99 when it is above 999.
int ProposedDays(int today_day_number, int last_packet_day_number);

// The request screen and its number field. kCancelled for ESC or an emptied
// field (the top module goes back to the menu, or ends in automatic mode).
PacketRequest RequestPacket(door::DoorState& state);

}  // namespace packet
