/*
 * Selects the tagged files the caller may have, lists them and sends them through DL_COM.
 * TaggedFilesToSend reads the tag file itself, so it has to run before WriteTagList, which deletes
 * that file; its result is what SendTaggedFiles takes. The selection makes the same
 * ClassifyTagRecord and LookupFile checks as the TAGLIST.RA writer. For sending, the DOS paths
 * become host paths, ArgumentBatches cuts them to what one command can hold, and each batch is one
 * run of the command.
 */
#include "transfer/send_tagged.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "door/log.h"
#include "machine/process/command.h"
#include "term/input.h"
#include "term/screen_output.h"
#include "term/serial_port.h"
#include "term/status_bar.h"
#include "transfer/command_line.h"
#include "transfer/download.h"
#include "transfer/tag_list.h"
#include "transfer/tag_record.h"
#include "transfer/transfer_failure.h"

namespace transfer {
namespace {

// Rows 4 up to the total; the prompt and the status bar take the rest.
constexpr int kFirstListRow = 4;
// A full list takes rows 4 to 17, which puts the total on row 19 and the two prompt lines on rows
// 21 and 22.
constexpr int kListRows = 14;
// Leaves two blanks after a 12-character name that starts in column 1.
constexpr int kSizeColumn = 15;
// "$2" of DL_COM: every positional parameter, each one word.
constexpr std::string_view kAllArguments = "\"$@\"";

void DrawOffer(term::Terminal& t, const std::vector<TaggedFile>& files, std::uint64_t total) {
  term::PrintAt(t, "Tagged files:", 2, 1, 1, 37, 44);
  // The last row is given up for the "more" line only when the list is too long: 14 files are all
  // shown, 20 files show 13 and "... and 7 more".
  const std::size_t shown =
      files.size() > kListRows ? static_cast<std::size_t>(kListRows - 1) : files.size();
  int row = kFirstListRow;
  for (std::size_t i = 0; i < shown; ++i, ++row) {
    term::PrintAt(t, files[i].name, row, 1, 0, 37, 40);
    term::PrintAt(t, SizeText(files[i].size), row, kSizeColumn, 1, 34, 40);
  }
  if (shown < files.size()) {
    term::PrintAt(t, "... and " + std::to_string(files.size() - shown) + " more", row++, 1, 0, 37, 40);
  }
  term::PrintAt(t, "Total: ", row + 1, 1, 0, 37, 40);
  term::PrintAt(t, std::to_string(files.size()) + (files.size() == 1 ? " file, " : " files, ") +
                       std::to_string(total) + " bytes",
                0, 0, 1, 34, 40);
  term::PrintAt(t, "Prepare for ZMODEM Download, press [", row + 3, 1, 1, 37, 40);
  term::PrintAt(t, "ENTER", 0, 0, 1, 33, 40);
  term::PrintAt(t, "] when ready...", 0, 0, 1, 37, 40);
  term::PrintAt(t, "Press [", row + 4, 1, 1, 37, 40);
  term::PrintAt(t, "ESC", 0, 0, 1, 33, 40);
  term::PrintAt(t, "] to skip them.", 0, 0, 1, 37, 40);
}

}  // namespace

// A record that fails the level check or whose file is not found is passed over without a message,
// so the result may be empty.
std::vector<TaggedFile> TaggedFilesToSend(door::DoorState& state, const std::string& tag_file_name) {
  std::vector<TaggedFile> files;
  const std::uint32_t level = SecurityLevelValue(state.caller.security_level);
  // Two areas may share a directory: each file goes once.
  std::set<std::string> seen;
  // Directory listings are kept while this object lives, so it has to outlast the loop.
  const auto keep = state.machine.dos().keep_listings();
  for (const TagRecord& record : ReadTagFile(state, tag_file_name).distinct) {
    const TagDecision decision = ClassifyTagRecord(record, state.areas, level);
    if (decision.verdict != TagVerdict::kLookUp) continue;
    if (LookupFile(state, decision.path) != 0) continue;
    const std::string host = state.machine.dos().host_path(decision.path).string();
    // The records are already distinct by area and name; comparing host paths also catches one
    // file reached through two areas.
    if (!seen.insert(host).second) continue;
    // Name and size are copied here because the next LookupFile overwrites state.find_data.
    files.push_back({state.find_data.name(), state.find_data.size(), decision.path});
  }
  return files;
}

// With 8-byte pointers a 10-byte path costs 10 + 1 + 8 = 19. In a room of 40 two of them fit (38),
// and a third would make 57, so it opens a second batch. No paths give no batches.
std::vector<std::vector<std::string>> ArgumentBatches(const std::vector<std::string>& paths,
                                                      std::size_t room) {
  std::vector<std::vector<std::string>> batches;
  std::size_t used = 0;
  for (const std::string& path : paths) {
    const std::size_t cost = path.size() + 1 + sizeof(char*);
    // The empty test opens the first batch even for a path larger than the room; the next path
    // then finds the room exceeded and starts another.
    if (batches.empty() || used + cost > room) {
      batches.emplace_back();
      used = 0;
    }
    batches.back().push_back(path);
    used += cost;
  }
  return batches;
}

door::Flow SendTaggedFiles(door::DoorState& state, const std::vector<TaggedFile>& files) {
  term::ClearScreens(state.terminal);
  term::DrawStatusMain(state.machine.screen(), state.status_values());
  // Leaving here also ensures that the loop below runs at least one batch, so the result it leaves
  // is that of a real transfer.
  if (files.empty()) {
    term::PrintAt(state.terminal, kNothingToSend, 7, 1, 1, 37, 40);
    state.machine.pause_for_key(kNothingToSendPauseMs, term::CallerPortBase(state.terminal));
    return door::Flow::kMainMenu;
  }
  // 64 bits, because a few 32-bit sizes can add up to more than 4 GB.
  std::uint64_t total = 0;
  for (const TaggedFile& file : files) total += file.size;
  DrawOffer(state.terminal, files, total);

  term::DiscardLocalKeys(state.terminal);
  std::string key;
  // Other keys are ignored. ESC goes back to the menu, but a lost carrier ends the door, as nobody
  // is left to use the menu.
  do {
    key = term::WaitKey(state.terminal);
    if (key == term::kCarrierLostKey) return door::Flow::kNormalExit;
    if (key == term::kEsc) return door::Flow::kMainMenu;
  } while (key != term::kEnter && key != "\n");

  std::vector<std::string> host_paths;
  for (const TaggedFile& file : files) {
    host_paths.push_back(state.machine.dos().host_path(file.dos_path).string());
  }
  // The same line serves every batch, so the room for arguments is worked out from it once. As the
  // paths are passed as parameters, they need no shell quoting.
  const std::string command_line =
      DownloadCommand(state.config.dl_com, state.caller.com_port, kAllArguments);
  machine::CommandResult sent;
  for (std::vector<std::string>& batch :
       ArgumentBatches(host_paths, machine::ArgumentRoom(command_line))) {
    machine::ShellCommand command(command_line);
    command.arguments = std::move(batch);
    sent = state.machine.run_transfer(command, state.caller.com_port);
    if (!sent.succeeded()) break;  // the caller has gone, or takes no more
  }
  const std::string amount = std::to_string(files.size()) + " tagged files: " +
                             std::to_string(total) + " bytes";
  // The loop stops at the first failure, so a good last result means that every batch went
  // through.
  if (sent.succeeded()) {
    door::WriteLogLine(state, " D/Led " + amount);
  } else {
    door::WriteLogLine(state, " D/L failed: " + amount + TransferFailureText(sent));
    ShowTransferFailed(state, "");
  }
  return door::Flow::kMainMenu;
}

}  // namespace transfer
