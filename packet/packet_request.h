#pragma once

#include <string>

#include "door/door_state.h"

namespace packet {

struct PacketRequest {
  enum class Outcome { kDays, kCancelled, kCarrierLost } outcome;
  std::string days_text;  // with kDays: one to three digits
};

// The days proposal: today's day number minus the last packet date.
int ProposedDays(int today_day_number, int last_packet_day_number);

PacketRequest RequestPacket(door::DoorState& state);

}  // namespace packet
