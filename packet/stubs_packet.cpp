// Stand-ins until the packet layer lands; delete this file when it does.
#include "packet/dates.h"
#include "packet/pack_packet.h"
#include "packet/packet_name.h"
#include "packet/packet_request.h"

namespace packet {
int ProposedDays(int, int) { return 14; }
// Always cancelled, so PacketRoad goes back to the menu, or ends the door in automatic mode,
// before it reaches PackPacket.
PacketRequest RequestPacket(door::DoorState&) { return {PacketRequest::Outcome::kCancelled, ""}; }
// No name means a failed compression to PacketRoad, which then asks the line whether to exit or
// show the menu.
std::optional<std::string> PackPacket(door::DoorState&, const std::string&) { return std::nullopt; }
std::string DosDateText(std::uint16_t) { return "00-00-1980"; }
std::uint16_t DayNumber(std::string_view) { return 0; }
std::string SystemDateText(const machine::DosDate&) { return "01-01-1980"; }
std::string DayCode(const machine::DosDate&) { return "SU1"; }
std::string PacketNamePrefix(std::string_view) { return ""; }
std::string PacketName(std::string_view, std::string_view) { return "QUIV.SU1"; }
std::string TagFileName(std::string_view) { return "QUIV.NEW"; }
}  // namespace packet
