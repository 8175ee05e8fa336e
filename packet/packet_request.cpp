/*
 * Asks the caller how many days back the packet should reach. The last packet's day number from
 * the user record and today's give a proposal, which the input field starts from, and the answer
 * is sorted into days, cancelled or carrier lost.
 */
#include "packet/packet_request.h"

#include "packet/dates.h"
#include "term/input.h"
#include "term/screen_output.h"
#include "term/status_bar.h"

namespace packet {

namespace {

constexpr int kFirstPacketDays = 14;
constexpr int kMaxDays = 999;
constexpr int kLongAgoDays = 99;

void DrawRequestScreen(term::Terminal& terminal) {
  const std::string title = " is going to bundle a HOT packet for you!";
  term::PrintAt(terminal, "QUIV", 5, 19, 1, 33, 44);
  term::PrintAt(terminal, title, 5, 23, 1, 35, 44);
  // The title is 41 characters from column 23, so this lands in column 64, where the 45 characters
  // of the row below, begun in column 20, also end.
  term::PrintAt(terminal, "\xDC", 5, 23 + static_cast<int>(title.size()), 1, 37, 40);  // shadow
  term::PrintAt(terminal, std::string(45, '\xDF'), 6, 20, 1, 37, 40);
  term::PrintAt(terminal, " Days to scan back:", 8, 14, 1, 37, 40);
  term::PrintAt(terminal, "   ", 8, 34, 1, 33, 44);
  term::PrintAt(terminal, "[999 will bundle ALL the files]", 8, 38, 0, 37, 40);
}

}  // namespace

// Day 20 after day 12 proposes 8. Day 3 after day 360 gives -357 and so 14, while a difference of
// 1100 gives 99; exactly 999 is still proposed as it is.
int ProposedDays(int today_day_number, int last_packet_day_number) {
  if (last_packet_day_number == 0) return kFirstPacketDays;
  const int days = today_day_number - last_packet_day_number;
  if (days > kMaxDays) return kLongAgoDays;
  if (days < 0) return kFirstPacketDays;
  return days;
}

PacketRequest RequestPacket(door::DoorState& state) {
  term::ClearScreens(state.terminal);
  term::DrawStatusMain(state.machine.screen(), state.status_values());

  const auto& record = state.user.record;
  // The day number is stored low byte first: bytes 44 and 1 make 300.
  const int last = record[door::DoorUser::kLastPacketOffset] +
                   256 * record[door::DoorUser::kLastPacketOffset + 1];
  const int today = DayNumber(SystemDateText(machine::today()));
  const int proposal = ProposedDays(today, last);

  DrawRequestScreen(state.terminal);
  const std::string answer = term::InputNumber(state.terminal, 8, 34, 3, proposal);
  // Tested before the answer is passed on as days, or the lost-carrier marker would go out as a
  // days text.
  if (answer == term::kCarrierLostKey) return {PacketRequest::Outcome::kCarrierLost, ""};
  if (answer.empty()) return {PacketRequest::Outcome::kCancelled, ""};
  return {PacketRequest::Outcome::kDays, answer};
}

}  // namespace packet
