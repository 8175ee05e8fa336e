#include "transfer/upload.h"

#include <algorithm>
#include <vector>

#include "door/config.h"
#include "door/log.h"
#include "door/work_directory.h"
#include "machine/dos/error.h"
#include "machine/dos/find_data.h"
#include "machine/dos/path.h"
#include "records/packet_name.h"
#include "term/input.h"
#include "term/screen_output.h"
#include "term/serial_port.h"
#include "term/status_bar.h"
#include "transfer/command_line.h"
#include "transfer/tag_list.h"
#include "transfer/tag_record.h"
#include "transfer/transfer_failure.h"

namespace transfer {

namespace {

void DrawUploadPrompt(term::Terminal& t, const std::string& tag_file_name) {
  term::PrintAt(t, "Please Upload: ", 2, 1, 1, 37, 40);
  term::PrintAt(t, tag_file_name, 0, 0, 1, 34, 40);
  term::PrintAt(t, "Press ", 3, 1, 1, 37, 40);
  term::PrintAt(t, "ENTER", 0, 0, 1, 34, 40);
  term::PrintAt(t, " when ready, ", 0, 0, 1, 37, 40);
  term::PrintAt(t, "ESC", 0, 0, 1, 34, 40);
  term::PrintAt(t, " to abort...", 0, 0, 1, 37, 40);
}

void DrawCancelHint(term::Terminal& t) {
  term::PrintAt(t, "Press ", 5, 1, 1, 37, 40);
  term::PrintAt(t, "CTRL-X", 0, 0, 1, 34, 40);
  term::PrintAt(t, " several times to cancel the Upload!", 0, 0, 1, 37, 40);
}

// Find-first's mask for the tag file: normal, hidden and system files.
constexpr std::uint8_t kAnyFileMask = machine::kAttrHidden | machine::kAttrSystem;
// More files under the tag file's name in other cases than any receiver leaves.
constexpr int kMostLeftovers = 16;

// Only a plain file counts as received: a directory or FIFO that a receiver
// left under the name is no tag file (and reading a FIFO would never end).
std::uint64_t ReceivedLength(door::DoorState& state, const std::string& tag_file_path) {
  machine::FindData found;
  if (state.machine.dos().find_first(tag_file_path, kAnyFileMask, found) !=
      machine::DosErrorCode::kNone) {
    return 0;
  }
  auto file = state.machine.dos().open_binary(tag_file_path, machine::CreateMode::kNever);
  return file ? file->length() : 0;
}

// Names match ignoring case, so one name reaches a file in each case; every
// one of them goes.
void DeleteTagFiles(door::DoorState& state, const std::string& tag_file_path) {
  for (int i = 0; i < kMostLeftovers; ++i) {
    try {
      if (state.machine.dos().delete_file(tag_file_path) != machine::DosErrorCode::kNone) return;
    } catch (const machine::DosFailure&) {
      return;
    }
  }
}

// A tag file under another name: the caller's reader wrote it for another
// BBS, or the caller renamed it. Only the name the door asked for is taken.
std::optional<std::string> OtherTagFileName(door::DoorState& state) {
  machine::FindData found;
  if (state.machine.dos().find_first(door::WorkPath(state, "*.NEW"), kAnyFileMask, found) !=
      machine::DosErrorCode::kNone) {
    return std::nullopt;
  }
  return found.name();
}

void LogRejectedUpload(door::DoorState& state, const std::string& tag_file_name,
                       const machine::CommandResult& received) {
  if (!received.succeeded()) {
    door::WriteLogLine(state, " U/L failed: " + tag_file_name + TransferFailureText(received));
  }
  // One under the name asked for is a bad tag file, not a misnamed one.
  machine::FindData asked_for;
  if (state.machine.dos().find_first(door::WorkPath(state, tag_file_name), kAnyFileMask,
                                     asked_for) == machine::DosErrorCode::kNone) {
    return;
  }
  if (const std::optional<std::string> other = OtherTagFileName(state)) {
    door::WriteLogLine(state, " U/Led a tag file of the wrong name: " + *other + " (" +
                                  tag_file_name + " asked for)");
  }
}

// A file of the right length still has to name one DOS file at least: random
// bytes, say, name none.
bool TagFileAccepted(door::DoorState& state, const std::string& tag_file_path,
                     const std::string& tag_file_name) {
  if (!TagFileLengthAccepted(ReceivedLength(state, tag_file_path))) return false;
  const std::vector<TagRecord> records = ReadTagFile(state, tag_file_name).distinct;
  return std::any_of(records.begin(), records.end(), TagRecordNamesDosFile);
}

}  // namespace

bool TagFileLengthAccepted(std::uint64_t length) {
  return length > 0 && length % kTagRecordSize == 0 && length <= kMaxTagRecords * kTagRecordSize;
}

UploadResult UploadTagFile(door::DoorState& state) {
  term::ClearScreens(state.terminal);
  term::DrawStatusMain(state.machine.screen(), state.status_values());
  const std::string tag_file_name = records::TagFileName(state.caller.bbs_name);
  DrawUploadPrompt(state.terminal, tag_file_name);

  const std::string key = term::WaitKey(state.terminal);
  if (key == term::kCarrierLostKey) return {UploadResult::Outcome::kCarrierLost, {}};
  if (key == term::kEsc) return {UploadResult::Outcome::kMainMenu, {}};
  DrawCancelHint(state.terminal);

  // The receiver runs in the call's work directory: what the caller sends
  // lands there and only the tag file is taken. One from an earlier upload
  // would be taken for this one (and a receiver that keeps existing files
  // would not replace it).
  const std::string tag_file_path = door::WorkPath(state, tag_file_name);
  DeleteTagFiles(state, tag_file_path);
  const std::string directory = door::WorkDirectoryHostPath(state);
  machine::ShellCommand receiver(InDirectory(
      machine::shell_quote(directory), UploadCommand(state.config.ul_com, state.caller.com_port)));
  const std::uint64_t limit = door::UploadLimitBytes(state.config);
  receiver.write_limit = machine::WriteLimit{directory, limit};
  const machine::CommandResult received =
      state.machine.run_transfer(receiver, state.caller.com_port);

  if (!received.over_write_limit && TagFileAccepted(state, tag_file_path, tag_file_name)) {
    return {UploadResult::Outcome::kAccepted, tag_file_name};
  }
  LogRejectedUpload(state, tag_file_name, received);
  DeleteTagFiles(state, tag_file_path);
  const std::string limit_text = std::to_string(limit / 1024) + " KB";
  if (received.over_write_limit) {
    door::WriteLogLine(state, " Upload stopped at its limit of " + limit_text);
  }
  term::ClearLocalScreen(state.terminal);
  term::PrintAt(state.terminal, tag_file_name, 7, 1, 1, 33, 40);
  term::PrintAt(state.terminal, " Was NOT received successfuly! Please try again...", 0, 0, 1, 37,
                40);
  if (received.over_write_limit) {
    term::PrintAt(state.terminal, std::string(kOverLimitMessage) + limit_text + ".", 9, 1, 1, 37,
                  40);
  }
  state.machine.pause_for_key(5000, term::CallerPortBase(state.terminal));
  return {UploadResult::Outcome::kMainMenu, {}};
}

}  // namespace transfer
