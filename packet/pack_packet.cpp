#include "packet/pack_packet.h"

#include "door/dos_helpers.h"
#include "door/log.h"
#include "door/work_directory.h"
#include "machine/dos/path.h"
#include "packet/archiver_command.h"
#include "door/config.h"
#include "packet/dates.h"
#include "packet/reader_page.h"
#include "packet/scans.h"
#include "records/packet_name.h"
#include "term/screen_output.h"
#include "term/serial_port.h"
#include "term/status_bar.h"

namespace packet {

namespace {

constexpr int kFailurePauseMs = 5000;

// Writes the list file with the host paths of the three packet files (and
// of the reader's page when there is one) and returns its host path, quoted
// for the command line.
std::string WriteListFile(door::DoorState& state, const std::optional<std::string>& reader_page) {
  machine::Dos& dos = state.machine.dos();
  const std::string list_path = door::WorkPath(state, kListFileName);
  machine::TextWriter list = dos.open_text_write(list_path, machine::Links::kRefuse);
  for (const char* name : {"AREAS.DAT", "FILES.DAT", "DESC.DAT"}) {
    list.write_line(dos.host_path(door::WorkPath(state, name)).string());
  }
  if (reader_page) list.write_line(*reader_page);
  list.close();
  return machine::shell_quote(dos.host_path(list_path).string());
}

void ShowCompressionFailure(door::DoorState& state) {
  term::ClearLocalScreen(state.terminal);
  term::PrintAt(state.terminal, " The compression utility had a problem! notify the Sysop.", 7, 1,
                1, 37, 40);
  state.machine.pause_for_key(kFailurePauseMs, term::CallerPortBase(state.terminal));
}

}  // namespace

int DaysBack(std::string_view days_text) {
  int days = 0;
  for (char c : days_text) {
    if (c < '0' || c > '9') break;
    days = days * 10 + (c - '0');
    if (days > kAllFiles) return kAllFiles;
  }
  return days;
}

std::optional<std::string> PackPacket(door::DoorState& state, const std::string& days_text) {
  const door::DoorConfig& config = state.config;
  term::PrintAt(state.terminal, " The packing procedure is now in progress...", 10, 19, 1, 37, 40);

  const ScanArguments arguments{config.ra_dir, door::WorkDirectory(state), state.caller.caller_name,
                                state.caller.bbs_name, DaysBack(days_text)};
  const bool scanned =
      config.method == "FBBS" ? ScanFbbs(state, arguments) : ScanFdb(state, arguments);
  if (!scanned) return std::nullopt;  // the caller has gone: no archiver, no packet

  term::PrintAt(state.terminal, "Zipping your packet, please wait...", 14, 23, 1, 34, 40);
  state.machine.screen().new_line();  // the archiver's own output goes below, locally

  const std::optional<std::string> reader_page =
      door::PacksReaderPage(config) ? StageReaderPage(state) : std::nullopt;
  const std::string list_file = WriteListFile(state, reader_page);
  const std::string packet_name =
      records::PacketName(state.caller.bbs_name, DayCode(machine::today()));
  const std::string packet_path = door::WorkPath(state, packet_name);
  // An old packet of this name would pass the check below whatever the
  // archiver did, and an archiver that adds to an archive would grow it.
  door::DeleteFile(state, packet_path);
  const std::string command = BuildArchiverCommand(
      config.comp_util, machine::shell_quote(state.machine.dos().host_path(packet_path).string()),
      list_file);

  term::ClearStatusBar(state.machine.screen());
  const machine::CommandResult packed = state.machine.run_command(command);
  door::DeleteFile(state, door::WorkPath(state, kListFileName));
  if (reader_page) door::DeleteFile(state, door::WorkPath(state, kReaderPageName));

  if (door::FileExists(state, packet_path)) return packet_name;
  door::WriteLogLine(state, " Compression failed, no packet " + packet_name + " (" +
                                door::CommandEndText(packed) + ")");
  ShowCompressionFailure(state);
  return std::nullopt;
}

}  // namespace packet
