/*
 * Turns a received tag file into the list the BBS reads. ReadTagFile loads the records and drops
 * repeats; WriteTagList passes them to WriteBbstagfl for method FBBS and to WriteTaglistRa for any
 * other, then deletes the tag file, so whatever else needs that file must read it earlier.
 * BBSTAGFL is written anew each time, while TAGLIST.RA is added to. Lookups leave their result in
 * state.find_data, where the next one overwrites it.
 */
#include "transfer/tag_list.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "door/dos_helpers.h"
#include "door/log.h"
#include "door/text.h"
#include "door/work_directory.h"
#include "term/screen_output.h"
#include "term/serial_port.h"
#include "term/status_bar.h"
#include "transfer/tag_list_records.h"
#include "transfer/tag_record.h"
#include "transfer/upload.h"

namespace transfer {

namespace {

// In a DOS search these bits add to the normal files: hidden and system files are found too,
// directories are not.
constexpr std::uint8_t kLookupMask = machine::kAttrHidden | machine::kAttrSystem;

template <std::size_t N>
void Append(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& record) {
  out.insert(out.end(), record.begin(), record.end());
}

// Levels and areas are not checked here, since this format carries names for the BBS to look up.
// Tags that yield no name record are left out, and with none left the list is the header alone.
void WriteBbstagfl(door::DoorState& state, const std::vector<TagRecord>& tags) {
  const std::string list_name = state.config.tag_dir + "BBSTAGFL." + state.caller.node_number;
  std::vector<std::uint8_t> bytes;
  Append(bytes, BbstagflHeader(state.caller.caller_name));
  for (const TagRecord& record : tags) {
    if (const auto name_record = BbstagflNameRecord(record)) Append(bytes, *name_record);
  }
  door::DeleteFile(state, list_name);
  auto list = state.machine.dos().open_binary(list_name, machine::CreateMode::kTruncate,
                                              machine::Links::kRefuse);
  list->write_at(0, bytes);
  list->close();
}

// Only files the caller's level reaches and the disk holds get a record; the others are dropped
// without a message.
void WriteTaglistRa(door::DoorState& state, const std::vector<TagRecord>& tags) {
  const std::uint32_t level = SecurityLevelValue(state.caller.security_level);
  std::vector<std::uint8_t> bytes;
  {
    // Each area directory is read once, however many names the caller sent
    // for it (names in another case need the directory's listing).
    const auto keep = state.machine.dos().keep_listings();
    for (const TagRecord& record : tags) {
      const TagDecision decision = ClassifyTagRecord(record, state.areas, level);
      if (decision.verdict != TagVerdict::kLookUp) continue;
      if (LookupFile(state, decision.path) != 0) continue;
      // Depends on the lookup just above, which filled state.find_data for this very file.
      Append(bytes, TaglistRaRecord(record, state.find_data));
    }
  }
  // Opened without truncating, so records already in the list stay.
  auto list = state.machine.dos().open_binary(state.caller.node_directory + "TAGLIST.RA",
                                              machine::CreateMode::kIfMissing,
                                              machine::Links::kRefuse);
  // New records start at the last whole record, over a partial one.
  const std::uint64_t offset = list->length() / kTaglistRecordSize * kTaglistRecordSize;
  // With 50-byte records a length of 120 gives 120 / 50 = 2 and so offset 100; the 20 odd bytes
  // are overwritten.
  list->write_at(offset, bytes);
  list->close();
}

}  // namespace

// Returns 0 when the file is there, and only then does state.find_data describe it.
std::uint16_t LookupFile(door::DoorState& state, std::string_view path) {
  return LookupStatus(state.machine.dos().find_first(path, kLookupMask, state.find_data));
}

// 1 is a missing file, 2 a missing directory and 3 any other error; only 0 means found.
std::uint16_t LookupStatus(machine::DosErrorCode code) {
  switch (code) {
    case machine::DosErrorCode::kNone:
      return 0;
    case machine::DosErrorCode::kFileNotFound:
      return 1;
    case machine::DosErrorCode::kPathNotFound:
      return 2;
    default:
      return 3;
  }
}

TagFileRecords ReadTagFile(door::DoorState& state, const std::string& tag_file_name) {
  const std::string tag_file_path = door::WorkPath(state, tag_file_name);
  auto tag_file = state.machine.dos().open_binary(tag_file_path, machine::CreateMode::kNever);
  // The open never creates the file, so a missing one shows up as null and is raised as an error
  // with both its DOS and host path.
  if (!tag_file) {
    machine::throw_file_error(
        machine::DoorErrorNumber::kFileNotFound, "open",
        {tag_file_path, state.machine.dos().host_path(tag_file_path).string()}, "no such file");
  }
  // Division drops a partial record at the end, and the cap bounds the memory taken below however
  // long the file is.
  const std::uint64_t count = std::min(tag_file->length() / kTagRecordSize, kMaxTagRecords);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kTagRecordSize);
  // The length was taken a moment earlier; fewer bytes now mean that the file was cut in between.
  if (tag_file->read_at(0, bytes) < bytes.size()) {
    machine::throw_door_error(machine::DoorErrorNumber::kInputPastEnd, "tag file shrank");
  }
  tag_file->close();
  // The length covers the whole records read, repeats included; the log line reports this figure.
  TagFileRecords tags{count * kTagRecordSize, {}};
  std::set<std::pair<std::uint16_t, std::string>> seen;
  for (std::size_t i = 0; i < count; ++i) {
    TagRecord record;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * kTagRecordSize), kTagRecordSize,
                record.begin());
    // "a.zip" and "A.ZIP" in one area count once, and the first spelling is kept; the same name in
    // two areas stays twice.
    if (seen.emplace(TagAreaPosition(record), door::UpperCaseAscii(TagName(record))).second) {
      tags.distinct.push_back(record);
    }
  }
  return tags;
}

void WriteTagList(door::DoorState& state, const std::string& tag_file_name) {
  const std::string tag_file_path = door::WorkPath(state, tag_file_name);
  const TagFileRecords tags = ReadTagFile(state, tag_file_name);
  const std::uint64_t length = tags.length;
  if (state.config.method == "FBBS") {
    WriteBbstagfl(state, tags.distinct);
  } else {
    WriteTaglistRa(state, tags.distinct);
  }
  // Deleted only after the list is written, so an exception while writing leaves the tag file in
  // place.
  door::DeleteFile(state, tag_file_path);
  door::WriteLogLine(
      state, " U/Led a TAG-File " + tag_file_name + ": " + std::to_string(length) + "bytes");

  term::ClearLocalScreen(state.terminal);
  term::PrintAt(state.terminal, tag_file_name, 7, 1, 1, 33, 40);
  term::PrintAt(state.terminal, " Was received successfuly!", 0, 0, 1, 37, 40);
  state.machine.pause_for_key(1000, term::CallerPortBase(state.terminal));
  term::DrawStatusMain(state.machine.screen(), state.status_values());
}

}  // namespace transfer
