/*
 * Offers one finished packet to the caller, sends it and clears up afterwards. The size shown and
 * logged comes from state.find_data, so the packet must be the last file searched for on entry.
 * The last packet date moves on only after a transfer that succeeded, while the packet and its
 * work files are dealt with whether it was sent, failed or was cancelled.
 */
#include "transfer/download.h"

#include "door/dos_helpers.h"
#include "door/log.h"
#include "door/user_file.h"
#include "door/work_directory.h"
#include "machine/dos/path.h"
#include "machine/host/clock.h"
#include "packet/dates.h"
#include "term/input.h"
#include "term/screen_output.h"
#include "term/status_bar.h"
#include "transfer/command_line.h"
#include "transfer/transfer_failure.h"

namespace transfer {

namespace {

// Calls with row and column 0 give no position of their own and follow the text before them, so
// the order of the calls matters.
void DrawPacketScreen(term::Terminal& t, const std::string& packet_name,
                      const std::string& size_text) {
  term::PrintAt(t, "Packet information:", 2, 1, 1, 37, 44);
  term::PrintAt(t, "File name: ", 4, 1, 0, 37, 40);
  term::PrintAt(t, packet_name, 0, 0, 1, 34, 40);
  term::PrintAt(t, "File size: ", 5, 1, 0, 37, 40);
  term::PrintAt(t, size_text, 0, 0, 1, 34, 40);
  term::PrintAt(t, "Prepare for ZMODEM Download, press [", 7, 1, 1, 37, 40);
  term::PrintAt(t, "ENTER", 0, 0, 1, 33, 40);
  term::PrintAt(t, "] when ready...", 0, 0, 1, 37, 40);
  term::PrintAt(t, "Press [", 8, 1, 1, 37, 40);
  term::PrintAt(t, "ESC", 0, 0, 1, 33, 40);
  term::PrintAt(t, "] to cancel.", 0, 0, 1, 37, 40);
}

// Every other key starts the transfer, not just ENTER. A lost carrier counts as a cancel, so no
// sender is run for a caller who has gone.
bool CancelsDownload(const std::string& key) {
  return key == term::kEsc || key == "Q" || key == term::kCarrierLostKey;
}

// Stores today's day number in the user record as two bytes, low byte first: 0x1234 goes in as
// 0x34, 0x12. The record is changed in memory first, then saved.
void RecordLastPacketDate(door::DoorState& state) {
  const std::uint16_t today = packet::DayNumber(packet::SystemDateText(machine::today()));
  state.user.record[door::DoorUser::kLastPacketOffset] = static_cast<std::uint8_t>(today & 0xFF);
  state.user.record[door::DoorUser::kLastPacketOffset + 1] = static_cast<std::uint8_t>(today >> 8);
  door::SaveUserRecord(state);
}

}  // namespace

std::string SizeText(std::uint32_t size) {
  return std::to_string(size);
}

std::string SizeText(const machine::FindData& block) {
  return SizeText(block.size());
}

door::Flow DownloadPacket(door::DoorState& state, const std::string& packet_name,
                          const std::string& days_text) {
  term::ClearScreens(state.terminal);
  term::DrawStatusMain(state.machine.screen(), state.status_values());
  // Taken as text now, since a later directory search through state.find_data would replace the
  // packet's size.
  const std::string size_text = SizeText(state.find_data);
  DrawPacketScreen(state.terminal, packet_name, size_text);

  // Keys typed before the screen was drawn must not answer its prompt.
  term::DiscardLocalKeys(state.terminal);
  const std::string key = term::WaitKey(state.terminal);
  // Built before the key is judged, because the clean-up below needs it after a cancel too.
  const std::string packet_path = door::WorkPath(state, packet_name);
  if (!CancelsDownload(key)) {
    // The sender is a host program and needs the host path; quoting keeps a path with blanks one
    // word.
    const std::string host_packet = state.machine.dos().host_path(packet_path).string();
    const machine::CommandResult sent =
        state.machine.run_transfer(DownloadCommand(state.config.dl_com, state.caller.com_port,
                                                   machine::shell_quote(host_packet)),
                                   state.caller.com_port);
    const std::string amount = size_text + " bytes from " + days_text + " days";
    // A sender that failed or was cut off: the caller's next "since last
    // packet" must still offer these files.
    if (sent.succeeded()) {
      RecordLastPacketDate(state);
      door::WriteLogLine(state, " D/Led: " + amount);
    } else {
      door::WriteLogLine(state, " D/L failed: " + amount + TransferFailureText(sent));
      ShowTransferFailed(state, "The files stay new for your next packet.");
    }
  }

  // A local call keeps its packet in QUIV_DIR, out of the work directory
  // that goes when the door ends.
  if (state.caller.com_port > 0) {
    door::DeleteFile(state, packet_path);
  } else {
    state.machine.dos().rename_file(packet_path, state.config.quiv_dir + packet_name);
  }
  // These go for local and remote calls alike, so the next packet does not meet them.
  for (const char* work_file : {"AREAS.DAT", "FILES.DAT", "DESC.DAT"}) {
    door::DeleteFile(state, door::WorkPath(state, work_file));
  }
  return state.caller.automatic ? door::Flow::kNormalExit : door::Flow::kMainMenu;
}

}  // namespace transfer
