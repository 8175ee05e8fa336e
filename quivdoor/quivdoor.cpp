#include "quivdoor/quivdoor.h"

#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "door/config.h"
#include "door/diagnosis.h"
#include "door/exits.h"
#include "door/flow.h"
#include "door/program_info.h"
#include "door/startup.h"
#include "door/work_directory.h"
#include "machine/dos/error.h"
#include "machine/dos/program.h"
#include "packet/pack_packet.h"
#include "packet/packet_request.h"
#include "screens/area_selection.h"
#include "screens/help_screen.h"
#include "screens/main_menu.h"
#include "term/input.h"
#include "term/serial_port.h"
#include "transfer/download.h"
#include "transfer/send_tagged.h"
#include "transfer/tag_list.h"
#include "transfer/upload.h"

namespace door {
namespace {

using packet::PacketRequest;
using transfer::UploadResult;

// "D": days, packet, download. In automatic mode the door ends after the
// download step and at ESC; a failed compression always returns to the menu.
Flow PacketRoad(DoorState& state) {
  const Flow after_command = state.caller.automatic ? Flow::kNormalExit : Flow::kMainMenu;
  const PacketRequest request = packet::RequestPacket(state);
  switch (request.outcome) {
    case PacketRequest::Outcome::kCarrierLost: return Flow::kNormalExit;
    case PacketRequest::Outcome::kCancelled: return after_command;
    case PacketRequest::Outcome::kDays: break;
  }
  const std::optional<std::string> packet_name = packet::PackPacket(state, request.days_text);
  if (!packet_name) {
    return term::CallerHasGone(state.terminal) ? Flow::kNormalExit : Flow::kMainMenu;
  }
  return transfer::DownloadPacket(state, *packet_name, request.days_text);
}

// "U": the tag file, then the tag lists, then with SEND_TAGGED the files.
Flow TagFileRoad(DoorState& state) {
  const UploadResult upload = transfer::UploadTagFile(state);
  switch (upload.outcome) {
    case UploadResult::Outcome::kCarrierLost: return Flow::kNormalExit;
    case UploadResult::Outcome::kMainMenu: return Flow::kMainMenu;
    case UploadResult::Outcome::kAccepted: break;
  }
  if (!SendsTaggedFiles(state.config)) {
    transfer::WriteTagList(state, upload.tag_file_name);
    return Flow::kMainMenu;
  }
  // Looked up before the tag list deletes the tag file.
  const std::vector<transfer::TaggedFile> tagged =
      transfer::TaggedFilesToSend(state, upload.tag_file_name);
  transfer::WriteTagList(state, upload.tag_file_name);
  return transfer::SendTaggedFiles(state, tagged);
}

Flow RunCommand(DoorState& state, const std::string& key) {
  if (key == "D") return PacketRoad(state);
  if (key == "U") return TagFileRoad(state);
  if (key == "C") return screens::SelectAreas(state);
  if (key == "H") return screens::ShowHelpScreen(state);
  if (key == "Q" || key == term::kCarrierLostKey) return Flow::kNormalExit;
  return Flow::kMainMenu;
}

// The main menu, entered afresh after every command; automatic mode starts
// on the packet road instead.
void RunMainFlow(DoorState& state) {
  std::string key = state.caller.automatic ? "D" : screens::MainMenu(state);
  while (RunCommand(state, key) == Flow::kMainMenu) key = screens::MainMenu(state);
}

int RunDoor(machine::Machine& machine, const std::string& command_tail) {
  DoorState state(machine);
  const WorkDirectoryCleanup cleanup(state);
  try {
    try {
      try {
        RunStartup(state, command_tail);
      } catch (const StartupStop& stop) {
        StartupStopExit(state, stop);
        return 0;
      }
      RunMainFlow(state);
    } catch (const CallerGone&) {
    }
    NormalExit(state);
  } catch (const std::exception& failure) {
    ErrorExit(state, failure);
  } catch (...) {
    ErrorExit(state, std::runtime_error("unknown failure"));
  }
  return 0;
}

}  // namespace

int QUIVDOOR(int argc, const char* const* argv) {
  if (const std::optional<std::string> info = ProgramInfoRequested(argc, argv)) {
    std::cout << *info;
    return 0;
  }
  // A machine setting that cannot be used ends the door before anything else.
  std::unique_ptr<machine::Machine> machine;
  try {
    machine = std::make_unique<machine::Machine>(machine::settings_from_environment());
  } catch (const std::exception& failure) {
    std::cerr << kDiagnosisPrefix << failure.what() << '\n';
    return 0;
  }
  return RunDoor(*machine, machine::command_tail(argc, argv));
}

}  // namespace door
